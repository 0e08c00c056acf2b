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

// A building class that holds its power consumer in a PowerConsumerManager: getPCM hands
// out the manager, and the first consumerSlots of getEGM, getPGM, getFMS and getFME (energy
// grid, pole grid, solid fuel, elemental fuel) answer the manager's consumer as that kind,
// with its cast warning when it is of another kind; the ones beyond keep their defaults.
template <typename Base, int consumerSlots>
class WithPowerConsumerManager : public Base {
public:
    using Base::Base;

    PowerConsumerManager* getPCM() override { return &powerConsumerManager; }
    EnergyGridManager* getEGM() override { return powerConsumerManager.getEGM(); }
    PoleGridManager* getPGM() override {
        if constexpr (consumerSlots >= 2) {
            return powerConsumerManager.getPGM();
        } else {
            return Base::getPGM();
        }
    }
    FuelManagerSolid* getFMS() override {
        if constexpr (consumerSlots >= 3) {
            return powerConsumerManager.getFMS();
        } else {
            return Base::getFMS();
        }
    }
    FuelManagerElemental* getFME() override {
        if constexpr (consumerSlots >= 4) {
            return powerConsumerManager.getFME();
        } else {
            return Base::getFME();
        }
    }

    PowerConsumerManager powerConsumerManager{this};
};
