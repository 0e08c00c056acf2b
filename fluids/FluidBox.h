#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "entities/BuildableEntityComponent.h"

class BuildableEntity;
struct ElementTemplate;
struct IOFluidBoxTemplate;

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

// The element an IO fluid box holds and accepts; none leaves the box idle.
class FluidBoxElementFilter {
public:
    // Sets the element; a fixed filter refuses with a warning. Unless silent, the host
    // hears of it while the owner's chunk is shown.
    void setFilter(ElementTemplate* filterElement, bool silent);
    // The element's running index, or none.
    uint32_t elementRunningIdx() const;

    BuildableEntity* parentEntity = nullptr;
    ElementTemplate* element = nullptr;
    // The box's templateIdx, sent with the filter event.
    uint8_t filterIdx = 0;
    bool isFixed = false;
};

// A building's fluid port: a small buffer with one element filter through which the
// building takes fluid from the pipes (an input) or pushes it into them. Its id carries
// tag 0x59.
class IOFluidBox {
public:
    // Draws the id; the filter is fixed when the template entry names an element.
    IOFluidBox(BuildableEntity* parent, int32_t index, const IOFluidBoxTemplate& entry);

    uint64_t id = 0;
    BuildableEntity* parentEntity;
    int32_t templateIdx;
    float transferRatePerSecond_l = 0.0f;
    FluidBoxElementFilter filter;
    float content_l = 0.0f;
    float capacity_l = 0.0f;
    bool isInput = false;
    // 0 ordinary, 1 fuel input, 2 residual output.
    uint8_t type = 0;
    // The transfer rate follows the owner's speed modifier; not saved.
    bool usesSpeedModifier = false;
};

struct LockstepHashData;

// The fluid-box component of a building: its IO boxes (connected to pipes) and its other
// boxes, each in template order. It builds them from the template when the building is
// new. Its other operations do nothing so far and its hash is 0 (the fluid boxes are
// never part of the building's state hash).
class FluidBoxManager final : public EmptyBuildableEntityComponent {
public:
    using EmptyBuildableEntityComponent::EmptyBuildableEntityComponent;

    // The row through which a building whose template enables fluid boxes makes them.
    static void registerPartClass();

    void initializeNew() override;
    // Every IO box's filter, then every box's contents.
    void sendVisibleEvents() override;
    // The tick's three fluid passes: IO, flow computation and flow application; they come
    // with the fluid networks.
    void tickUpdate_io(uint64_t*) {}
    void tickUpdate_flowSim(uint64_t*, LockstepHashData*) {}
    void tickUpdate_flowSimPostProcess(uint64_t*) {}

    std::vector<std::unique_ptr<IOFluidBox>> vec_ioFluidBoxes;
    std::vector<std::unique_ptr<FluidBox>> vec_fluidBoxes;
};
