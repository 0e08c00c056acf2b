// Drone miners: the search and its instructions, the drones' launch, mining and return,
// the shared search budget, polling, the visual query and the savegame record.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/ProductionExports.h"
#include "production/DroneMinerEntity.h"
#include "production/OreVeinMinerEntity.h"
#include "progression/ResearchManager.h"
#include "support/LogCapture.h"
#include "templates/TerrainBlockType.h"
#include "tests/entities/EntityTestSupport.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

namespace {

// Key of the mining yield research in the research manager's map of completed levels; the yield
// test sets it to 2.
constexpr uint64_t DRONE_MINING_YIELD = 0xa9cba8e523001066ULL;
constexpr uint8_t DRONE_ORE = 9;
constexpr int32_t DRONE_RANGE = 3;

bool droneLogged(const LogCapture& log, const std::string& text) {
    for (const std::string& line : log.messages()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Builds a world with one ore block type and a small miner with three drones, and drives the miner
// tick by tick. A miner in state 0 searches the cells within its range; a hit stores the target
// and the instruction list and moves it to state 1. Its drones work from their own copies of that
// list, mine, and unload into the miner's item buffer. Searches draw on a counter in the building
// manager that all miners share, which tests set to 0 by hand before a tick that must search.
class DroneMiners : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        ore = &addItem(9901, "item_drone_ore");
        ore->stackSize = 50;
        ore->runningIdx = 6;
        auto type = std::make_unique<TerrainBlockType>();
        type->id = 0x5100;
        type->blockIdx = DRONE_ORE;
        type->flags = TerrainBlockFlag::ORE;
        templateManager->registerTerrainBlockType(std::move(type), 0, 9901, 0, 0);
        // The navigation reads the world generation's copy of the flags.
        chunkManager->terrainTypeInfos[DRONE_ORE].flags = TerrainBlockFlag::ORE;
        tmpl = &addTemplate(8701, "bot_drone_miner");
        tmpl->typeCode = 0;
        tmpl->size = {1, 1, 1};
        auto& d = tmpl->typeSpecificData.droneMinerData;
        d.miningRange = DRONE_RANGE;
        d.orePerTrip = 20;
        d.miningSpeedPerSecond_fpm = 600000;
        d.tripEnergy_kj_fpm = 0;
        d.droneCount = 3;
        d.droneMinerOffset1 = {0, 0, 0};
        // Paths start at the second offset, one block above the miner, so a miner at (8, 20, 8)
        // searches from (8, 21, 8).
        d.droneMinerOffset2 = {0, 1, 0};
    }
    void TearDown() override {
        for (BuildableEntity* miner : miners) {
            demolishAndDelete(miner);
        }
        miners.clear();
        EntityWorld::TearDown();
    }

    // Turns one cell into ore that yields the given number of units. The mask with 31 gives the
    // place inside a chunk 32 blocks wide, also for negative coordinates: x = 40 becomes 8 and x =
    // -1 becomes 31.
    static void setOre(const Int3& p, uint32_t hits) {
        chunk_t* chunk = chunks_getChunkByWorldCoords(p.x, p.z);
        chunks_getTerrainArray(chunk);
        const uint32_t idx = chunks_getBlockIdx(static_cast<uint32_t>(p.x & 31), static_cast<uint32_t>(p.y),
                                                static_cast<uint32_t>(p.z & 31));
        chunk->setBlock(idx, DRONE_ORE);
        AdditionalBlockData* data = chunkManager->pool_additionalBlockData->acquire();
        *data = {AdditionalBlockKind::ORE_PATCH, 1, hits};
        chunk->map_additionalBlockData[idx] = data;
    }

    static uint8_t blockAt(const Int3& p) {
        chunk_t* chunk = chunks_getChunkByWorldCoords(p.x, p.z);
        return chunks_getTerrainArray(chunk)[chunks_getBlockIdx(static_cast<uint32_t>(p.x & 31),
                                                                static_cast<uint32_t>(p.y),
                                                                static_cast<uint32_t>(p.z & 31))];
    }

    DroneMinerEntity& placeMiner(const Int3& p = {8, 20, 8}) {
        auto* miner = static_cast<DroneMinerEntity*>(createNew(*tmpl, p, tmpl->size));
        miners.push_back(miner);
        return *miner;
    }

    // A miner at (8, 20, 8) with ore two blocks ahead of its path start.
    DroneMinerEntity& minerWithTarget(uint32_t hits) {
        // The ore has to be in the chunk before the tick, because that single tick does the whole
        // search. The counter is set to 0 so that the shared budget cannot hold the search back.
        setOre({10, 21, 8}, hits);
        DroneMinerEntity& miner = placeMiner();
        buildingManager->droneMiner_pathfindingCallsPerFrame = 0;
        miner.tickUpdate(1, nullptr, nullptr);
        EXPECT_EQ(miner.state, 1);
        return miner;
    }

    // Drone 0 of the miner, mining its target at the given progress per tick.
    static MiningDrone& miningDrone(DroneMinerEntity& miner, fpm progressPerTick) {
        MiningDrone& drone = miner.vec_drones[0];
        // The drone works from its own copy of the path, so putting it straight into MINING means
        // setting the path, the turning point and the target by hand.
        drone.vec_instructions = miner.vec_instructions;
        drone.instructionsUntilMiningDestIsReached = miner.instructionsUntilMiningDestIsReached;
        drone.miningTarget = miner.miningTarget;
        drone.operationState = MiningDrone::MINING;
        drone.progressPerTick = progressPerTick;
        return drone;
    }

    ItemTemplate* ore = nullptr;
    BuildableObjectTemplate* tmpl = nullptr;
    std::vector<BuildableEntity*> miners;
};

TEST_F(DroneMiners, SearchFindsTheNearestOreAndBuildsOutAndBackInstructions) {
    DroneMinerEntity& miner = minerWithTarget(5);
    // Target coordinates count from the low corner of the search area, which lies the range of 3
    // below the miner on each axis: (10, 21, 8) - (5, 17, 5) = (5, 4, 3).
    EXPECT_EQ(miner.miningTarget, (Int3{DRONE_RANGE + 2, DRONE_RANGE + 1, DRONE_RANGE}));
    ASSERT_EQ(miner.vec_instructions.size(), 6u);
    EXPECT_EQ(miner.instructionsUntilMiningDestIsReached, 2);
    // Up (2) and one step along +x (0) bring the drone next to the ore. Two right turns (7, 7)
    // face it back, then come the step along -x (1) and the descent (3).
    const std::array<int8_t, 6> commands = {2, 0, 7, 7, 1, 3};
    for (size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(miner.vec_instructions[i].command, commands[i]) << i;
    }
    EXPECT_EQ(miner.vec_instructions[4].originOrientation, 2);
    EXPECT_EQ(miner.messageState & 2u, 0u);
}

TEST_F(DroneMiners, TurnsTakeTheShortWay) {
    // Facing 1 (-z), a first step to +z is two right turns; facing 0, one left turn.
    for (const auto& [orientation, expected] :
         std::vector<std::pair<uint8_t, std::vector<int8_t>>>{{1, {2, 7, 7, 4}}, {0, {2, 6, 4}}}) {
        auto miner = build<DroneMinerEntity>(*tmpl, DroneMinerEntity::TYPE_TAG, {8, 20, 8}, {1, 1, 1}, orientation);
        // The path is listed from the target back to the start, so the first move goes from the
        // last entry up to (0, 1, 0). Only the opening of the result is compared, hence the size
        // check as a minimum.
        miner->buildInstructions({{0, 1, 2}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}});
        ASSERT_GE(miner->vec_instructions.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(miner->vec_instructions[i].command, expected[i]) << int{orientation} << " " << i;
        }
    }
}

