// Segments: side-loading windows, merge eligibility, merging over the ticks into segments of
// at most 100 pieces, loops, the merge queue's refusals and the iteration order.
#include <gtest/gtest.h>

#include "belts/ConveyorSegmentGraph.h"
#include "belts/LoaderEntity.h"
#include "tests/belts/BeltTestSupport.h"

using ConnectionType = SegmentConnection::ConnectionType;

// Belts are made in two ways: segmentOfPieces joins bare pieces at once, for calls on a known
// layout, while line places conveyors in the world and leaves their merging to mergeAll.
class ConveyorSegmentTest : public BeltWorld {
protected:
    // A registered segment of pieces of 90 slots, head first, joined by hand.
    ConveyorSegment* segmentOfPieces(int32_t count, int32_t speed = 10) {
        // Grows at the back: the first segment holds the output end, and each new one feeds it and
        // is merged into it. The first argument of the merge survives, so upstream is not used
        // after that call.
        auto* segment = new ConveyorSegment(&piece(90, speed));
        for (int32_t i = 1; i < count; ++i) {
            auto* upstream = new ConveyorSegment(&piece(90, speed));
            upstream->setOutputConnection(segment, ConnectionType::DIRECT_CONNECTION,
                                          segment->cll_beltLineTemplates.head->beltLineTemplate);
            conveyorSegmentGraph->mergeTwoConveyorSegments(segment, upstream);
        }
        return segment;
    }

    static BeltLineTemplate* pieceAt(ConveyorSegment* segment, int32_t index) {
        // Index 0 is the piece at the output end. The walk has no end check, so index must be
        // below the segment's piece count.
        BeltLineTemplateNode* node = segment->cll_beltLineTemplates.head;
        for (int32_t i = 0; i < index; ++i) {
            node = node->links.next;
        }
        return node->beltLineTemplate;
    }

    // The conveyors of one straight line along +x, placed in the order of travel.
    std::vector<ConveyorEntity*> line(int32_t count, const Int3& start, BuildableObjectTemplate* tmpl = nullptr) {
        std::vector<ConveyorEntity*> placed;
        for (int32_t i = 0; i < count; ++i) {
            // Orientation 0 travels towards +x, so front() is the conveyor furthest upstream and
            // back() the one at the output end.
            placed.push_back(place({start.x + i, start.y, start.z}, 0, tmpl));
        }
        return placed;
    }

};

