#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "entities/BuildableEntityComponent.h"

// No element: the running index the host reads as none.
constexpr uint32_t NO_ELEMENT_RUNNING_IDX = 0xFFFF;

// One fluid container of a building.
class FluidBox {
public:
    // Appends the box's game-object update (its contents) for the host.
    void sendUpdateEvent() const;

    uint64_t ownerId = 0;
    uint32_t boxIdx = 0;
    // Running index of the element the box is filtered to.
    uint32_t elementFilterRunningIdx = NO_ELEMENT_RUNNING_IDX;
    // Running index of the element in the box.
    uint32_t contentRunningIdx = NO_ELEMENT_RUNNING_IDX;
};

// The fluid-box component of a building: its IO boxes (connected to pipes) and its other
// boxes, each in index order. The flows and the component operations come with the fluid
// networks; until then each operation does nothing and the hash is 0 (the fluid boxes are
// never part of the building's state hash).
class FluidBoxManager final : public EmptyBuildableEntityComponent {
public:
    using EmptyBuildableEntityComponent::EmptyBuildableEntityComponent;

    std::vector<std::unique_ptr<FluidBox>> vec_ioFluidBoxes;
    std::vector<std::unique_ptr<FluidBox>> vec_fluidBoxes;
};
