// The rail miner at the open end of a running depot's line, and the minecarts that haul its
// yield home.
#include <gtest/gtest.h>

#include "buildings/RenderInstanceBlock.h"
#include "tests/transport/MinecartTestSupport.h"
#include "transport/TransportPools.h"

namespace {

// Helpers to wait for the miner and to look at the terrain. The waiting ones stop at a limit
// without failing, so each caller has to assert the state it waited for.
class RailMiners : public MinecartWorld {
protected:
    // Ticks until the miner stands still (it reached its target), at most limit ticks.
    static void settleMiner(MinecartDepotEntity& depot, int limit = 100) {
        // The tick that finds the miner standing has already run, so what else it did, such as
        // passing an empty slab, is done on return. A miner that does not move in the first tick
        // counts as settled at once.
        for (int i = 0; i < limit; ++i) {
            const int32_t before = depot.railMiner_slotPosition;
            tickDepot(depot);
            if (depot.railMiner_slotPosition == before) {
                return;
            }
        }
    }
    // Tests the condition before each tick, so 0 comes back when it holds from the start. A result
    // equal to the limit does not tell whether the condition came true on the last tick or not at
    // all.
    template <typename Condition>
    static int ticksUntil(MinecartDepotEntity& depot, Condition condition, int limit = 5000) {
        int ticks = 0;
        while (!condition() && ticks < limit) {
            tickDepot(depot);
            ++ticks;
        }
        return ticks;
    }
    // Masking with 31 turns world coordinates into those inside the chunk, below zero as well: x
    // -1 becomes 31, the last column of the chunk to the west. The height is used unmasked.
    static uint8_t terrainAt(int32_t x, int32_t y, int32_t z) {
        return chunks_getTerrainArray(chunks_getChunkByWorldCoords(x, z))[chunks_getBlockIdx(
            static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y), static_cast<uint32_t>(z & 31))];
    }
};

// The miner passes empty slabs without drilling. Four slabs of 100 slots make up a piece of 400,
// so after the fourth it takes a track item from the input, lays the piece and starts again at
// slab 0 with its target 400 slots further on: 1200 + 100 - 400 - 2 = 898.
TEST_F(RailMiners, EmptySlabsAdvanceAndTheFourthLaysAPieceThatMovesTheTarget) {
    MinecartDepotEntity* depot = depotWithLine(2);
    depot->loader_tryAddItem(trackItem);
    switchOn(*depot);
    settleMiner(*depot);
    // Slab 0 of a line of 800: 800 + 100 - 400 - 2.
    EXPECT_EQ(depot->railMiner_slotPosition, 498);
    EXPECT_EQ(depot->railMiner_drillOffset, 1) << "the empty slab was passed without drilling";
    EXPECT_EQ(depot->railMiner_isDrilling, 0);
    ticksUntil(*depot, [&] { return depot->depotTrackSegment->pieces.size() == 3; }, 200);
    ASSERT_EQ(depot->depotTrackSegment->pieces.size(), 3u);
    EXPECT_EQ(depot->depotTrackSegment->slotLength, 3 * PIECE);
    EXPECT_EQ(depot->inventory_depot_input.totalItemCount, 0);
    EXPECT_EQ(depot->railMiner_drillOffset, 0);
    EXPECT_EQ(depot->railMiner_state, RailMinerState::SCAN);
    for (const ReservedArea* area : depot->reservedAreas) {
        EXPECT_EQ(area, nullptr);
    }
    EXPECT_EQ(buildingManager->map_reservedAreas.size(), 0u);
    MinecartTracksEntity* laid = depot->depotTrackSegment->pieces.back();
    EXPECT_EQ(laid->rows[1].tracks, depot->depotTrackSegment->pieces[1]);
    EXPECT_EQ(laid->aabb.x, DEPOT_AT.x - 12);
    // One tick in the SCAN state comes first, because settleMiner would take a tick without
    // movement for the arrival.
    tickDepot(*depot);
    settleMiner(*depot);
    EXPECT_EQ(depot->railMiner_slotPosition, 498 + PIECE) << "the new piece moved the target by its length";

    // Without track items the miner waits at the end of slab 3 and says so.
    ticksUntil(*depot, [&] { return depot->missingTracks == 1; }, 200);
    ASSERT_EQ(poll(*depot).missingTracks, 1);
    tickDepot(*depot, 5);
    EXPECT_EQ(depot->missingTracks, 1);
    depot->loader_tryAddItem(trackItem);
    tickDepot(*depot);
    EXPECT_EQ(depot->missingTracks, 0);
    EXPECT_EQ(depot->depotTrackSegment->pieces.size(), 4u);
}

