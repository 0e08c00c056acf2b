#pragma once
#include <cstdint>

#include "entities/BuildingParts.h"
#include "foundation/FixedPoint.h"

// PowerConsumerInterface and its kind codes (PowerConsumerType) are declared with the other
// building parts (entities/BuildingParts.h).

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