TEST_F(ConveyorSegmentTest, SideLoadingOntoTheThirdPieceUsesItsSlotsAndPlacesIntoFreeSpaceOnly) {
    ConveyorSegment* target = segmentOfPieces(3);
    auto* feeder = new ConveyorSegment(&piece());
    feeder->setOutputConnection(target, ConnectionType::SIDE_LOADER, pieceAt(target, 2));
    const SegmentConnection& window = feeder->outputConnection;
    // Piece 2 has two pieces of 90 slots in front of it, so its own slots run from 2 * 90 = 180 to
    // 180 + 89 = 269.
    EXPECT_EQ(window.sideLoader_firstValidItemCenterInsertIdx, 180);
    EXPECT_EQ(window.sideLoader_lastValidItemCenterInsertIdx, 269);
    EXPECT_FALSE(window.sideLoader_targetIsFirst);
    EXPECT_TRUE(window.sideLoader_targetIsLast);
    ASSERT_EQ(target->vec_incomingConnections.size(), 1u);
    EXPECT_EQ(target->vec_incomingConnections[0].connectionType, ConnectionType::SIDE_LOADER);

    // Empty: the middle of the window, centre 224.
    int32_t moved = 0;
    EXPECT_TRUE(target->beltLine.addFromIndirectConnection(heldNode(), window, 5, moved));
    // The window's middle is (180 + 269) / 2 = 224, rounded down. An item is 45 slots long with
    // its centre 22 behind its front, so 224 - 22 = 202 slots stay free ahead and 270 - 202 - 45 =
    // 23 behind.
    EXPECT_EQ(layoutOf(target->beltLine), (BeltLayout{202, {23}}));
    // An item centred on 180 in front: the next free centre in the window is 225.
    target->beltLine.removeItemByIdx(0);
    target->beltLine.addWithOverlap(180, 180, item);
    EXPECT_TRUE(target->beltLine.addFromIndirectConnection(heldNode(), window, 5, moved));
    // The two items touch: 180 - 22 = 158 free ahead, then 45 + 45 slots of items and 22 left of
    // the 270. Behind them a third could be centred at 270 at the earliest, one past the window.
    EXPECT_EQ(layoutOf(target->beltLine), (BeltLayout{158, {0, 22}}));
    // No room for a third without overlapping: the node stays with its belt.
    EXPECT_FALSE(target->beltLine.addFromIndirectConnection(heldNode(), window, 5, moved));
    EXPECT_EQ(held.nodeCount, 1);
    feeder->clearOutputConnectionWithoutReconnection();
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(ConveyorSegmentTest, ALoaderNearTheOutputEndLimitsHowManyTargetPiecesMayJoin) {
    std::unique_ptr<LoaderEntity> loader =
        build<LoaderEntity>(*conveyor, EntityIdTag::LOADER, {30, 20, 30}, {1, 1, 1});
    std::unique_ptr<ConveyorEntity> owner =
        build<ConveyorEntity>(*conveyor, EntityIdTag::CONVEYOR, {31, 20, 30}, {1, 1, 1});
    // The loader is found from a piece through its owner, so one conveyor with an attached loader
    // can be hung on whichever piece a case names.
    owner->beltLoaderInterface.attachedLoader = loader.get();
    struct Case {
        int32_t loaderIndex;
        bool mayMerge;
        int32_t limit;
    };
    // Target pieces join in front of the source and push its pieces back. Without a loader the
    // limit is 100 - 5 = 95 pieces. With one, its index plus the joined pieces stays at 4 or
    // below: at index 2 two may join, at index 4 none, and the merge is refused.
    const Case cases[] = {{-1, true, 95}, {0, true, 4}, {2, true, 2}, {3, true, 1}, {4, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaderIndex);
        ConveyorSegment* source = segmentOfPieces(5);
        ConveyorSegment* target = segmentOfPieces(5);
        if (c.loaderIndex >= 0) {
            pieceAt(source, c.loaderIndex)->owner = owner.get();
        }
        source->setOutputConnection(target, ConnectionType::DIRECT_CONNECTION, pieceAt(target, 4));
        int32_t limit = 0;
        EXPECT_EQ(source->canMergeIntoOutput(limit), c.mayMerge);
        if (c.mayMerge) {
            EXPECT_EQ(limit, c.limit);
        }
        // Different speeds never merge.
        target->beltLine.conveyorSpeed_slotsPerTick = 11;
        EXPECT_FALSE(source->canMergeIntoOutput(limit));
        if (c.loaderIndex >= 0) {
            // The owner is a local of this test while the segments stay in the graph, so the piece
            // must not keep pointing to it.
            pieceAt(source, c.loaderIndex)->owner = nullptr;
        }
        source->clearOutputConnectionWithoutReconnection();
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(ConveyorSegmentTest, AStraightLineOf150MergesOverTheTicksIntoSegmentsOfAtMost100) {
    // The line reaches x = 149, so the chunks along +x have to be there before the conveyors are
    // placed.
    for (int32_t chunkX = 1; chunkX <= 4; ++chunkX) {
        insertTestChunk(chunkX, 0);
    }
    const std::vector<ConveyorEntity*> conveyors = line(150, {0, 20, 4});
    EXPECT_EQ(conveyorSegmentGraph->map_conveyorSegments.size(), 150u);
    mergeAll();
    ASSERT_TRUE(conveyorSegmentGraph->list_conveyorSegments_markedForMerge.empty());
    int32_t pieces = 0;
    for (const auto& [id, segment] : conveyorSegmentGraph->map_conveyorSegments) {
        EXPECT_LE(segment->cll_beltLineTemplates.nodeCount, 100);
        EXPECT_EQ(segment->beltLine.widthInSlots, 90 * segment->cll_beltLineTemplates.nodeCount);
        pieces += segment->cll_beltLineTemplates.nodeCount;
    }
    EXPECT_EQ(pieces, 150);
    EXPECT_EQ(conveyorSegmentGraph->map_conveyorSegments.size(), 2u);
    // The upstream segment still delivers into the downstream one, which ends the belt.
    ConveyorSegment* downstream = segmentOf(conveyors.back());
    ConveyorSegment* upstream = segmentOf(conveyors.front());
    EXPECT_EQ(upstream->outputConnection.connectionType, ConnectionType::DIRECT_CONNECTION);
    EXPECT_EQ(upstream->outputConnection.linkedSegment, downstream);
    EXPECT_EQ(downstream->outputConnection.connectionType, ConnectionType::NONE);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(ConveyorSegmentTest, BeltsOfDifferentSpeedsStayApart) {
    BuildableObjectTemplate& fast = conveyorTemplate(8002, "bot_conveyor_fast", 20, false);
    const std::vector<ConveyorEntity*> slow = line(3, {0, 20, 4});
    const std::vector<ConveyorEntity*> quick = line(3, {3, 20, 4}, &fast);
    mergeAll();
    EXPECT_EQ(conveyorSegmentGraph->map_conveyorSegments.size(), 2u);
    // The speeds rule out a merge but not the connection: the slow belt still delivers into the
    // fast one.
    EXPECT_EQ(segmentOf(slow[0])->outputConnection.linkedSegment, segmentOf(quick[0]));
    EXPECT_EQ(segmentOf(quick[0])->beltLine.conveyorSpeed_slotsPerTick, 20);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// A ring on the block grid: 98 conveyors, four of them curves, placed in the order of travel.
TEST_F(ConveyorSegmentTest, AClosedLoopBecomesOneSegmentThatFeedsItself) {
    constexpr int32_t x0 = -20, x1 = 5, z0 = 2, z1 = 26;
    std::vector<std::pair<Int3, uint8_t>> ring;
    // Each side starts on its corner and stops one short of the next, so no corner is listed
    // twice: 25 + 24 + 25 + 24 = 98. A corner has the orientation of the side it starts, so the
    // belt turns there and the piece is a curve.
    for (int32_t x = x0; x < x1; ++x) ring.push_back({{x, 20, z0}, 0});
    for (int32_t z = z0; z < z1; ++z) ring.push_back({{x1, 20, z}, 3});
    for (int32_t x = x1; x > x0; --x) ring.push_back({{x, 20, z1}, 2});
    for (int32_t z = z1; z > z0; --z) ring.push_back({{x0, 20, z}, 1});
    ASSERT_EQ(ring.size(), 98u);
    // Moves the corner at (x0, z0) from first to last, so that each corner is placed after the
    // conveyor that feeds it.
    std::rotate(ring.begin(), ring.begin() + 1, ring.end());
    std::vector<ConveyorEntity*> conveyors;
    for (const auto& [position, orientation] : ring) {
        conveyors.push_back(place(position, orientation));
    }
    int32_t curves = 0;
    for (const ConveyorEntity* conveyor : conveyors) {
        curves += conveyor->conveyorType != ConveyorType::STRAIGHT ? 1 : 0;
    }
    EXPECT_EQ(curves, 4);
    mergeAll();
    ASSERT_EQ(conveyorSegmentGraph->map_conveyorSegments.size(), 1u);
    ConveyorSegment* loop = segmentOf(conveyors[0]);
    EXPECT_EQ(loop->cll_beltLineTemplates.nodeCount, 98);
    EXPECT_EQ(loop->outputConnection.connectionType, ConnectionType::DIRECT_CONNECTION);
    EXPECT_EQ(loop->outputConnection.linkedSegment, loop);
    // A curve is 71 slots long against 90 for a straight piece, which gives 8,460 + 284 = 8,744.
    EXPECT_EQ(loop->beltLine.widthInSlots, 94 * 90 + 4 * 71);
    EXPECT_TRUE(loop->isInDirectLoop());
    int32_t limit = 0;
    EXPECT_FALSE(loop->canMergeIntoOutput(limit));

    // Items go round: the front item comes back at the back, the belt keeps its width.
    for (int i = 0; i < 3; ++i) {
        loop->beltLine.addItemAtBack(item);
    }
    int32_t handOvers = 0;
    for (int tick = 0; tick < 2000; ++tick) {
        // A changed front id after the tick means that the front item went to the back. Two
        // changes in one tick would count once, but 10 slots a tick are less than an item's length
        // of 45.
        const uint64_t front = loop->beltLine.cll_itemNodes.head->id;
        runBeltTick();
        handOvers += loop->beltLine.cll_itemNodes.head->id != front ? 1 : 0;
        ASSERT_EQ(loop->beltLine.occupiedWidth(), loop->beltLine.widthInSlots);
    }
    EXPECT_EQ(loop->beltLine.cll_itemNodes.nodeCount, 3);
    // 20,000 slots at speed 10 take each item round the 8,744-slot loop twice.
    EXPECT_GE(handOvers, 6);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(ConveyorSegmentTest, AQueuedSegmentIsNotQueuedTwice) {
    ConveyorEntity* conveyor = place({0, 20, 4}, 0);
    ConveyorSegment* segment = segmentOf(conveyor);
    ASSERT_TRUE(segment->isMarkedForMerge);
    // Placing the conveyor has already queued its segment; the flag makes a second request return
    // false and log, and the list and map keep one entry each.
    EXPECT_FALSE(conveyorSegmentGraph->queueConveyorSegmentForMerge(segment, ConveyorSegmentGraph::MERGE_QUEUE_FRONT));
    EXPECT_EQ(conveyorSegmentGraph->list_conveyorSegments_markedForMerge.size(), 1u);
    EXPECT_EQ(conveyorSegmentGraph->map_conveyorSegments_markedForMerge.size(), 1u);
    // The first call takes the segment out; the second finds nothing under that id and logs. The
    // flag is then reset by hand to agree with the emptied queue.
    conveyorSegmentGraph->deQueueConveyorSegmentFromMerge(segment->id);
    conveyorSegmentGraph->deQueueConveyorSegmentFromMerge(segment->id);
    segment->isMarkedForMerge = false;
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "BuildingManager::queueConveyorSegmentForMerge: segment tracking bool is already true!",
                  "BuildingManager::deQueueConveyorSegmentFromMerge: not inside merge map! (level 1)"}));
}

// A chain of 100,000 single-piece segments, each feeding the next: one rebuild holds them
// all, downstream first, as a recursive walk from the lowest id would order them.
TEST_F(ConveyorSegmentTest, A100000SegmentChainRebuildsInTheRecursiveOrder) {
    constexpr int32_t count = 100000;
    std::vector<ConveyorSegment*> chain;
    chain.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        chain.push_back(new ConveyorSegment(&piece()));
    }
    for (int32_t i = 0; i + 1 < count; ++i) {
        chain[static_cast<size_t>(i)]->setOutputConnection(
            chain[static_cast<size_t>(i) + 1], ConnectionType::DIRECT_CONNECTION,
            chain[static_cast<size_t>(i) + 1]->cll_beltLineTemplates.head->beltLineTemplate);
    }
    conveyorSegmentGraph->rebuildConveyorSystemIterationArray();
    const std::vector<ConveyorSegment*>& array = conveyorSegmentGraph->conveyorSystemIterationArray.items;
    ASSERT_EQ(array.size(), static_cast<size_t>(count));
    // chain[0] has the lowest id and is the furthest upstream, so the walk from it goes 100,000
    // segments deep before the first one is added.
    EXPECT_TRUE(std::equal(array.begin(), array.end(), chain.rbegin()));
    // A second rebuild with a split chain: both halves, each downstream first.
    chain[49999]->clearOutputConnectionWithoutReconnection();
    conveyorSegmentGraph->rebuildConveyorSystemIterationArray();
    ASSERT_EQ(array.size(), static_cast<size_t>(count));
    // The walk from chain[0] now stops at chain[49999] and fills indices 0 to 49999; the next,
    // from chain[50000], puts chain[99999] first, at index 50000. The reference taken above shows
    // the refilled vector.
    EXPECT_EQ(array[0], chain[49999]);
    EXPECT_EQ(array[49999], chain[0]);
    EXPECT_EQ(array[50000], chain[99999]);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}
