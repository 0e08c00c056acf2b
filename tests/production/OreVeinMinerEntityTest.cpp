// Ore-vein miners: the step machine of the rail, mining into the rail-miner slots, the
// minecart traffic to the depot, the core link to the vein, polling, savegame and hash.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "buildings/RenderInstanceBlock.h"
#include "buildings/ReservedArea.h"
#include "exports/ProductionExports.h"
#include "production/OreVeinMinerEntity.h"
#include "progression/ResearchManager.h"
#include "support/LogCapture.h"
#include "templates/TerrainBlockType.h"
#include "templates/WorldTemplates.h"
#include "tests/entities/EntityTestSupport.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/OreVeinSystem.h"

namespace {

// Key of the mining yield research in the research manager's table of completed amounts; the bonus
// item test stores level 3 under it.
constexpr uint64_t MINING_YIELD = 0xa9cba8e523001066ULL;
// Id of the spawned vein itself, distinct from its template id 0x6601. Shell and core blocks carry
// it as their ref, and that ref is how a miner finds its vein.
constexpr uint64_t VEIN_ID = 0x7700;
// These values serve twice: as the block index written into a chunk and, added to 0x5000, as the
// id of the terrain type. CORE is index 7 and type id 0x5007.
constexpr uint8_t STONE = 1;
constexpr uint8_t HARD = 2;
constexpr uint8_t RESERVOIR = 3;
constexpr uint8_t ORE = 4;
constexpr uint8_t EXTERIOR = 5;
constexpr uint8_t SHELL = 6;
constexpr uint8_t CORE = 7;
constexpr uint8_t ODD = 8;

// Matches a part of a line, so a test can leave out the tail of a message. Tests that must rule
// out further messages compare log.messages() as a whole instead.
bool ovmLogged(const LogCapture& log, const std::string& text) {
    for (const std::string& line : log.messages()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Fixture with one miner template, one spawned vein and a terrain type for each way a step can
// end. The tests drive a miner through tickMiner, or call refreshMiningStateForCurrentStepAABB to
// look at the terrain at once. They read miningStepState as 0 free to advance, 1 mining regular
// blocks, 2 blocked with a cause in errorState, 4 stopped for good at the length limit, and 5
// mining the core.
class OreVeinMiners : public EntityWorld {
protected:
    // Order matters: the items exist before the shell and core types that point at them, and the
    // vein template is registered before a vein is spawned from its id.
    void SetUp() override {
        EntityWorld::SetUp();
        oreItem = &addItem(9801, "item_vein_ore");
        oreItem->stackSize = 50;
        otherItem = &addItem(9802, "item_other");
        otherItem->stackSize = 50;
        // The flags steer the cause a blocked step reports: 0x02 gives 7, 0x01 gives 8, while
        // 0x08, the unassigned 0x40 and a type that is not removable give 6. Shell (0x04) and core
        // (0x10) also need an ore item to yield.
        addType(STONE, 0, true);
        addType(HARD, 0, false);
        addType(RESERVOIR, 0x02, true);
        addType(ORE, 0x01, true);
        addType(EXTERIOR, 0x08, true);
        addType(SHELL, 0x04, true)->oreItem = oreItem;
        addType(CORE, 0x10, true)->oreItem = oreItem;
        addType(ODD, 0x40, true);
        auto vein = std::make_unique<OreVeinTemplate>();
        vein->id = 0x6601;
        vein->identifier = "vein_test";
        templateManager->registerOreVeinTemplate(std::move(vein), 0, 0, 0x5000 + CORE, 0);
        // The vein stands at x 40, well away from the blocks the tests set at x 6. Those belong to
        // it through their ref, not through their position.
        veins()->spawnOreVein(VEIN_ID, 0x6601, {40, 20, 4});
        tmpl = &addTemplate(8601, "bot_ore_vein_miner");
        tmpl->typeCode = 55;
        tmpl->size = {2, 1, 1};
        auto& d = tmpl->typeSpecificData.oreVeinMinerData;
        // Rail that exists before the first step: a new miner has a total length of 2000, and each
        // advanced block adds 1000.
        d.railMinerWaitingDistance = 2000;
        d.railMinerSpeed = 100;
        d.miningWorkPerBlock_fpm = 30000;  // 3 ticks a unit
        // A rail-miner slot holding 12 items fills a minecart and ships without the idle wait; a
        // slot with fewer has to sit out 900 idle ticks.
        d.minecartCapacity = 12;
        d.minecartSpeed = 50;
        d.loadedMinecartSpacing = 200;
        d.emptyMinecartSpacing = 200;
        d.depotDeadZone = 300;
        d.minerDeadZone = 300;
    }
    // Miners go before the world they stand in. A test that deletes a miner itself must also take
    // it out of the list, or it would be deleted a second time here.
    void TearDown() override {
        for (BuildableEntity* miner : miners) {
            demolishAndDelete(miner);
        }
        miners.clear();
        EntityWorld::TearDown();
    }

    static OreVeinSystem* veins() { return SystemManager::getSystem<OreVeinSystem>("OreVeinSystem"); }

    // Registers a type and hands back the manager's pointer to it. The local unique_ptr is empty
    // after the move, so the type is looked up again by index; callers use the result to add an
    // ore item.
    TerrainBlockType* addType(uint8_t idx, uint32_t flags, bool mineable) {
        auto type = std::make_unique<TerrainBlockType>();
        type->id = 0x5000 + idx;
        type->blockIdx = idx;
        type->flags = flags;
        type->isRemovable = mineable;
        templateManager->registerTerrainBlockType(std::move(type), 0, 0, 0, 0);
        return templateManager->terrainBlockTypesByIdx[idx];
    }

    // Writes a block straight into its chunk, which must exist as the pointer is not checked. With
    // kind -1 no additional data is attached, which is how a shell without a vein is made; data
    // already stored for that block then stays.
    static void setBlock(const Int3& p, uint8_t type, int kind = -1, uint64_t ref = 0, uint32_t hits = 1) {
        chunk_t* chunk = chunks_getChunkByWorldCoords(p.x, p.z);
        chunks_getTerrainArray(chunk);
        // The mask turns a world coordinate into one inside a chunk 32 blocks wide: x 40 becomes
        // 8. The height needs no mask, since chunks are looked up by x and z alone.
        const uint32_t idx = chunks_getBlockIdx(static_cast<uint32_t>(p.x & 31), static_cast<uint32_t>(p.y),
                                                static_cast<uint32_t>(p.z & 31));
        chunk->setBlock(idx, type);
        if (kind >= 0) {
            AdditionalBlockData* data = chunkManager->pool_additionalBlockData->acquire();
            *data = {static_cast<uint8_t>(kind), ref, hits};
            chunk->map_additionalBlockData[idx] = data;
        }
    }

    // Writes the size into the shared template before creating, so that template and entity agree.
    // Miners placed earlier keep their own box, but the template they share now carries the new
    // size.
    OreVeinMinerEntity& placeMiner(const Int3& p = {4, 20, 4}, const Int3& size = {2, 1, 1}) {
        tmpl->size = size;
        auto* miner = static_cast<OreVeinMinerEntity*>(createNew(*tmpl, p, size));
        miners.push_back(miner);
        return *miner;
    }

    // The caller owns the tick counter, so several calls continue one run of time: 119 ticks and
    // then 1 end on tick 120. The increment comes first, so a counter starting at 0 gives tick 1.
    static void tickMiner(OreVeinMinerEntity& miner, uint64_t& tick, int count) {
        for (int i = 0; i < count; ++i) {
            miner.tickUpdate(++tick, nullptr, nullptr);
        }
    }

    ItemTemplate* oreItem = nullptr;
    ItemTemplate* otherItem = nullptr;
    BuildableObjectTemplate* tmpl = nullptr;
    // Kept in the order of placement; tests that delete the latest miner rely on it being the last
    // entry.
    std::vector<BuildableEntity*> miners;
};

TEST_F(OreVeinMiners, AirStepsAdvanceTheRailOncePerHundredTwentyTicksUpToSixtyFour) {
    // Sixty-four steps from x 6 reach x 69, so the rail crosses into the chunks that begin at x 32
    // and x 64. Without them the step would block as missing terrain.
    insertTestChunk(1, 0);
    insertTestChunk(2, 0);
    OreVeinMinerEntity& miner = placeMiner();
    uint64_t tick = 0;
    // The step box starts right behind the building: x 4 plus a width of 2 gives 6.
    EXPECT_EQ(miner.miningStepAABB.x, 6);
    EXPECT_EQ(miner.totalRailLength, 2000);
    tickMiner(miner, tick, 119);
    EXPECT_EQ(miner.reservedMiningAreaLength, 0);
    tickMiner(miner, tick, 1);
    EXPECT_EQ(miner.reservedMiningAreaLength, 1);
    ASSERT_NE(miner.reservedRailArea, nullptr);
    EXPECT_EQ(miner.reservedRailArea->aabb.x, 6);
    EXPECT_EQ(miner.reservedRailArea->aabb.wx, 1);
    // One block of rail adds 1000 to the waiting distance of 2000, and the depot line must grow
    // along with it.
    EXPECT_EQ(miner.totalRailLength, 3000);
    EXPECT_EQ(miner.minecartBeltLine_toDepot.totalSlotLength, 3000);
    EXPECT_EQ(miner.miningStepAABB.x, 7);
    tickMiner(miner, tick, 9 * 120);
    EXPECT_EQ(miner.reservedMiningAreaLength, 10);
    EXPECT_EQ(miner.reservedRailArea->aabb.wx, 10);
    ASSERT_EQ(miner.vec_managedLightSources.size(), 3u);
    const auto& [lightChunk, lightIdx] = miner.vec_managedLightSources[2];
    // The third light hangs at the tenth rail block: the building's last column, 4 + 2 - 1 = 5,
    // plus 10 gives x 15. The chunk must know the emitter under the same index as the miner.
    EXPECT_EQ(lightIdx, chunks_getBlockIdx(4 + 2 - 1 + 10, 22, 6));
    EXPECT_EQ(lightChunk->umap_lightEmitters.count(lightIdx), 1u);

    LogCapture log;
    // Ten steps are done, so 54 more reach 64. The state is still 0 there; the limit shows at the
    // end of the next 120 ticks, which add no rail.
    tickMiner(miner, tick, 54 * 120);
    EXPECT_EQ(miner.reservedMiningAreaLength, 64);
    EXPECT_EQ(miner.miningStepState, 0);
    tickMiner(miner, tick, 120);
    EXPECT_EQ(miner.miningStepState, 4);
    EXPECT_EQ(miner.reservedMiningAreaLength, 64);
    EXPECT_TRUE(ovmLogged(log, "OreVeinMinerEntity::tickUpdate: hit max rail length without hitting core block."));
}

// One row: the block in front of the miner, and the cause and waiting time it must lead to.
struct BlockingCase {
    const char* name;
    uint8_t block;
    uint8_t cause;
    int16_t ticks;
};

// The rows share one miner and one block position, each overwriting the last, and the refresh is
// called directly so that the timer is read before a tick lowers it. The last row differs from the
// others: index 200 has no terrain type in this fixture, counts as a building part and waits 300
// ticks.
TEST_F(OreVeinMiners, BlockingTerrainStopsTheStepWithItsCauseForNineHundredTicks) {
    const BlockingCase cases[] = {
        {"not mineable", HARD, 6, 900},   {"exterior", EXTERIOR, 6, 900}, {"reservoir", RESERVOIR, 7, 900},
        {"drone ore", ORE, 8, 900},       {"odd flag", ODD, 6, 900},       {"shell without data", SHELL, 6, 900},
        {"building part", 200, 5, 300},
    };
    OreVeinMinerEntity& miner = placeMiner();
    for (const BlockingCase& c : cases) {
        setBlock({6, 20, 4}, c.block);
        miner.refreshMiningStateForCurrentStepAABB();
        EXPECT_EQ(miner.miningStepState, 2) << c.name;
        EXPECT_EQ(miner.errorState, c.cause) << c.name;
        EXPECT_EQ(miner.idleTickTimer_blockedMining, c.ticks) << c.name;
    }
}

TEST_F(OreVeinMiners, AStepInAMissingChunkBlocksAsTerrainWithOneError) {
    // From x 30 with a width of 2 the step lies at x 32, the first column of a chunk this test
    // does not insert.
    OreVeinMinerEntity& miner = placeMiner({30, 20, 4});
    LogCapture log;
    miner.refreshMiningStateForCurrentStepAABB();
    EXPECT_EQ(miner.miningStepState, 2);
    EXPECT_EQ(miner.errorState, 6);
    EXPECT_EQ(miner.idleTickTimer_blockedMining, 900);
    // Comparing the whole list proves that the missing chunk is reported once and that nothing
    // else is logged.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"chunks_getTerrainDataForWorldCoord: chunk missing"});
}

TEST_F(OreVeinMiners, ObjectsInTheStepBlockForThreeHundredTicks) {
    OreVeinMinerEntity& miner = placeMiner();
    // A reserved area blocks with cause 4, a building with cause 1. Both wait 300 ticks, against
    // 900 for natural terrain.
    ReservedArea* area = buildingManager->reserveArea([] {
        AABB box;
        box.set(6, 20, 4, 1, 1, 1);
        return box;
    }());
    ASSERT_NE(area, nullptr);
    miner.refreshMiningStateForCurrentStepAABB();
    EXPECT_EQ(miner.miningStepState, 2);
    EXPECT_EQ(miner.errorState, 4);
    EXPECT_EQ(miner.idleTickTimer_blockedMining, 300);
    buildingManager->releaseReservedArea(area);

    OreVeinMinerEntity& inTheWay = placeMiner({6, 20, 4}, {1, 1, 1});
    // The test enters the second miner in the building tree by hand, and so has to remove it by
    // hand before deleting it, or the tree would keep a pointer to a dead entity.
    buildingManager->quadTree_buildings.insert(&inTheWay, &inTheWay.aabb);
    miner.refreshMiningStateForCurrentStepAABB();
    EXPECT_EQ(miner.errorState, 1);
    // A blocked step waits its time out, then looks again.
    uint64_t tick = 0;
    tickMiner(miner, tick, 299);
    EXPECT_EQ(miner.miningStepState, 2);
    buildingManager->quadTree_buildings.remove(&inTheWay, &inTheWay.aabb);
    demolishAndDelete(miners.back());
    miners.pop_back();
    // Tick 300 ends the wait, and the new look finds the way free. The rail advances within that
    // same tick, without another 120 ticks of stepping.
    tickMiner(miner, tick, 1);
    EXPECT_EQ(miner.reservedMiningAreaLength, 1);
}

TEST_F(OreVeinMiners, MineableBlocksGoBeforeBlockingOnesAndRegularBeforeCore) {
    // A height of 3 makes the step cover y 20 to 22, so one step can hold a mineable block and a
    // blocking one together.
    OreVeinMinerEntity& miner = placeMiner({4, 20, 4}, {2, 3, 1});
    setBlock({6, 20, 4}, STONE);
    setBlock({6, 21, 4}, RESERVOIR);
    miner.refreshMiningStateForCurrentStepAABB();
    EXPECT_EQ(miner.miningStepState, 1);
    ASSERT_EQ(miner.vec_mineableBlockData_regular.size(), 1u);
    // Zero slots in front puts the rail miner at the face, so mining starts on the next tick
    // instead of after the drive there.
    miner.emptySlotsInFrontOfRailMiner = 0;
    uint64_t tick = 0;
    // One unit of work is 30000 and a tick does 10000, so the stone is gone after 3 ticks. It has
    // no ore item and leaves nothing in the slots, which is why the count further down is 2 and
    // not 3.
    tickMiner(miner, tick, 3);
    EXPECT_EQ(miner.miningStepState, 0);
    EXPECT_TRUE(miner.vec_mineableBlockData_regular.empty());
    // With the stone gone the reservoir is the one thing left in the step, and now it blocks.
    miner.refreshMiningStateForCurrentStepAABB();
    EXPECT_EQ(miner.miningStepState, 2);
    EXPECT_EQ(miner.errorState, 7);
    EXPECT_EQ(miner.idleTickTimer_blockedMining, 900);

    // The shell takes the place of the reservoir. It carries two hits and so costs 2 x 3 ticks,
    // while the core waits in its own list until the regular blocks are done.
    setBlock({6, 21, 4}, SHELL, AdditionalBlockKind::ORE_VEIN, VEIN_ID, 2);
    setBlock({6, 22, 4}, CORE, AdditionalBlockKind::ORE_VEIN_UNREMOVABLE, VEIN_ID);
    miner.refreshMiningStateForCurrentStepAABB();
    EXPECT_EQ(miner.miningStepState, 1);
    EXPECT_EQ(miner.vec_mineableBlockData_coreBlocks.size(), 1u);
    // Two hits of the shell give two ore.
    tickMiner(miner, tick, 6);
    EXPECT_EQ(miner.miningStepState, 0);
    EXPECT_EQ(miner.railMinerSlots[0].count, 2);
    EXPECT_EQ(miner.railMinerSlots[0].itemTemplate, oreItem);
    miner.refreshMiningStateForCurrentStepAABB();
    // With just the core left the miner links itself to the vein, which raises the vein's miner
    // count and grants 20000 of storable progress for that miner.
    EXPECT_EQ(miner.miningStepState, 5);
    EXPECT_EQ(miner.coreOreVein, veins()->getOreVeinById(VEIN_ID));
    EXPECT_EQ(miner.coreOreVein->connectedMinerCount, 1);
    EXPECT_EQ(miner.coreOreVein->maxMiningProgressAvailableForConsumption_fpm, 20000);
}

TEST_F(OreVeinMiners, SlotCapacityFollowsTheWorkPerBlock) {
    // The capacities fit 3600 divided by the whole ticks of a unit, and never by less than one:
    // 19999 is 1 tick and gives 3600, 20000 is 2 and gives 1800, 600000 is 60 and gives 60. Work
    // of 0 must not divide by zero.
    const std::array<std::pair<uint64_t, int16_t>, 4> cases = {
        {{0, 3600}, {19999, 3600}, {20000, 1800}, {600000, 60}}};
    for (const auto& [work, capacity] : cases) {
        // The work is set before placing, as the slots of a new miner get their capacity from it.
        // The growing z keeps the miners apart.
        tmpl->typeSpecificData.oreVeinMinerData.miningWorkPerBlock_fpm = work;
        OreVeinMinerEntity& miner = placeMiner({4, 20, 8 + static_cast<int32_t>(miners.size())});
        EXPECT_EQ(miner.railMinerSlots[2].maxCount, capacity) << work;
    }
}

TEST_F(OreVeinMiners, MiningYieldResearchAddsABonusItemEveryFourthUnitAtLevelThree) {
    researchManager->umap_amountCompletedResearches[MINING_YIELD] = 3;
    OreVeinMinerEntity& miner = placeMiner();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(miner.addItemToRailMinerSlots(oreItem));
    }
    // At level 3 each unit adds 3000 to the counter. The fourth brings it to 12000; 10000 of that
    // pays for a bonus item and 2000 stays. The slot goes from 3 to 5: the unit itself and the
    // bonus.
    EXPECT_EQ(miner.miningEfficiencyCounter, 9000);
    EXPECT_EQ(miner.railMinerSlots[0].count, 3);
    ASSERT_TRUE(miner.addItemToRailMinerSlots(oreItem));
    EXPECT_EQ(miner.miningEfficiencyCounter, 2000);
    EXPECT_EQ(miner.railMinerSlots[0].count, 5);
    // A second item takes the next slot.
    ASSERT_TRUE(miner.addItemToRailMinerSlots(otherItem));
    EXPECT_EQ(miner.railMinerSlots[1].itemTemplate, otherItem);
}

TEST_F(OreVeinMiners, PartlyFilledSlotShipsAfterNineHundredIdleTicks) {
    OreVeinMinerEntity& miner = placeMiner();
    // Five items are less than a minecart holds, so nothing but the idle time can send them off.
    // State 4 keeps the rail from moving and new ore from arriving meanwhile.
    miner.railMinerSlots[0] = {oreItem, 5, 100, 0};
    miner.miningStepState = 4;
    uint64_t tick = 0;
    tickMiner(miner, tick, 899);
    EXPECT_TRUE(miner.minecartBeltLine_toDepot.empty());
    tickMiner(miner, tick, 1);
    ASSERT_EQ(miner.minecartBeltLine_toDepot.size(), 1u);
    EXPECT_EQ(miner.minecartBeltLine_toDepot.front().count, 5);
    EXPECT_EQ(miner.railMinerSlots[0].itemTemplate, nullptr);
}

TEST_F(OreVeinMiners, MinecartSplitsIntoTheDepotRoomsOrWaits) {
    OreVeinMinerEntity& miner = placeMiner();
    miner.miningStepState = 4;
    // The rooms are 5, 10 and 10, but the third is set aside for another item. Of the 12 ore 5 go
    // into the first slot and the remaining 7 into the second.
    miner.itemBuffer_depot[0].setSlotStateWithFixedMaxItemCount(5, nullptr, 0, 1);
    miner.itemBuffer_depot[1].setSlotStateWithFixedMaxItemCount(10, nullptr, 0, 1);
    miner.itemBuffer_depot[2].setSlotStateWithFixedMaxItemCount(10, otherItem, 0, 1);
    miner.railMinerSlots[0] = {oreItem, 12, 100, 0};
    uint64_t tick = 0;
    tickMiner(miner, tick, 60);
    EXPECT_TRUE(miner.minecartBeltLine_toDepot.empty());
    EXPECT_EQ(miner.itemBuffer_depot[0].itemCount, 5);
    EXPECT_EQ(miner.itemBuffer_depot[1].itemCount, 7);
    EXPECT_EQ(miner.itemBuffer_depot[2].itemCount, 0);
    // Its empty minecart went back to the face and was discarded there.
    EXPECT_EQ(miner.minecartBeltLine_toMiner.size() + miner.queuedMinecartsToSendBackToMiner, 0u);

    OreVeinMinerEntity& second = placeMiner({4, 20, 12});
    second.miningStepState = 4;
    // Here the two usable rooms add up to 10, too little for 12. The minecart unloads all or
    // nothing, so it stays at the depot end and the first slot remains empty.
    second.itemBuffer_depot[0].setSlotStateWithFixedMaxItemCount(5, nullptr, 0, 1);
    second.itemBuffer_depot[1].setSlotStateWithFixedMaxItemCount(5, nullptr, 0, 1);
    second.itemBuffer_depot[2].setSlotStateWithFixedMaxItemCount(10, otherItem, 0, 1);
    second.railMinerSlots[0] = {oreItem, 12, 100, 0};
    tickMiner(second, tick, 200);
    ASSERT_EQ(second.minecartBeltLine_toDepot.size(), 1u);
    EXPECT_EQ(second.itemBuffer_depot[0].itemCount, 0);
    ItemSet refund;
    // Goods on a waiting minecart belong to the refund, and exactly once: 12, although neither the
    // depot nor the slots hold them.
    second.populateDemolitionItems(refund);
    ASSERT_GE(refund.findEntry(oreItem->id), 0);
    EXPECT_EQ(refund.counts[static_cast<size_t>(refund.findEntry(oreItem->id))], 12);
}

TEST_F(OreVeinMiners, CoreMiningDrawsOnTheVeinAndTwoMinersShareItsMaximum) {
    // Two core blocks, one in front of each miner, carry the same ref, so both miners link to one
    // vein and its maximum is 2 x 20000.
    setBlock({6, 20, 4}, CORE, AdditionalBlockKind::ORE_VEIN_UNREMOVABLE, VEIN_ID);
    setBlock({6, 20, 6}, CORE, AdditionalBlockKind::ORE_VEIN_UNREMOVABLE, VEIN_ID);
    OreVeinMinerEntity& first = placeMiner({4, 20, 4});
    OreVeinMinerEntity& second = placeMiner({4, 20, 6});
    first.refreshMiningStateForCurrentStepAABB();
    second.refreshMiningStateForCurrentStepAABB();
    OreVeinEntity& vein = *veins()->getOreVeinById(VEIN_ID);
    EXPECT_EQ(vein.connectedMinerCount, 2);
    EXPECT_EQ(vein.maxMiningProgressAvailableForConsumption_fpm, 40000);

    first.emptySlotsInFrontOfRailMiner = 0;
    uint64_t tick = 0;
    // The vein has no progress to give yet, so the miner raises its flag and its own work stays at
    // 0.
    tickMiner(first, tick, 1);
    EXPECT_TRUE(first.coreMiningModeLacksMiningFluid);
    EXPECT_EQ(first.idleTickTimer_nextOreGeneration_fpm, 0);
    vein.miningProgressAvailableForConsumption_fpm = 35000;
    // Three ticks draw 10000 each, taking the vein from 35000 to 5000 and completing one unit of
    // 30000, which gives one item.
    tickMiner(first, tick, 3);
    EXPECT_FALSE(first.coreMiningModeLacksMiningFluid);
    EXPECT_EQ(vein.miningProgressAvailableForConsumption_fpm, 5000);
    EXPECT_EQ(first.railMinerSlots[0].count, 1);

    // Set above what a single miner allows, so that the departure of the second has to cut the
    // store from 30000 down to the new maximum of 20000.
    vein.miningProgressAvailableForConsumption_fpm = 30000;
    demolishAndDelete(&second);
    miners.pop_back();
    EXPECT_EQ(vein.connectedMinerCount, 1);
    EXPECT_EQ(vein.maxMiningProgressAvailableForConsumption_fpm, 20000);
    EXPECT_EQ(vein.miningProgressAvailableForConsumption_fpm, 20000);
}

TEST_F(OreVeinMiners, PollingFillsTheRecordAndAtMostTheEntriesGiven) {
    OreVeinMinerEntity& miner = placeMiner();
    // Filling the middle slot shows that entries keep the slot's position; the empty slot before
    // it is not skipped.
    miner.itemBuffer_depot[1].addItems(oreItem, 4, true);
    OreVeinMinerPollingData record;
    // A null entry array is allowed even with a count of 3: the record is filled and the items are
    // left out. A count of 0 likewise leaves a given array untouched.
    EXPECT_TRUE(oreVeinMinerEntity_queryPollingData(miner.id, &record, nullptr, 3));
    EXPECT_EQ(record.totalRailLength, 2000);
    EXPECT_EQ(record.emptySlotsInFrontOfRailMiner, 2000);
    std::array<ItemBufferPollingData, 3> entries{};
    EXPECT_TRUE(oreVeinMinerEntity_queryPollingData(miner.id, &record, entries.data(), 0));
    EXPECT_EQ(entries[1].itemCount, 0);
    EXPECT_TRUE(oreVeinMinerEntity_queryPollingData(miner.id, &record, entries.data(), 3));
    EXPECT_EQ(entries[1].itemCount, 4);

    LogCapture log;
    std::array<ItemBufferPollingData, 3> two{};
    // A marker behind the stated size. With room for two the call logs the wrong size, still
    // answers true and fills both, but must not write into the third.
    two[2].itemCount = 77;
    EXPECT_TRUE(oreVeinMinerEntity_queryPollingData(miner.id, &record, two.data(), 2));
    EXPECT_EQ(two[1].itemCount, 4);
    EXPECT_EQ(two[2].itemCount, 77);
    EXPECT_TRUE(ovmLogged(log, "OreVeinMinerEntity::populatePollingData: invalid item buffer array size, needs to be 3!"));
    // A null record or an id that belongs to no entity answers false.
    EXPECT_FALSE(oreVeinMinerEntity_queryPollingData(miner.id, nullptr, nullptr, 0));
    EXPECT_FALSE(oreVeinMinerEntity_queryPollingData(0x5e00000000099999ULL, &record, nullptr, 0));
}

TEST_F(OreVeinMiners, SavegameRoundTripKeepsStateHashAndRelinksWithoutCounting) {
    setBlock({6, 20, 4}, CORE, AdditionalBlockKind::ORE_VEIN_UNREMOVABLE, VEIN_ID);
    OreVeinMinerEntity& miner = placeMiner();
    miner.refreshMiningStateForCurrentStepAABB();
    // Slots, depot, minecart and light each get a value of their own, so that a part lost in the
    // round trip shows in the checks or in the hash.
    miner.railMinerSlots[1] = {oreItem, 7, 100, 33};
    miner.itemBuffer_depot[0].addItems(oreItem, 3, true);
    miner.minecartBeltLine_toDepot.addMinecartAtEnd(oreItem, 9, 0);
    miner.vec_managedLightSources.emplace_back(eastChunk, 77);
    OreVeinMinerEntityData record;
    miner.fillSavegameRecord(record);
    // Added to the record and not to the miner: a light in an unknown chunk must be logged and
    // dropped, while the real one is restored.
    record.vec_managedLightSources.push_back({0xDEAD, 5});

    LogCapture log;
    auto restored = build<OreVeinMinerEntity>(*tmpl, OreVeinMinerEntity::TYPE_TAG, {4, 20, 4}, {2, 1, 1});
    restored->initFromSavegame(record);
    EXPECT_TRUE(ovmLogged(log, "OreVeinMinerEntity::initFromSavegame: missing chunk for light source"));
    EXPECT_EQ(restored->coreOreVein, miner.coreOreVein);
    // The vein already counts the original miner. Restoring sets the pointer alone, so the count
    // stays at 1.
    EXPECT_EQ(miner.coreOreVein->connectedMinerCount, 1);
    EXPECT_EQ(restored->railMinerSlots[1].count, 7);
    EXPECT_EQ(restored->vec_managedLightSources.size(), 1u);
    EXPECT_EQ(restored->calculateHash_entitySpecific(), miner.calculateHash_entitySpecific());
    OreVeinMinerEntityData again;
    restored->fillSavegameRecord(again);
    EXPECT_EQ(again.minecartBeltLine_toDepot.vec_minecarts.size(), 1u);
    EXPECT_EQ(again.reservedMiningAreaId, record.reservedMiningAreaId);
    // The restored copy must not give the vein back when it goes.
    restored->coreOreVein = nullptr;
    // The area and the light are still held by the original miner, so the copy lets go of them
    // before it ends.
    restored->reservedMiningArea = nullptr;
    restored->vec_managedLightSources.clear();
}

TEST_F(OreVeinMiners, RestoredBlocksWithoutChunkOrTypeAreDropped) {
    OreVeinMinerEntity& miner = placeMiner();
    OreVeinMinerEntityData record;
    miner.fillSavegameRecord(record);
    // The first entry is whole. The second names an unknown chunk and the third an unknown type,
    // which the messages print in decimal: 0xDEAD is 57005 and 0x9999 is 39321.
    record.vec_mineableBlockData_regular = {{eastChunk->id, 5, 0x5000 + STONE, {5, 0, 0}},
                                            {0xDEAD, 5, 0x5000 + STONE, {5, 0, 0}},
                                            {eastChunk->id, 6, 0x9999, {6, 0, 0}}};
    // An area id that nothing answers to is logged as well, and the restore goes through all the
    // same.
    record.reservedRailAreaId = 0x123456;
    LogCapture log;
    auto restored = build<OreVeinMinerEntity>(*tmpl, OreVeinMinerEntity::TYPE_TAG, {4, 20, 4}, {2, 1, 1});
    restored->initFromSavegame(record);
    EXPECT_EQ(restored->vec_mineableBlockData_regular.size(), 1u);
    EXPECT_TRUE(ovmLogged(log, "MineableBlockData ctor: missing chunk 57005"));
    EXPECT_TRUE(ovmLogged(log, "MineableBlockData ctor: missing tbt 39321"));
    EXPECT_TRUE(ovmLogged(log, "OreVeinMinerEntity::initFromSavegame: missing reservedRailArea"));
}

// Expected places for one orientation of the building; the loaded and the empty line run on
// separate tracks in opposite directions.
struct TrackCase {
    uint8_t orientation;
    // Where the front minecart of each line stands: x, z.
    float loadedX, loadedZ, emptyX, emptyZ;
};

TEST_F(OreVeinMiners, MinecartsAreDrawnAlongTheTrackFromTheirLinePositions) {
    auto& d = tmpl->typeSpecificData.oreVeinMinerData;
    d.loadedTrackOffset = 0.25f;
    d.emptyTrackOffset = 0.75f;
    OreVeinMinerEntity& miner = placeMiner();
    // Five blocks of track; the front minecart 1000 slot units from the end, the second a
    // gap of 1000 behind it: their centres at 1500 and 3500.
    for (MinecartBeltLine* line : {&miner.minecartBeltLine_toDepot, &miner.minecartBeltLine_toMiner}) {
        line->totalSlotLength = 5000;
        // The numbers fit the third argument as the free track behind the new minecart, which is
        // itself 1000 long. The first leaves 5000 - 3000 - 1000 = 1000 ahead of it; the second,
        // with 1000 behind it, leaves a gap of 3000 - 1000 - 1000 = 1000.
        line->addMinecartAtEnd(line == &miner.minecartBeltLine_toDepot ? oreItem : nullptr, 3, 3000);
        line->addMinecartAtEnd(line == &miner.minecartBeltLine_toDepot ? oreItem : nullptr, 3, 1000);
    }
    // The building covers x 4 to 5 at z 4: loaded minecarts come home to the building,
    // empty ones leave it.
    const TrackCase cases[] = {{0, 5.5f, 4.25f, 7.5f, 4.75f}, {2, 4.5f, 4.75f, 2.5f, 4.25f}};
    for (const TrackCase& c : cases) {
        miner.orientationY = c.orientation;
        RenderInstanceBlockList loaded;
        RenderInstanceBlockList empty;
        miner.populateRailRenderObjects(miner.minecartBeltLine_toDepot, true, loaded);
        miner.populateRailRenderObjects(miner.minecartBeltLine_toMiner, false, empty);
        ASSERT_EQ(loaded.blocks[0]->count, 2u);
        ASSERT_EQ(empty.blocks[0]->count, 2u);
        // An instance is a matrix of 16 floats, with the position in elements 12 to 14.
        const float* front = loaded.blocks[0]->instances[0];
        EXPECT_FLOAT_EQ(front[12], c.loadedX) << int(c.orientation);
        EXPECT_FLOAT_EQ(front[13], 20.0f);
        EXPECT_FLOAT_EQ(front[14], c.loadedZ) << int(c.orientation);
        EXPECT_FLOAT_EQ(empty.blocks[0]->instances[0][12], c.emptyX) << int(c.orientation);
        EXPECT_FLOAT_EQ(empty.blocks[0]->instances[0][14], c.emptyZ) << int(c.orientation);
        // Two blocks further along the track, the second minecart.
        const float step = c.orientation == 0 ? 2.0f : -2.0f;
        EXPECT_FLOAT_EQ(loaded.blocks[0]->instances[1][12], c.loadedX + step);
        // Turned a quarter further than the building: across the track.
        EXPECT_NEAR(front[0], 0.0f, 1e-6f);
        EXPECT_NEAR(std::abs(front[2]), 1.0f, 1e-6f);
        // The position is also stored on the minecart, where a later pass that does not recompute
        // can take it from.
        EXPECT_FLOAT_EQ(miner.minecartBeltLine_toDepot.front().renderTransform[12], c.loadedX);
        loaded.releaseBlocks();
        empty.releaseBlocks();
    }
}

TEST_F(OreVeinMiners, RailObjectsAreDrawnOncePerPassIntoTheirItemsListOrTheSharedOne) {
    // The item's render index picks the list, here indexed[1]. Empty minecarts carry no item and
    // go into the shared list.
    oreItem->renderIdx = 1;
    OreVeinMinerEntity& miner = placeMiner();
    miner.minecartBeltLine_toDepot.addMinecartAtEnd(oreItem, 5, 0);
    miner.minecartBeltLine_toMiner.addMinecartAtEnd(nullptr, 0, 0);
    std::vector<RenderInstanceBlockList> indexed(2);
    RenderInstanceBlockList shared;
    miner.renderRailObjects(7, true, indexed, shared);
    // The same pass number again: the second call must add nothing, so the counts stay at 1.
    miner.renderRailObjects(7, true, indexed, shared);
    EXPECT_EQ(indexed[0].blocks[0]->count, 0u);
    ASSERT_EQ(indexed[1].blocks[0]->count, 1u);
    ASSERT_EQ(shared.blocks[0]->count, 1u);
    // The next pass without recomputing adds what the last one stored.
    miner.minecartBeltLine_toDepot._moveFirstItemAsFarAsPossible(0);
    miner.renderRailObjects(8, false, indexed, shared);
    ASSERT_EQ(indexed[1].blocks[0]->count, 2u);
    EXPECT_EQ(indexed[1].blocks[0]->instances[1][12], indexed[1].blocks[0]->instances[0][12]);
    // A loaded minecart whose item has no list is not drawn.
    oreItem->renderIdx = 5;
    LogCapture log;
    miner.renderRailObjects(9, true, indexed, shared);
    EXPECT_EQ(indexed[1].blocks[0]->count, 2u);
    EXPECT_EQ(shared.blocks[0]->count, 3u);
    EXPECT_TRUE(ovmLogged(log, "minecart item has no render list"));
    for (RenderInstanceBlockList& list : indexed) {
        list.releaseBlocks();
    }
    shared.releaseBlocks();
}

TEST_F(OreVeinMiners, TheItemBufferMapGivesTheDepotSlotsAndLogsOnlyUnknownKinds) {
    OreVeinMinerEntity& miner = placeMiner();
    // Fuel and residual positions, the three depot slots and two past them, an unknown kind.
    tmpl->vec_itemBufferMap = {1, 2, 0, 0, 0, 0, 0, 7};
    for (uint16_t k = 0; k < 3; ++k) {
        miner.itemBuffer_depot[k].itemTemplate = oreItem;
        miner.itemBuffer_depot[k].itemCount = static_cast<uint16_t>(10 + k);
    }
    // Nine records for eight map entries, each preset to 999, so that a record the call leaves
    // alone can be told from one it filled with 0.
    std::array<ItemBufferPollingData, 9> records{};
    for (ItemBufferPollingData& record : records) {
        record.itemCount = 999;
    }
    std::vector<int32_t> seen;
    {
        LogCapture log;
        miner.populateItemBufferData(records.data(), static_cast<int32_t>(records.size()));
        EXPECT_EQ(log.messages(), std::vector<std::string>{"OreVeinMinerEntity::populateItemBufferData: MISSING IMPLEMENTATION"});
        // Runs one past the end of the map on purpose: an id outside it must give null as well.
        for (uint32_t p = 0; p <= tmpl->vec_itemBufferMap.size(); ++p) {
            const ItemBufferSlot* slot = miner.getItemBufferSlotById(p);
            seen.push_back(slot != nullptr ? slot->itemCount : -1);
        }
        // Still the one message from the call above, so looking up a slot logs nothing, not even
        // for the unknown kind.
        EXPECT_EQ(log.messages().size(), 1u);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{-1, -1, 10, 11, 12, -1, -1, -1, -1}));
    seen.clear();
    for (const ItemBufferPollingData& record : records) {
        seen.push_back(record.itemCount);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{999, 999, 10, 11, 12, 999, 999, 999, 999}));
}

}  // namespace
