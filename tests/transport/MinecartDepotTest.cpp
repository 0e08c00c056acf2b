// The depot's switch, loaders and demolition, and the track pieces' links and segment,
// through the exports where the host has them.
#include <gtest/gtest.h>

#include "tests/transport/MinecartTestSupport.h"

namespace {

using MinecartDepots = MinecartWorld;

// Each case builds its own depot and pieces, presses the switch once and takes everything down
// again. Only with the miner in the slot, its flag set and two pieces laid does the switch take:
// state, transition and slot lock go to 1 together. In the other cases all three stay 0.
TEST_F(MinecartDepots, SwitchingOnNeedsAFlaggedMinerAndALongEnoughLine) {
    struct Case {
        const char* name;
        int32_t pieces;
        bool minerInSlot;
        bool flagged;
        bool switches;
    };
    const Case cases[] = {
        {"empty slot", 2, false, true, false},
        {"no tracks", 0, true, true, false},
        {"line shorter than the miner", 1, true, true, false},
        {"item without the rail-miner flag", 2, true, false, false},
        {"ready", 2, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MinecartDepotEntity* depot = placeDepot();
        ASSERT_NE(depot, nullptr);
        std::vector<MinecartTracksEntity*> pieces;
        for (int32_t n = 0; n < c.pieces; ++n) {
            pieces.push_back(placePiece(n));
        }
        if (c.minerInSlot) {
            depot->inventory_railMiner.slots[0].itemTemplate = miner;
            depot->inventory_railMiner.slots[0].itemCount = 1;
            depot->inventory_railMiner.totalItemCount = 1;
        }
        // The flags belong to the item template that the cases share, so they are set on every
        // pass and put back to RAIL_MINER after the loop.
        miner->flags = c.flagged ? ItemFlag::RAIL_MINER : 0;
        minecartDepotEntity_processTransitionEvent(depot->id);
        EXPECT_EQ(depot->currentState, c.switches ? 1 : 0);
        EXPECT_EQ(depot->transitionInProgress, c.switches ? 1 : 0);
        EXPECT_EQ(depot->inventory_railMiner.slots[0].isLocked, c.switches ? 1 : 0);
        if (c.switches) {
            // A depot that did switch has to come to rest before it can be demolished. The
            // start-up takes one tick to set its timer and TRANSITION_TICKS to run it down; the
            // second switch then starts the shutdown.
            tickDepot(*depot, 1 + MinecartDepotEntity::TRANSITION_TICKS);
            minecartDepotEntity_processTransitionEvent(depot->id);
            tickDepot(*depot, 2000);
        }
        EXPECT_EQ(depot->currentState, 0);
        EXPECT_EQ(depot->transitionInProgress, 0);
        EXPECT_EQ(depot->inventory_railMiner.slots[0].isLocked, 0);
        // The slot is emptied by hand, total included, so that demolishing the depot does not hand
        // a rail miner to the player's inventory.
        depot->inventory_railMiner.slots[0] = {};
        depot->inventory_railMiner.totalItemCount = 0;
        for (BuildableEntity* entity : {static_cast<BuildableEntity*>(depot)}) {
            ASSERT_TRUE(buildingManager->demolishBuildable(entity, nullptr, &player->inventory, false));
        }
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
            ASSERT_TRUE(buildingManager->demolishBuildable(*it, nullptr, &player->inventory, false));
        }
    }
    miner->flags = ItemFlag::RAIL_MINER;
}

// Follows the start-up tick by tick. The first tick sets the timer to 360, 359 more bring it to 1,
// and one further tick ends the transition: 361 ticks in all. The counts only fit because the
// second switch in between neither restarts the timer nor turns the depot off.
TEST_F(MinecartDepots, StartUpIsPolledWithItsTimerAndIgnoresASecondSwitch) {
    MinecartDepotEntity* depot = depotWithLine(2);
    minecartDepotEntity_processTransitionEvent(depot->id);
    {
        LogCapture log;
        EXPECT_EQ(poll(*depot).displayState, 2);
        EXPECT_TRUE(loggedLine(log, "warning01"));
    }
    tickDepot(*depot);
    MinecartDepotPollingData record = poll(*depot);
    EXPECT_EQ(record.displayState, 2);
    EXPECT_EQ(record.transitionTickTimer, 360);
    EXPECT_EQ(record.segmentSlotLength, 2 * PIECE);
    EXPECT_EQ(record.railMinerItemIdx, miner->runningIdx);
    EXPECT_EQ(record.railMinerIsLocked, 1);
    // Switching again within the start-up changes nothing.
    minecartDepotEntity_processTransitionEvent(depot->id);
    EXPECT_EQ(depot->currentState, 1);
    tickDepot(*depot, 359);
    EXPECT_EQ(poll(*depot).transitionTickTimer, 1);
    EXPECT_EQ(depot->transitionInProgress, 1);
    tickDepot(*depot);
    record = poll(*depot);
    EXPECT_EQ(record.displayState, 1);
    EXPECT_EQ(record.transitionInProgress, 0);
    EXPECT_EQ(depot->railMiner_slotPosition, PIECE);
    float position[3] = {};
    float rotation[4] = {};
    EXPECT_TRUE(minecartDepotEntity_getRailMinerPositionData(depot->id, position, rotation));
    // 400 slots from the depot: the far end of the first piece, 4 blocks west of it.
    EXPECT_FLOAT_EQ(position[0], static_cast<float>(DEPOT_AT.x - 4));
    // 2 blocks in is the middle between the minecart lanes, which are drawn at 1.32 and 2.68.
    EXPECT_FLOAT_EQ(position[2], static_cast<float>(DEPOT_AT.z + 2));
}

// The outputs are filled with marker values first, 7 for the position and 99 for the state, so the
// test sees that a refused call also writes nothing. This matters most for the call with a valid
// position and a null rotation, which must not store half of its result.
TEST_F(MinecartDepots, ExportsAnswerFalseForUnknownDepotsAndNullOutputs) {
    MinecartDepotEntity* depot = depotWithLine(2);
    float position[3] = {7.0f, 7.0f, 7.0f};
    float rotation[4] = {};
    MinecartDepotPollingData record;
    record.currentState = 99;
    EXPECT_FALSE(minecartDepotEntity_queryPollingData(depot->id + 1, &record));
    EXPECT_EQ(record.currentState, 99);
    EXPECT_FALSE(minecartDepotEntity_queryPollingData(depot->id, nullptr));
    // Off: no miner on the line.
    EXPECT_FALSE(minecartDepotEntity_getRailMinerPositionData(depot->id, position, rotation));
    switchOn(*depot);
    EXPECT_FALSE(minecartDepotEntity_getRailMinerPositionData(depot->id, nullptr, rotation));
    EXPECT_FALSE(minecartDepotEntity_getRailMinerPositionData(depot->id, position, nullptr));
    EXPECT_FALSE(minecartDepotEntity_getRailMinerPositionData(depot->id + 1, position, rotation));
    EXPECT_FLOAT_EQ(position[0], 7.0f);
    minecartDepotEntity_processTransitionEvent(depot->id + 1);
    EXPECT_EQ(minecartTracks_getWorldHighlighterType(depot->id), 0);
}

TEST_F(MinecartDepots, LoadersFillTheInputBelowThreeAndDrainTheOutputWithItsTotal) {
    MinecartDepotEntity* depot = placeDepot();
    // The loader state is read before each item: it is 1 with 0, 1 and 2 items inside and drops to
    // 0 once the third is in.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(depot->loaderInterface.inputLoaderState, 1);
        EXPECT_TRUE(depot->loader_tryAddItem(trackItem));
    }
    EXPECT_EQ(depot->loaderInterface.inputLoaderState, 0);
    EXPECT_FALSE(depot->loader_tryAddItem(ore)) << "the input slot takes only track items";

