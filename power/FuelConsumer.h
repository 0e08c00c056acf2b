#pragma once
#include <cstdint>

#include "foundation/FixedPoint.h"
#include "entities/BuildingParts.h"

// What the solid and the elemental fuel managers answer alike as power consumers: the
// energy burnt ahead and not yet used, the standing demand, this tick's draw (0 between
// ticks) and the satisfaction of their last step. Part is the kind's interface, solid or
// elemental; each kind answers isPowered from its own fuel.
template <typename Part>
class FuelConsumer : public Part {
public:
    // The template is not needed: the draw is the building's own.
    void consumeEnergy(fpm kj, BuildableObjectTemplate*) override { tickDemand += kj; }
    void consumeEnergy(fpm kj) override { tickDemand += kj; }
    void setPermanentPowerDemand(fpm kjPerTick) override { permanentDemand = kjPerTick; }
    bool hasPower() override {
        bool notFull = false;
        return this->isPowered(&notFull);
    }

    fpm preGeneratedKJ_fpm = 0;
    fpm permanentDemand = 0;
    fpm tickDemand = 0;
    fpm energySatisfactionLevel = 0;
};
