#pragma once
#include <cstdint>
#include <memory>

#include "entities/BuildableEntityComponent.h"
#include "power/PowerConsumerInterface.h"

class EnergyGridManager;
class FuelManagerElemental;
class FuelManagerSolid;
class PoleGridManager;

// The component that holds a building's power consumer when its template's
// powerConsumerMode is 2. Its component operations are empty: the consumer's state enters
// the building's own hash.
class PowerConsumerManager final : public EmptyBuildableEntityComponent {
public:
    using EmptyBuildableEntityComponent::EmptyBuildableEntityComponent;
    ~PowerConsumerManager() override;

    // Creates the consumer from the parent's template flags, the first that is set of
    // energy grid, pole grid, solid fuel, elemental fuel; else one that draws nothing.
    PowerConsumerInterface* createPowerConsumer();
    // The consumer as that kind, or null with the warning "PowerConsumerManager::getEGM():
    // cast failed!" (and so on).
    EnergyGridManager* getEGM();
    PoleGridManager* getPGM();
    FuelManagerSolid* getFMS();
    FuelManagerElemental* getFME();
    // The consumer's hasPower; false without one.
    bool hasPower();

    std::unique_ptr<PowerConsumerInterface> powerConsumer;
};
