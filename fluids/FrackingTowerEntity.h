#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "foundation/FixedPoint.h"
#include "foundation/Geometry.h"

class OreVeinEntity;

// A fracking tower: a modular building that drills into an ore vein with mining fluid.
class FrackingTowerEntity : public ModularEntityBase {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::FRACKING_TOWER;
    using ModularEntityBase::ModularEntityBase;

    // The ore vein whose exterior the drill meets first going down from the drill block
    // (through air, building parts and mineable terrain, at most the template's search
    // depth); null when other terrain, height 1 or the depth stops it first.
    static OreVeinEntity* findOreVeinBelow(const Int3& drillBlock, const BuildableObjectTemplate& tmpl);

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