TEST_F(RailMiners, AFlagOneBlockBlocksTheSlabAndTheRescanFindsItsOwnArea) {
    MinecartDepotEntity* depot = depotWithLine(2);
    fillSlab(1, 0, HARD_ROCK_BYTE);
    switchOn(*depot);
    settleMiner(*depot);
    EXPECT_EQ(depot->railMiner_state, RailMinerState::BLOCKED_FLAG_1);
    EXPECT_EQ(poll(*depot).railMinerState, RailMinerState::BLOCKED_FLAG_1);
    // The block holds for 600 ticks before the miner scans again. The rock is still there, but the
    // second scan meets the area reserved by the first and ends in BLOCKED_BY_OBJECT, with the
    // wait set to 600 once more.
    tickDepot(*depot, 599);
    EXPECT_EQ(depot->railMiner_state, RailMinerState::BLOCKED_FLAG_1);
    tickDepot(*depot, 2);
    EXPECT_EQ(depot->railMiner_state, RailMinerState::BLOCKED_BY_OBJECT);
    EXPECT_EQ(depot->railMiner_waitTimer, 600);
    // Two pieces end 8 blocks west of the depot, so x - 9 is the first column ahead of the line.
    EXPECT_EQ(terrainAt(DEPOT_AT.x - 9, Y, DEPOT_AT.z), HARD_ROCK_BYTE);
}

// Runs the same slab without power and with full power. Without it the miner still reaches its
// place and counts the 16 target blocks of the 4 by 4 slab, but gains nothing and the stone stays;
// with it each block gives one ore and its terrain becomes 0.
TEST_F(RailMiners, DrillingMinesTheSlabOnlyWithPower) {
    struct Case {
        fpm satisfaction;
        bool mines;
    };
    for (const Case c : {Case{0, false}, Case{QZ_FPM_BASE, true}}) {
        SCOPED_TRACE(c.satisfaction);
        MinecartDepotEntity* depot = depotWithLine(2);
        fillSlab(1, 0, STONE_BYTE);
        switchOn(*depot);
        setPower(*depot, c.satisfaction);
        // No minecart leaves while the test watches the miner's set.
        depot->minecarts_timerForNextPossibleSpawn = 100000;
        settleMiner(*depot);
        ASSERT_EQ(depot->railMiner_state, RailMinerState::DRILLING);
        EXPECT_EQ(depot->railMiner_targetBlockCount, 16);
        tickDepot(*depot, 100);
        EXPECT_EQ(depot->railMiner_isDrilling, 0) << "done, or without power never";
        EXPECT_EQ(depot->railMiner_inventoryItemSet_count, c.mines ? 16 : 0);
        // This is the corner opposite the slab's first block, 3 up and 3 along, so a slab mined
        // only in part is more likely to be noticed.
        EXPECT_EQ(terrainAt(DEPOT_AT.x - 9, Y + 3, DEPOT_AT.z + 3), c.mines ? 0 : STONE_BYTE);
        if (c.mines) {
            EXPECT_EQ(depot->railMiner_inventoryItemSet.count, 1);
            EXPECT_EQ(depot->railMiner_inventoryItemSet.templates[0], ore);
            EXPECT_GE(depot->railMiner_drillOffset, 1);
        }
        minecartDepotEntity_processTransitionEvent(depot->id);
        depot->minecarts_timerForNextPossibleSpawn = 0;
        tickDepot(*depot, 3000);
        ASSERT_EQ(depot->transitionInProgress, 0);
        depot->inventory_railMiner.slots[0] = {};
        depot->inventory_railMiner.totalItemCount = 0;
        // Both pieces are looked up before the demolition, since the way to them leads through the
        // depot, which is gone afterwards.
        MinecartTracksEntity* first = depot->connectedMinecartTracks;
        MinecartTracksEntity* second = first->rows[0].tracks;
        ASSERT_TRUE(buildingManager->demolishBuildable(depot, nullptr, &player->inventory, false));
        ASSERT_TRUE(buildingManager->demolishBuildable(second, nullptr, &player->inventory, false));
        ASSERT_TRUE(buildingManager->demolishBuildable(first, nullptr, &player->inventory, false));
    }
}