    // The ore goes straight into the inventory, past the loader, so the update callback is called
    // by hand with the inventory's and the depot's ids. The total and the output loader state are
    // checked only after it.
    depot->inventory_output._addItemAtAnyPosition(ore, 5);
    depot->inventory_output.markModified();
    MinecartDepotEntity::cb_inventoryUpdate(depot->inventory_output.entityId, depot->id);
    EXPECT_EQ(depot->inventory_output_total.totalItemCount, 5);
    EXPECT_EQ(depot->loaderInterface.outputLoaderState, 1);
    EXPECT_EQ(depot->loader_getRemovableItem(), ore);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(depot->loader_canRemoveItem(ore));
        depot->loader_removeItem(ore);
    }
    EXPECT_EQ(depot->inventory_output.totalItemCount, 0);
    EXPECT_EQ(depot->inventory_output_total.totalItemCount, 0);
    EXPECT_EQ(depot->loaderInterface.outputLoaderState, 0);
    EXPECT_EQ(depot->loader_getRemovableItem(), nullptr);
}

// A running depot refuses demolition for itself and for the track piece linked to it, each with
// message 2001; once the second switch has begun the shutdown the answer is 2002. The message list
// holds the attempts in order, so a refused attempt added here changes it.
TEST_F(MinecartDepots, DemolitionIsRefusedWhileOnOrStopping) {
    MinecartDepotEntity* depot = depotWithLine(2);
    MinecartTracksEntity* first = depot->connectedMinecartTracks;
    switchOn(*depot);
    EXPECT_FALSE(buildingManager->demolishBuildable(depot, player, nullptr, true));
    EXPECT_FALSE(buildingManager->demolishBuildable(first, player, nullptr, true));
    minecartDepotEntity_processTransitionEvent(depot->id);
    EXPECT_FALSE(buildingManager->demolishBuildable(depot, player, nullptr, true));
    EXPECT_EQ(minecartMessages(), (std::vector<int32_t>{2001, 2001, 2002}));
    tickDepot(*depot, 2000);
    ASSERT_EQ(depot->transitionInProgress, 0);
    const uint64_t depotId = depot->id;
    EXPECT_TRUE(buildingManager->demolishBuildable(depot, player, nullptr, true));
    EXPECT_EQ(buildingManager->getEntityById(depotId), nullptr);
    EXPECT_EQ(first->rows[1].connectionType, MinecartConnection::NONE);
    EXPECT_EQ(first->segment, nullptr);
    EXPECT_EQ(player->inventory.countItemsOfTemplate(miner), 1u) << "the rail miner comes back with the depot";
}

