#pragma once
#include <cstdint>

#include "entities/BuildingParts.h"
#include "foundation/FixedPoint.h"

// PowerConsumerInterface is declared with the other building parts (entities/BuildingParts.h).

namespace PowerConsumerType {
constexpr uint8_t NO_POWER_DRAIN = 1;
constexpr uint8_t POLE_GRID = 2;
constexpr uint8_t ENERGY_GRID = 3;
constexpr uint8_t FUEL_SOLID = 4;
constexpr uint8_t FUEL_ELEMENTAL = 5;
}  // namespace PowerConsumerType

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