TEST_F(RailMiners, AFullMinerPausesDrillingFor600Ticks) {
    MinecartDepotEntity* depot = depotWithLine(2);
    fillSlab(1, 0, STONE_BYTE);
    switchOn(*depot);
    depot->minecarts_timerForNextPossibleSpawn = 100000;
    settleMiner(*depot);
    ASSERT_EQ(depot->railMiner_state, RailMinerState::DRILLING);
    // 160 is a load at which the miner counts as full. The set and its count are both written,
    // since the count is a field of its own that adding to the set does not touch.
    ItemSets::addItem(depot->railMiner_inventoryItemSet, ore, 160);
    depot->railMiner_inventoryItemSet_count = 160;
    tickDepot(*depot, 2);
    EXPECT_EQ(depot->railMiner_internalInventoryFull, 1);
    EXPECT_EQ(poll(*depot).railMinerInternalInventoryFull, 1);
    EXPECT_EQ(depot->railMiner_miningInventoryFullWaitTickTimer, 600);
    tickDepot(*depot);
    EXPECT_EQ(depot->railMiner_isDrilling, 0);
    tickDepot(*depot, 598);
    EXPECT_EQ(depot->railMiner_inventoryItemSet_count, 160);
    EXPECT_EQ(terrainAt(DEPOT_AT.x - 9, Y, DEPOT_AT.z), STONE_BYTE);
    // A minecart takes 100: the miner goes on.
    depot->minecarts_timerForNextPossibleSpawn = 0;
    tickDepot(*depot, 3);
    EXPECT_EQ(depot->railMiner_internalInventoryFull, 0);
    EXPECT_EQ(depot->vec_minecartsToDepot.size(), 1u);
    tickDepot(*depot, 5);
    // The minecart took 100 of the 160, so a count above 60 means that new ore was mined.
    EXPECT_GT(depot->railMiner_inventoryItemSet_count, 60);
}

using MinecartHaulage = RailMiners;

// The 250 ore leave as loads of 100, 100 and 50. Departures are 301 ticks apart, the 300 of the
// timer and the tick of the departure itself, so the third comes 602 after the first. A departure
// is noticed as a queue longer than in the tick before; an arrival in that same tick would hide
// it.
TEST_F(MinecartHaulage, LoadsOf100LeaveEvery300TicksAndArriveInTheOutput) {
    MinecartDepotEntity* depot = depotWithLine(2);
    ItemSets::addItem(depot->railMiner_inventoryItemSet, ore, 250);
    depot->railMiner_inventoryItemSet_count = 250;
    LogCapture log;
    switchOn(*depot);
    std::vector<std::pair<int, int32_t>> departures;
    size_t queued = 0;
    for (int t = 0; t < 1500; ++t) {
        tickDepot(*depot);
        if (depot->vec_minecartsToDepot.size() > queued) {
            departures.emplace_back(t, depot->vec_minecartsToDepot.back()->itemCount);
            if (departures.size() == 1) {
                // One minecart on a line of 800: 750 free slots before it, its gap -49.
                EXPECT_EQ(depot->minecartsToDepot_emptySlotsInFront, 2 * PIECE - 50);
                EXPECT_EQ(depot->vec_minecartsToDepot.back()->emptySlotsAfterMinecart, -49);
            }
        }
        queued = depot->vec_minecartsToDepot.size();
    }
    ASSERT_EQ(departures.size(), 3u);
    EXPECT_EQ(departures[0].second, 100);
    EXPECT_EQ(departures[1], std::make_pair(departures[0].first + 301, 100));
    EXPECT_EQ(departures[2], std::make_pair(departures[0].first + 602, 50));
    EXPECT_EQ(depot->inventory_output.countItemsOfTemplate(ore), 250u);
    EXPECT_EQ(depot->inventory_output_total.countItemsOfTemplate(ore), 250u);
    EXPECT_EQ(depot->loaderInterface.outputLoaderState, 1);
    EXPECT_EQ(depot->railMiner_inventoryItemSet_count, 0);
    EXPECT_TRUE(depot->vec_minecartsToDepot.empty());
    EXPECT_FALSE(loggedLine(log, "_validateMinecartIntegrity"));
    // Every empty minecart got back to the miner and left.
    tickDepot(*depot, 400);
    EXPECT_TRUE(depot->vec_waitlistBeforeMovingBack.empty());
    EXPECT_TRUE(depot->vec_minecartsToMiner.empty());
}

