#pragma once
#include <cstdint>

#include "foundation/FixedPoint.h"
#include "power/PowerConsumerInterface.h"

// What the solid and the elemental fuel managers answer alike as power consumers: the
// energy burnt ahead and not yet used, the standing demand, this tick's draw (0 between
// ticks) and the satisfaction of their last step. So far nothing is stored and a fuel
// manager has no power. Part is the kind's interface, solid or elemental.
template <typename Part>
class FuelConsumer : public Part {
public:
    // Powered while energy is stored; notFull below full satisfaction.
    bool isPowered(bool* notFull) override {
        *notFull = energySatisfactionLevel < QZ_FPM_BASE;
        return preGeneratedKJ_fpm > 0;
    }
    fpm getPowerSatisfactionFPM() override { return energySatisfactionLevel; }
    // The template is not needed: the draw is the building's own.
    void consumeEnergy(fpm kj, BuildableObjectTemplate*) override { tickDemand += kj; }
    void consumeEnergy(fpm kj) override { tickDemand += kj; }
    void setPermanentPowerDemand(fpm kjPerTick) override { permanentDemand = kjPerTick; }
    bool hasPower() override {
        bool notFull = false;
        return isPowered(&notFull);
    }

    fpm preGeneratedKJ_fpm = 0;
    fpm permanentDemand = 0;
    fpm tickDemand = 0;
    fpm energySatisfactionLevel = 0;
};