// A launch is seen as a drone going from DOCKED to FLYING_OUT within one miner tick, which is why
// the states are copied before the tick. The launches fall on ticks 121, 242 and 363, inside the
// limit of 400. Drone 0 thus has 242 ticks to come home before it is picked again ahead of drone
// 2.
TEST_F(DroneMiners, ChargedDronesLaunchOneHundredTwentyOneTicksApart) {
    DroneMinerEntity& miner = minerWithTarget(1000);
    std::vector<uint64_t> launches;
    std::vector<size_t> launched;
    for (uint64_t tick = 2; tick < 400 && launches.size() < 3; ++tick) {
        std::vector<int32_t> before;
        for (const MiningDrone& drone : miner.vec_drones) {
            before.push_back(drone.operationState);
        }
        miner.tickUpdate(tick, nullptr, nullptr);
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i] == MiningDrone::DOCKED && miner.vec_drones[i].operationState == MiningDrone::FLYING_OUT) {
                launches.push_back(tick);
                launched.push_back(i);
            }
        }
    }
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[0], 121u);
    EXPECT_EQ(launches[1] - launches[0], 121u);
    EXPECT_EQ(launches[2] - launches[1], 121u);
    // The first drone is home again by the third launch and, first in order, goes again.
    EXPECT_EQ(launched, (std::vector<size_t>{0, 1, 0}));
}