// The test calls updateMinecarts directly instead of ticking the whole depot, so it can count the
// minecarts' own steps. The hand-made numbers have to fill the line exactly: 10 slots in front, 50
// for the minecart and a gap of 740 behind it make 800.
TEST_F(MinecartHaulage, AQueueMovesByItsBudgetAndAnUnloadedMinecartWaits300Ticks) {
    MinecartDepotEntity* depot = depotWithLine(2);
    switchOn(*depot);
    depot->minecarts_timerForNextPossibleSpawn = 100000;
    Minecart* minecart = transportPools->minecartDepotNodes.acquire();
    *minecart = Minecart{};
    minecart->itemTemplate = ore;
    minecart->itemCount = 40;
    minecart->emptySlotsAfterMinecart = 2 * PIECE - 10 - Minecart::SLOTS;
    depot->vec_minecartsToDepot.push_back(minecart);
    depot->minecartsToDepot_emptySlotsInFront = 10;
    depot->inventory_output_total._addItemAtAnyPosition(ore, 40);
    depot->updateMinecarts();
    // The queue moves 30 slots in one update: 10 - 30 = -20. A front below zero is a valid state
    // and not yet the arrival.
    EXPECT_EQ(depot->minecartsToDepot_emptySlotsInFront, -20);
    EXPECT_TRUE(depot->depotTrackSegment->validateMinecartIntegrity());
    depot->updateMinecarts();
    EXPECT_TRUE(depot->vec_minecartsToDepot.empty()) << "arrived in the second tick";
    EXPECT_EQ(depot->inventory_output.countItemsOfTemplate(ore), 40u);
    ASSERT_EQ(depot->vec_waitlistBeforeMovingBack.size(), 1u);
    // The arrival's tick counts: 299 more in all.
    for (int i = 0; i < 298; ++i) {
        depot->updateMinecarts();
    }
    EXPECT_EQ(depot->vec_waitlistBeforeMovingBack.size(), 1u);
    depot->updateMinecarts();
    ASSERT_EQ(depot->vec_minecartsToMiner.size(), 1u);
    // The minecart starts back from the depot end, so all of the line but its own 50 slots lies
    // before it: 800 - 50 = 750. The piece laid below raises that to 1150.
    EXPECT_EQ(depot->minecartsToMiner_emptySlotsInFront, 2 * PIECE - 50);
    EXPECT_EQ(depot->vec_minecartsToMiner[0]->itemCount, 0);
    EXPECT_TRUE(depot->depotTrackSegment->validateMinecartIntegrity());

    // A piece at the open end lengthens both queues by its slots.
    placePiece(2);
    EXPECT_EQ(depot->depotTrackSegment->slotLength, 3 * PIECE);
    EXPECT_EQ(depot->minecartsToMiner_emptySlotsInFront, 3 * PIECE - 50);
    EXPECT_TRUE(depot->depotTrackSegment->validateMinecartIntegrity());
    for (int i = 0; i < 200 && !depot->vec_minecartsToMiner.empty(); ++i) {
        depot->updateMinecarts();
    }
    EXPECT_TRUE(depot->vec_minecartsToMiner.empty()) << "back at the miner, the minecart leaves";
}

// Five slabs are filled: four along the next piece and the first one beyond it. The miner has to
// lay the third piece to reach the fifth slab, and the depot is switched off while its yield may
// still be under way. All of it must come home, 5 x 16 = 80, and nothing may stay reserved, locked
// or queued.
TEST_F(MinecartHaulage, ALongRunKeepsTheQueuesWholeAndTheShutdownBringsAllBack) {
    MinecartDepotEntity* depot = depotWithLine(2);
    for (int32_t k = 0; k < 4; ++k) {
        fillSlab(1, k, STONE_BYTE);
    }
    fillSlab(2, 0, STONE_BYTE);
    for (int i = 0; i < 2; ++i) {
        depot->loader_tryAddItem(trackItem);
    }
    LogCapture log;
    switchOn(*depot);
    int ticks = 0;
    for (; ticks < 3000 && depot->depotTrackSegment->pieces.size() < 3; ++ticks) {
        tickDepot(*depot);
    }
    ASSERT_EQ(depot->depotTrackSegment->pieces.size(), 3u);
    tickDepot(*depot, 300);
    minecartDepotEntity_processTransitionEvent(depot->id);
    EXPECT_EQ(poll(*depot).displayState, 1);
    ticksUntil(*depot, [&] { return depot->transitionInProgress == 0; }, 5000);
    EXPECT_EQ(depot->transitionInProgress, 0);
    EXPECT_EQ(depot->inventory_output.countItemsOfTemplate(ore), 80u) << "five slabs of 16 stone";
    EXPECT_EQ(depot->railMiner_slotPosition, 0);
    EXPECT_EQ(depot->railMiner_itemTemplate, nullptr);
    EXPECT_EQ(depot->inventory_railMiner.slots[0].isLocked, 0);
    EXPECT_TRUE(depot->vec_minecartsToDepot.empty() && depot->vec_minecartsToMiner.empty() &&
                depot->vec_waitlistBeforeMovingBack.empty());
    EXPECT_EQ(buildingManager->map_reservedAreas.size(), 0u);
    for (const CapturedLogLine& line : log.lines) {
        EXPECT_NE(line.level, 2) << line.message;
    }
}