using MinecartTracks = MinecartWorld;

TEST_F(MinecartTracks, APieceFacingTheDepotMakesAOnePieceSegment) {
    MinecartDepotEntity* depot = placeDepot();
    // Drops the events of placing the depot, so that the loop below sees only those that come with
    // the piece.
    takeEvents();
    eastChunk->isVisible = 1;
    MinecartTracksEntity* piece = placePiece(0);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->rows[1].connectionType, MinecartConnection::DEPOT);
    EXPECT_EQ(piece->rows[1].depot, depot);
    EXPECT_EQ(depot->connectedMinecartTracks, piece);
    ASSERT_NE(depot->depotTrackSegment, nullptr);
    EXPECT_EQ(depot->depotTrackSegment->pieces, (std::vector<MinecartTracksEntity*>{piece}));
    EXPECT_EQ(depot->depotTrackSegment->slotLength, PIECE);
    EXPECT_EQ(eastChunk->map_minecartTracks.count(depot->depotTrackSegment->id), 1u);
    bool sentRow1Only = false;
    for (const PollingEvent& event : takeEvents()) {
        if (event.kind == PollingEventKind::GAME_OBJECT_UPDATE &&
            event.get<uint64_t>(8) == GameObjectUpdate::TRACK_CONNECTION && event.get<uint64_t>(16) == piece->id) {
            // State 3 means that row 1 alone is linked: row 1 has the depot and row 0 is the open
            // end. The flag is overwritten by each matching event, so the last one for this piece
            // decides.
            sentRow1Only = event.get<uint64_t>(24) == 3;
        }
    }
    EXPECT_TRUE(sentRow1Only);

    // A piece placed at the depot's open end joins; the second reaches the west chunk.
    MinecartTracksEntity* second = placePiece(1);
    MinecartTracksEntity* third = placePiece(2);
    EXPECT_EQ(piece->connectionState(), 1);
    EXPECT_EQ(third->connectionState(), 3);
    EXPECT_EQ(depot->depotTrackSegment->pieces, (std::vector<MinecartTracksEntity*>{piece, second, third}));
    EXPECT_EQ(depot->depotTrackSegment->slotLength, 3 * PIECE);
    // The three pieces start at x 4, 0 and -4. The chunk border lies at x 0, so the third piece is
    // the one that brings the west chunk into the set.
    EXPECT_EQ(depot->depotTrackSegment->chunkIds, (std::set<uint64_t>{eastChunk->id, westChunk->id}));
}

