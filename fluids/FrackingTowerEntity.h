#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "foundation/FixedPoint.h"

// A fracking tower: a modular building that drills into an ore vein with mining fluid. Its
// drill and tick come with its own code.
class FrackingTowerEntity : public ModularEntityBase {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::FRACKING_TOWER;
    using ModularEntityBase::ModularEntityBase;

    // The reload value of its drilling timer; not saved.
    int32_t drillingTimerReload = 180;
    float miningFluid_totalThroughput_perTick = 0.0f;
    int32_t frackingTowerState = 3;
    int32_t tickTimer_drillingMode = 180;
    int32_t amountPlacedDrills = 0;
    int32_t drillState = 5;
    float usedMiningFluidLastTick = 0.0f;
    fpm powerConsumptionMultiplier_fpm = 0;
};