// At 10000 progress per tick each tick yields one unit, so the load of 20 set by the template is
// full on the 20th tick, and that same tick starts the way home.
TEST_F(DroneMiners, FastDroneMinesAUnitPerTickAndTurnsHomeFull) {
    DroneMinerEntity& miner = minerWithTarget(1000);
    MiningDrone& drone = miningDrone(miner, 10000);
    for (int i = 0; i < 19; ++i) {
        drone.tickUpdate(miner);
    }
    EXPECT_EQ(drone.carryingItem_count, 19u);
    EXPECT_EQ(drone.operationState, MiningDrone::MINING);
    drone.tickUpdate(miner);
    EXPECT_EQ(drone.carryingItem_count, 20u);
    EXPECT_EQ(drone.carryingItem, ore);
    EXPECT_EQ(drone.operationState, MiningDrone::FLYING_BACK);
    // The way back is the rest of the list: 6 - 2 = 4 instructions of 30 ticks each.
    EXPECT_EQ(drone.ticksLeftForMovement, 4 * 30);
    // Home, it unloads into the output slot.
    for (int i = 0; i < 4 * 30 + 1; ++i) {
        drone.tickUpdate(miner);
    }
    EXPECT_EQ(miner.itemBuffer.itemCount, 20u);
    EXPECT_EQ(drone.carryingItem, nullptr);
    EXPECT_EQ(miner.loaderInterface.outputLoaderState, 1);
}

// The drone goes home with 3 of 20 because the block is used up, not because it is full. The cell
// becomes 0 and the miner's refresh flag is raised, but the miner drops back to state 0 only on
// its own next tick.
TEST_F(DroneMiners, BlockOfThreeHitsYieldsThreeAndAsksForANewTarget) {
    DroneMinerEntity& miner = minerWithTarget(3);
    MiningDrone& drone = miningDrone(miner, 10000);
    for (int i = 0; i < 3; ++i) {
        drone.tickUpdate(miner);
    }
    EXPECT_EQ(drone.carryingItem_count, 3u);
    EXPECT_EQ(drone.miningProgress, 10000);
    EXPECT_EQ(drone.operationState, MiningDrone::FLYING_BACK);
    EXPECT_TRUE(miner.queryMiningTargetRefresh);
    EXPECT_EQ(blockAt({10, 21, 8}), 0);
    miner.tickUpdate(2, nullptr, nullptr);
    EXPECT_EQ(miner.state, 0);
}

// 2000 per tick gives a unit every 5 ticks, so 4 after 24 ticks. At level 2 a second counter gains
// a fifth of that, 400 per tick: 24 * 400 = 9600, and the 25th tick brings it to 10000, which adds
// the bonus unit and clears the counter. That tick also completes the fifth regular unit, so the
// load goes from 4 to 6.
TEST_F(DroneMiners, MiningYieldLevelTwoGivesABonusUnitEveryTwentyFiveTicks) {
    researchManager->umap_amountCompletedResearches[DRONE_MINING_YIELD] = 2;
    DroneMinerEntity& miner = minerWithTarget(1000);
    MiningDrone& drone = miningDrone(miner, 2000);
    for (int i = 0; i < 24; ++i) {
        drone.tickUpdate(miner);
    }
    EXPECT_EQ(drone.miningEfficiencyCounter, 9600);
    EXPECT_EQ(drone.carryingItem_count, 4u);
    drone.tickUpdate(miner);
    EXPECT_EQ(drone.miningEfficiencyCounter, 0);
    EXPECT_EQ(drone.carryingItem_count, 6u);
}

