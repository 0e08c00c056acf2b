#pragma once
#include <cstdint>
#include <memory>

#include "entities/BuildingParts.h"
#include "foundation/FixedPoint.h"

// The consumer of a building that draws no power.
class NoPowerDrainComponent final : public PowerConsumerInterface {
public:
    uint8_t getPowerConsumerType() override { return PowerConsumerType::NO_POWER_DRAIN; }
    bool isPowered(bool* notFull) override {
        *notFull = false;
        return true;
    }
    fpm getPowerSatisfactionFPM() override { return QZ_FPM_BASE; }
    void consumeEnergy(fpm, BuildableObjectTemplate*) override {}
    void consumeEnergy(fpm) override {}
    void setPermanentPowerDemand(fpm) override {}
    bool hasPower() override { return true; }
};

// The component that holds a building's power consumer when its template's
// powerConsumerMode is 2. Its component operations are empty: the consumer's state enters
// the building's own hash. The consumers themselves are made through their part rows
// (PartKind::ENERGY_GRID_CONSUMER and the three after it), which the power subsystem fills.
class PowerConsumerManager final : public PowerConsumerHolder {
public:
    using PowerConsumerHolder::PowerConsumerHolder;
    ~PowerConsumerManager() override;

    // The row through which the entity model makes the manager of a building it defines.
    static void registerPartClass();

    // Creates the consumer from the parent's template flags, the first that is set of
    // energy grid, pole grid, solid fuel, elemental fuel; else one that draws nothing.
    // Once only: a second call stops the process.
    PowerConsumerInterface* createPowerConsumer() override;
    // The consumer as that kind, or null with the warning "PowerConsumerManager::getEGM():
    // cast failed!" (and so on).
    EnergyGridConsumer* getEGM() override;
    PoleGridConsumer* getPGM() override;
    SolidFuelConsumer* getFMS() override;
    ElementalFuelConsumer* getFME() override;
    // The consumer's hasPower; false without one.
    bool hasPower() override;

    std::unique_ptr<PowerConsumerInterface> powerConsumer;
};

class ModularEntityBase;

// What the buildings with a power consumer manager share: the consumer's satisfaction and
// demand, an IO box's share of it. A building without a consumer is fully satisfied.
fpm powerSatisfactionOf(PowerConsumerManager& manager);
void setPermanentDemandOf(PowerConsumerManager& manager, fpm kjPerTick);
// An IO box's transfer share: 0 while the building is disabled, else its satisfaction
// as a share of 1.
float transmissionShareOf(const BuildableEntity& building, PowerConsumerManager& manager);
// A modular building's power module's consumer, or null without one.
PowerConsumerInterface* powerModuleConsumerOf(const ModularEntityBase& building);
// The same share for a modular building: 0 while disabled or without a power module.
float powerModuleTransmissionShare(const ModularEntityBase& building);
