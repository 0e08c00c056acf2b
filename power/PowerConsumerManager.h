#pragma once
#include <cstdint>
#include <memory>

#include "foundation/FixedPoint.h"

#include "entities/BuildingParts.h"
#include "power/EnergyGridManager.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "power/PoleGridManager.h"
#include "power/PowerConsumerInterface.h"

// The component that holds a building's power consumer when its template's
// powerConsumerMode is 2. Its component operations are empty: the consumer's state enters
// the building's own hash.
class PowerConsumerManager final : public PowerConsumerHolder {
public:
    using PowerConsumerHolder::PowerConsumerHolder;
    ~PowerConsumerManager() override;

    // The row through which the entity model makes the manager of a building it defines.
    static void registerPartClass();

    // Creates the consumer from the parent's template flags, the first that is set of
    // energy grid, pole grid, solid fuel, elemental fuel; else one that draws nothing.
    PowerConsumerInterface* createPowerConsumer() override;
    // The consumer as that kind, or null with the warning "PowerConsumerManager::getEGM():
    // cast failed!" (and so on).
    EnergyGridManager* getEGM() override;
    PoleGridManager* getPGM() override;
    FuelManagerSolid* getFMS() override;
    FuelManagerElemental* getFME() override;
    // The consumer's hasPower; false without one.
    bool hasPower() override;

    std::unique_ptr<PowerConsumerInterface> powerConsumer;
};

// A building class that holds its power consumer in a PowerConsumerManager: getPCM hands
// out the manager, and the first consumerSlots of getEGM, getPGM, getFMS and getFME (energy
// grid, pole grid, solid fuel, elemental fuel) answer the manager's consumer as that kind,
// with its cast warning when it is of another kind; the ones beyond keep their defaults
// (null after the base's log).
template <typename Base, int consumerSlots>
class WithPowerConsumerManager : public Base {
public:
    using Base::Base;

    PowerConsumerHolder* getPCM() override { return &powerConsumerManager; }
    EnergyGridManager* getEGM() override { return powerConsumerManager.getEGM(); }
    PoleGridManager* getPGM() override {
        if constexpr (consumerSlots >= 2) {
            return powerConsumerManager.getPGM();
        } else {
            return static_cast<PoleGridManager*>(Base::getPGM());
        }
    }
    FuelManagerSolid* getFMS() override {
        if constexpr (consumerSlots >= 3) {
            return powerConsumerManager.getFMS();
        } else {
            return static_cast<FuelManagerSolid*>(Base::getFMS());
        }
    }
    FuelManagerElemental* getFME() override {
        if constexpr (consumerSlots >= 4) {
            return powerConsumerManager.getFME();
        } else {
            return static_cast<FuelManagerElemental*>(Base::getFME());
        }
    }

    PowerConsumerManager powerConsumerManager{this};
};

class ModularEntityBase;
struct FuelUpgradeData;

// What the buildings with a power consumer manager share: the consumer seen as a fuel
// manager, its satisfaction and demand, the polling fuel block, an IO box's share of it. A
// building without a consumer is fully satisfied.
FuelManagerSolid* solidFuelOf(PowerConsumerManager& manager);
FuelManagerElemental* elementalFuelOf(PowerConsumerManager& manager);
fpm powerSatisfactionOf(PowerConsumerManager& manager);
void setPermanentDemandOf(PowerConsumerManager& manager, fpm kjPerTick);
// The 32-byte solid or elemental fuel block of a polling record; untouched without fuel.
void populateFuelPollingBlock(PowerConsumerManager& manager, uint8_t* block);
// An upgrade's fuel: captured from the old building's manager, restored into the new
// one's (first fuel and residual entries, energy, or the elemental block).
void captureFuelUpgradeData(PowerConsumerManager& manager, FuelUpgradeData& data);
void applyFuelUpgradeData(PowerConsumerManager& manager, FuelUpgradeData& data);
// An IO box's transfer share: 0 while the building is disabled, else its satisfaction
// as a share of 1.
float transmissionShareOf(const BuildableEntity& building, PowerConsumerManager& manager);
// A modular building's power module's consumer, or null without one.
PowerConsumerInterface* powerModuleConsumerOf(const ModularEntityBase& building);
// The same share for a modular building: 0 while disabled or without a power module.
float powerModuleTransmissionShare(const ModularEntityBase& building);