// The sixth miner finds five searches already spent and leaves its own for a later tick. There is
// no ore here, so a search that did run shows as message bit 2 and a wait of 600 ticks.
TEST_F(DroneMiners, FiveOfSixMinersSearchInOneTick) {
    std::vector<DroneMinerEntity*> six;
    for (int32_t i = 0; i < 6; ++i) {
        six.push_back(&placeMiner({2 + 4 * i, 20, 20}));
    }
    buildingManager->droneMiner_pathfindingCallsPerFrame = 0;
    for (DroneMinerEntity* miner : six) {
        miner->tickUpdate(1, nullptr, nullptr);
    }
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(six[static_cast<size_t>(i)]->messageState & 2u, 2u) << i;
        EXPECT_EQ(six[static_cast<size_t>(i)]->ticksToIdle, 600) << i;
    }
    EXPECT_EQ(six[5]->messageState & 2u, 0u);
    buildingManager->droneMiner_pathfindingCallsPerFrame = 0;
    six[5]->tickUpdate(2, nullptr, nullptr);
    EXPECT_EQ(six[5]->messageState & 2u, 2u);
}

// Construction wakes the miners whose paths a new building may touch: the reach is the
// widest miner's extent and one block more, on each axis apart.
TEST_F(DroneMiners, ABuildingWithinReachMakesTheMinerSearchAgainAndOneBeyondDoesNot) {
    // As the template's registration widens it.
    templateManager->raiseDroneMinerExtents(*tmpl);
    const int32_t across = templateManager->droneMinerMaxHorizontalExtent + 1;
    const int32_t up = templateManager->droneMinerMaxVerticalExtent + 1;
    BuildableObjectTemplate& shed = addTemplate(8702, "bot_drone_shed");
    shed.typeCode = BuildableTypeCode::STORAGE;
    shed.size = {1, 1, 1};
    shed.typeSpecificData.storageData.slotCount = 1;
    DroneMinerEntity& miner = minerWithTarget(5);
    const std::vector<DroneInstruction> firstPath = miner.vec_instructions;
    // The miner's box is the block (8, 20, 8).
    struct Case {
        Int3 at;
        bool refreshed;
    };
    // The cases lie at the limit or one block past it. The third is at the limit on two axes at
    // once and still counts, so the distance is not summed over the axes.
    const Case cases[] = {{{8 + across, 20, 8}, true},     {{8 + across + 1, 20, 8}, false},
                          {{8, 20 - up, 8 - across}, true}, {{8, 20 - up - 1, 8}, false},
                          {{8 - across - 1, 20, 8}, false}, {{8, 20, 8 + across + 1}, false}};
    for (const Case& c : cases) {
        miner.queryMiningTargetRefresh = false;
        BuildableEntity* placed = buildingManager->constructBuildable(c.at, shed, 0, 0, Quaternion{}, 0, 0);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(miner.queryMiningTargetRefresh, c.refreshed) << c.at.x << ' ' << c.at.y << ' ' << c.at.z;
        demolishAndDelete(placed);
    }

    // One across the path: the miner drops its path on its next tick and the search after
    // finds the way around it to the same ore.
    miner.queryMiningTargetRefresh = false;
    // This is the one cell between the path's start (8, 21, 8) and the ore (10, 21, 8), so the
    // straight way is closed.
    BuildableEntity* block = buildingManager->constructBuildable({9, 21, 8}, shed, 0, 0, Quaternion{}, 0, 0);
    EXPECT_TRUE(miner.queryMiningTargetRefresh);
    // Dropping the path and searching again take a tick each: this one clears the flag and goes to
    // state 0, the next finds the longer path.
    miner.tickUpdate(2, nullptr, nullptr);
    EXPECT_EQ(miner.state, 0);
    EXPECT_FALSE(miner.queryMiningTargetRefresh);
    buildingManager->droneMiner_pathfindingCallsPerFrame = 0;
    miner.tickUpdate(3, nullptr, nullptr);
    EXPECT_EQ(miner.state, 1);
    EXPECT_EQ(miner.miningTarget, (Int3{DRONE_RANGE + 2, DRONE_RANGE + 1, DRONE_RANGE}));
    EXPECT_GT(miner.vec_instructions.size(), firstPath.size());
    demolishAndDelete(block);
}

TEST_F(DroneMiners, SearchEndingAtItsStartFindsNoTarget) {
    // The ore sits in the path's own start cell. A search that ends there counts as finding
    // nothing, with the same message bit and wait as a search without ore.
    setOre({8, 21, 8}, 5);
    DroneMinerEntity& miner = placeMiner();
    buildingManager->droneMiner_pathfindingCallsPerFrame = 0;
    miner.tickUpdate(1, nullptr, nullptr);
    EXPECT_EQ(miner.state, 0);
    EXPECT_EQ(miner.messageState & 2u, 2u);
    EXPECT_EQ(miner.ticksToIdle, 600);
}