TEST_F(MinecartTracks, RowZeroNeverMeetsRowZero) {
    // Two pieces turned to face each other with their row 0 ends.
    MinecartTracksEntity* west = place<MinecartTracksEntity>(*trackTemplate, {0, Y, 20}, 2);
    MinecartTracksEntity* east = place<MinecartTracksEntity>(*trackTemplate, {4, Y, 21}, 0);
    ASSERT_NE(west, nullptr);
    ASSERT_NE(east, nullptr);
    // Checks the set-up itself: the outer block of one row 0 is the own block of the other, so the
    // two ends do touch. Without this the zero states below would prove nothing.
    EXPECT_EQ(west->rows[0].outerBlock, east->rows[0].ownBlock);
    EXPECT_EQ(west->connectionState(), 0);
    EXPECT_EQ(east->connectionState(), 0);
    // Both rows face a piece they cannot link: the highlighter shows row 0 only.
    EXPECT_EQ(minecartTracks_getWorldHighlighterType(east->id), 1);
    EXPECT_EQ(minecartTracks_getWorldHighlighterType(0x31ull << 56 | 12345), 0);
}

// The middle piece is laid first and both neighbours join it, which gives it state 1, both rows
// linked. Disconnecting a row clears the partner's side as well, so outer and inner fall to 0. The
// highlighter then answers 3 for middle, and 1 for inner, whose row 0 faces middle while nothing
// stands at its row 1.
TEST_F(MinecartTracks, HighlighterAnswersThreeWhenBothRowsFaceUnlinkedPieces) {
    MinecartTracksEntity* middle = placePiece(1);
    MinecartTracksEntity* outer = placePiece(2);
    MinecartTracksEntity* inner = placePiece(0);
    ASSERT_EQ(middle->connectionState(), 1);
    // Unlinked by hand, as a row left without its partner is.
    middle->disconnectRow(0);
    middle->disconnectRow(1);
    EXPECT_EQ(outer->connectionState(), 0);
    EXPECT_EQ(inner->connectionState(), 0);
    EXPECT_EQ(minecartTracks_getWorldHighlighterType(middle->id), 3);
    EXPECT_EQ(minecartTracks_getWorldHighlighterType(inner->id), 1);
}

TEST_F(MinecartTracks, RemovingAMiddlePieceCutsTheSegment) {
    MinecartDepotEntity* depot = placeDepot();
    std::vector<MinecartTracksEntity*> pieces;
    for (int32_t n = 0; n < 4; ++n) {
        pieces.push_back(placePiece(n));
    }
    ASSERT_EQ(depot->depotTrackSegment->pieces.size(), 4u);
    // Taking out piece 1 leaves the depot with piece 0 alone: 400 slots, x 4 to 8, all in the east
    // chunk. A segment is listed under its id in the chunks it touches, so it has to vanish from
    // the west chunk's map.
    ASSERT_TRUE(buildingManager->demolishBuildable(pieces[1], nullptr, &player->inventory, false));
    EXPECT_EQ(depot->depotTrackSegment->pieces, (std::vector<MinecartTracksEntity*>{pieces[0]}));
    EXPECT_EQ(depot->depotTrackSegment->slotLength, PIECE);
    EXPECT_EQ(depot->depotTrackSegment->chunkIds, (std::set<uint64_t>{eastChunk->id}));
    EXPECT_EQ(westChunk->map_minecartTracks.size(), 0u);
    // Beyond the cut the pieces stay linked to each other but belong to no segment.
    EXPECT_EQ(pieces[2]->segment, nullptr);
    EXPECT_EQ(pieces[3]->segment, nullptr);
    EXPECT_EQ(pieces[2]->rows[0].tracks, pieces[3]);
    EXPECT_EQ(pieces[2]->rows[1].connectionType, MinecartConnection::NONE);
    EXPECT_EQ(pieces[0]->rows[0].connectionType, MinecartConnection::NONE);

    // The depot's own piece takes the segment with it.
    const uint64_t segmentId = depot->depotTrackSegment->id;
    ASSERT_TRUE(buildingManager->demolishBuildable(pieces[0], nullptr, &player->inventory, false));
    EXPECT_EQ(depot->depotTrackSegment, nullptr);
    EXPECT_EQ(depot->connectedMinecartTracks, nullptr);
    EXPECT_EQ(eastChunk->map_minecartTracks.count(segmentId), 0u);
    // A piece placed again at the depot builds the line anew from what still links.
    MinecartTracksEntity* again = placePiece(0);
    EXPECT_EQ(depot->depotTrackSegment->pieces, (std::vector<MinecartTracksEntity*>{again}));
}

}  // namespace
