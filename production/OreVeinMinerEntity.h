#pragma once
#include <array>
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "foundation/FixedPoint.h"
#include "items/ItemBufferSlot.h"
#include "power/PowerConsumerManager.h"

// Mines an ore vein along its rail and sends the ore to its depot by minecart; registered in
// its chunk's ore-vein miner map, its light emitters in the chunk's light-emitter map.
class OreVeinMinerEntity : public WithPowerConsumerManager<InertLockstepEntity, 4> {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::ORE_VEIN_MINER;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    // Whether the rail may run through a step box: 1 when it holds an ore-vein core block
    // (even beside blocking ones), 2 when a block stops the rail, 0 when it is passable.
    // sawFlag1Block is set for terrain of block-type flag 1 on the way.
    static int32_t _validateStepAABBForRailPlacement(const AABB& step, bool* sawFlag1Block);

    int32_t miningStepState = 0;
    int32_t errorState = 0;
    int16_t reservedMiningAreaLength = 0;
    int16_t idleTickTimer_blockedMining = -1;
    int16_t idleTickTimer_railPlacementAllowed = 120;
    fpm idleTickTimer_nextOreGeneration_fpm = 0;
    // Recomputed from the template by initializeNew.
    int32_t totalRailLength = -1;
    int32_t emptySlotsInFrontOfRailMiner = -1;
    int32_t miningEfficiencyCounter = 0;
    std::array<ItemBufferSlot, 3> itemBuffer_depot{};
    uint8_t coreMiningModeLacksMiningFluid = 0;
    // -1 makes the item-rendering worker draw its rail objects on its first pass; not saved.
    int64_t lastRenderedTick = -1;
};