TEST_F(DroneMiners, PollingListsTheFirstEightDrones) {
    // Set before placing, so the miner is built with ten drones. The record has room for eight,
    // which makes index 7 the last one it shows.
    tmpl->typeSpecificData.droneMinerData.droneCount = 10;
    DroneMinerEntity& miner = placeMiner();
    for (size_t i = 0; i < 10; ++i) {
        miner.vec_drones[i].storedCharge_kJ_fpm = static_cast<fpm>(100 + i);
    }
    miner.vec_drones[7].carryingItem = ore;
    miner.vec_drones[7].carryingItem_count = 4;
    DroneMinerPollingData record;
    ASSERT_TRUE(droneMinerEntity_queryPollingData(miner.id, &record));
    EXPECT_EQ(record.drones[0].storedCharge_kJ_fpm, 100);
    EXPECT_EQ(record.drones[7].storedCharge_kJ_fpm, 107);
    EXPECT_EQ(record.drones[7].carriedRunningIdx, 6);
    EXPECT_EQ(record.drones[7].carriedCount, 4);
    EXPECT_EQ(record.drones[1].carriedRunningIdx, -1);
    EXPECT_EQ(record.navAreaWorldPos, (Int3{5, 17, 5}));
}

// 0xFFFFFFFF is the answer to a visual query that cannot be served, while 0 stands for a docked
// drone. Index 3 is the first one past the miner's three drones.
TEST_F(DroneMiners, BadInputIsLoggedAndAnsweredNeutrally) {
    DroneMinerEntity& miner = placeMiner();
    auto* other = static_cast<BuildableEntity*>(createNew([&]() -> BuildableObjectTemplate& {
        BuildableObjectTemplate& t = addTemplate(8702, "bot_ovm");
        t.typeCode = 55;
        t.size = {2, 1, 1};
        return t;
    }(), {20, 20, 20}, {2, 1, 1}));
    miners.push_back(other);
    LogCapture log;
    DroneMinerPollingData record;
    EXPECT_FALSE(droneMinerEntity_queryPollingData(other->id, &record));
    EXPECT_TRUE(droneLogged(log, "droneMinerEntity_queryPollingData: invalid drone miner"));
    EXPECT_FALSE(droneMinerEntity_queryPollingData(miner.id, nullptr));
    DroneInstruction instruction;
    int32_t ticks = 0;
    bool last = false;
    EXPECT_EQ(droneMiner_queryVisualStateForDrone(other->id, 0, &instruction, &ticks, &last), 0xFFFFFFFFu);
    EXPECT_TRUE(droneLogged(log, "droneMiner_queryVisualStateForDrone: invalid drone miner"));
    EXPECT_EQ(droneMiner_queryVisualStateForDrone(miner.id, 3, &instruction, &ticks, &last), 0xFFFFFFFFu);
    EXPECT_TRUE(droneLogged(log, "invalid droneIdx"));
    EXPECT_EQ(droneMiner_queryVisualStateForDrone(miner.id, 0, nullptr, &ticks, &last), 0xFFFFFFFFu);
    EXPECT_EQ(droneMiner_queryVisualStateForDrone(miner.id, 0, &instruction, &ticks, &last), 0u);
    // A drone whose instructions do not hold its step answers no state.
    miner.vec_drones[1].operationState = MiningDrone::MINING;
    EXPECT_EQ(droneMiner_queryVisualStateForDrone(miner.id, 1, &instruction, &ticks, &last), 0xFFFFFFFFu);
}

