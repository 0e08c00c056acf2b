#pragma once
#include <cstdint>

#include "foundation/FixedPoint.h"

struct BuildableObjectTemplate;

// What a building's one power consumer answers, whatever feeds it: an energy grid, a pole
// grid, solid or elemental fuel, or nothing. Energy in kJ as fixed point.
class PowerConsumerInterface {
public:
    virtual ~PowerConsumerInterface() = default;

    // 1 no drain, 2 pole grid, 3 energy grid, 4 solid fuel, 5 elemental fuel.
    virtual uint8_t getPowerConsumerType() = 0;
    // Some power is available; notFull: less than all of it.
    virtual bool isPowered(bool* notFull) = 0;
    // 0 to 10000, the value of the consumer's last end-of-tick step.
    virtual fpm getPowerSatisfactionFPM() = 0;
    // This tick's draw, counted for the given template or the parent's own.
    virtual void consumeEnergy(fpm kj, BuildableObjectTemplate* buildableObjectTemplate) = 0;
    virtual void consumeEnergy(fpm kj) = 0;
    virtual void setPermanentPowerDemand(fpm kjPerTick) = 0;
    virtual bool hasPower() = 0;
};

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