// Loaded minecarts are drawn from the depot end on their lane, empty ones from the miner end
// on theirs, each once a tick; a piece laid at the open end moves the empty ones' walk to it.
TEST_F(MinecartHaulage, MinecartsAreDrawnOnTheirLanesAlongTheLineAsItGrows) {
    MinecartDepotEntity* depot = depotWithLine(2);
    switchOn(*depot);
    depot->minecarts_timerForNextPossibleSpawn = 100000;
    // Builds a minecart from a load and a gap; a null load makes an empty one with item count 0.
    // The gaps passed below fill the line again: 100 + 50 + 650 and 500 + 50 + 250 are both 800.
    const auto minecartWithGap = [&](ItemTemplate* load, int32_t gap) {
        Minecart* minecart = transportPools->minecartDepotNodes.acquire();
        *minecart = Minecart{};
        minecart->itemTemplate = load;
        minecart->itemCount = load != nullptr ? 10 : 0;
        minecart->emptySlotsAfterMinecart = gap;
        return minecart;
    };
    depot->vec_minecartsToDepot.push_back(minecartWithGap(ore, 2 * PIECE - 100 - Minecart::SLOTS));
    depot->minecartsToDepot_emptySlotsInFront = 100;
    depot->vec_minecartsToMiner.push_back(minecartWithGap(nullptr, 2 * PIECE - 500 - Minecart::SLOTS));
    depot->minecartsToMiner_emptySlotsInFront = 500;
    ASSERT_TRUE(depot->depotTrackSegment->validateMinecartIntegrity());
    std::vector<RenderInstanceBlockList> kinds(ore->renderIdx + 1);
    RenderInstanceBlockList shared;
    // Piece 0 (the depot's) spans x 4 to 8 at z 4; facing 0, a minecart turns by 90 degrees.
    const Matrix4x4 turned = Matrix4x4::TRS({}, eulerDegreesToQuaternion(0.0f, 90.0f, 0.0f), {1.0f, 1.0f, 1.0f});
    const auto expectDrawn = [&](const RenderInstanceBlockList& list, float x, float z, const char* what) {
        SCOPED_TRACE(what);
        // Guards the access to the first block; inside a lambda the ASSERT leaves only the lambda,
        // and the test goes on. The floats below are compared exactly, so regrouping the sums in
        // loadedX or emptyX can break the match.
        ASSERT_EQ(list.instanceCount(), 1u);
        const float* m = list.blocks[0]->instances[0];
        EXPECT_EQ(m[12], x);
        EXPECT_EQ(m[13], static_cast<float>(Y));
        EXPECT_EQ(m[14], z);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(m[i], turned.m[i]) << i;
        }
    };
    const auto draw = [&](uint64_t tick) {
        kinds[ore->renderIdx].reset();
        shared.reset();
        depot->depotTrackSegment->updateRenderData(tick, kinds, shared);
    };
    // Loaded: 100 + 49 slots into piece 0 from the depot end; empty: 500 + 49 from the miner
    // end, 149 into piece 0 from its far side.
    const float loadedX = 4.0f + ((1.0f - 149.0f / 400.0f) * 4.0f + 2.0f);
    const float emptyX = 4.0f + (149.0f / 400.0f * 4.0f + 2.0f);
    draw(1);
    expectDrawn(kinds[ore->renderIdx], loadedX, 4.0f + 1.32f, "loaded");
    expectDrawn(shared, emptyX, 4.0f + 2.68f, "empty");
    // The same tick again, and without a reset: a second drawing would make the count 2.
    depot->depotTrackSegment->updateRenderData(1, kinds, shared);
    EXPECT_EQ(shared.instanceCount(), 1u) << "drawn once a tick";

    // The new piece lengthens the empty ones' front by its slots: they stay where they were,
    // counted from the new end.
    placePiece(2);
    ASSERT_EQ(depot->minecartsToMiner_emptySlotsInFront, 500 + PIECE);
    // Counted from the new end the empty minecart is at 900 + 49 = 949. Pieces 2 and 1 take 800 of
    // that, which leaves 149 into piece 0 as before, hence the same emptyX. The tick number has to
    // be a new one, or the lists just reset would stay empty.
    draw(2);
    expectDrawn(kinds[ore->renderIdx], loadedX, 4.0f + 1.32f, "loaded, line grown");
    expectDrawn(shared, emptyX, 4.0f + 2.68f, "empty, line grown");
    for (RenderInstanceBlockList& list : kinds) {
        list.releaseBlocks();
    }
    shared.releaseBlocks();
}

}  // namespace