TEST_F(DroneMiners, VisualStateFollowsTheFlight) {
    DroneMinerEntity& miner = minerWithTarget(1000);
    MiningDrone& drone = miner.vec_drones[0];
    drone.vec_instructions = miner.vec_instructions;
    drone.instructionsUntilMiningDestIsReached = 2;
    drone.operationState = MiningDrone::FLYING_OUT;
    drone.ticksLeftForMovement = 25;
    DroneInstruction instruction;
    int32_t ticks = 0;
    bool last = false;
    EXPECT_EQ(drone.getVisualState(miner, instruction, ticks, last), 1u);
    // With 25 of the 30 ticks of a step left, 5 have passed, and the passed ticks are what is
    // reported.
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(instruction.command, 2);
    EXPECT_FALSE(last);
    drone.operationState = MiningDrone::FLYING_BACK;
    drone.ticksLeftForMovement = 30;
    // The last 30 ticks of the way back belong to the final instruction, the descent, so the last
    // flag is set.
    EXPECT_EQ(drone.getVisualState(miner, instruction, ticks, last), 3u);
    EXPECT_EQ(ticks, 30);
    EXPECT_EQ(instruction.command, 3);
    EXPECT_TRUE(last);
}

// The drone has begun a unit and the buffer holds 3 items, so the record catches a miner in the
// middle of its work. The output state is worked out by a separate call because the items were put
// in directly.
TEST_F(DroneMiners, SavegameRoundTripKeepsTheHash) {
    DroneMinerEntity& miner = minerWithTarget(1000);
    MiningDrone& drone = miningDrone(miner, 2000);
    drone.tickUpdate(miner);
    miner.itemBuffer.addItems(ore, 3, true);
    miner.setOutputLoaderStateBasedOnInventoryCounts();
    DroneMinerEntityData record;
    miner.fillSavegameRecord(record);
    auto restored = build<DroneMinerEntity>(*tmpl, DroneMinerEntity::TYPE_TAG, {8, 20, 8}, {1, 1, 1});
    restored->initFromSavegame(record);
    EXPECT_EQ(restored->calculateHash_entitySpecific(), miner.calculateHash_entitySpecific());
    EXPECT_EQ(restored->itemBuffer.itemCount, 3u);
    EXPECT_EQ(restored->loaderInterface.outputLoaderState, 1);
    EXPECT_EQ(restored->vec_navArray, miner.vec_navArray);
    EXPECT_EQ(restored->state, 1);

    // Spoils two parts of the record: one list is empty and the search area has the wrong size.
    // Each is logged once, and the miner falls back to state 0 with an area of full size, ready to
    // search anew.
    record.vec_lfb.clear();
    record.vec_navArray.resize(3);
    LogCapture log;
    auto broken = build<DroneMinerEntity>(*tmpl, DroneMinerEntity::TYPE_TAG, {8, 20, 8}, {1, 1, 1});
    broken->initFromSavegame(record);
    EXPECT_EQ(broken->loaderInterface.outputLoaderState, 0);
    EXPECT_EQ(broken->state, 0);
    EXPECT_EQ(broken->vec_navArray.size(), miner.vec_navArray.size());
    EXPECT_EQ(log.messages().size(), 2u);
}

// The file's widths let a drone name any index and any movement: the drone is told of by its
// place among the miner's drones, and a movement longer than its path is refused.
TEST_F(DroneMiners, ADroneSavedUnderAnotherIndexOrBeyondItsPathLoadsAtItsPlace) {
    DroneMinerEntity& miner = minerWithTarget(1000);
    miningDrone(miner, 2000).tickUpdate(miner);
    DroneMinerEntityData record;
    miner.fillSavegameRecord(record);
    ASSERT_GE(record.vec_miningDrones.size(), 2u);
    // 3000000000 is above 2147483647, the top of a signed 32-bit integer; converted to one
    // unchecked, it would turn negative.
    record.vec_miningDrones[1].droneIdx = 3000000000u;
    record.vec_miningDrones[1].ticksLeftForMovement = 3000000000u;
    LogCapture log;
    auto restored = build<DroneMinerEntity>(*tmpl, DroneMinerEntity::TYPE_TAG, {8, 20, 8}, {1, 1, 1});
    restored->initFromSavegame(record);
    ASSERT_EQ(restored->vec_drones.size(), record.vec_miningDrones.size());
    // The place in the list decides the index, and the refused movement becomes 0 instead of being
    // cut to the path's length.
    EXPECT_EQ(restored->vec_drones[1].droneIdx, 1);
    EXPECT_EQ(restored->vec_drones[1].ticksLeftForMovement, 0);
    ASSERT_EQ(log.messages().size(), 2u);
    EXPECT_NE(log.messages()[0].find("saved as drone 3000000000"), std::string::npos) << log.messages()[0];
    EXPECT_NE(log.messages()[1].find("ticksLeftForMovement"), std::string::npos) << log.messages()[1];
}

}  // namespace
