// The belt line's slot arithmetic: movement, hand-over, loading, removal and upgrade data,
// each against the exact gaps, and a randomised run that keeps the width invariant.
#include <gtest/gtest.h>

#include <random>

#include "belts/ConveyorSegmentGraph.h"
#include "tests/belts/BeltTestSupport.h"

using ConnectionType = SegmentConnection::ConnectionType;

namespace {

// The window of one 90-slot piece at the offset, as a side loader sees it.
SegmentConnection sideWindow(ConveyorSegment* target, int32_t offset) {
    SegmentConnection connection;
    connection.linkedSegment = target;
    connection.connectionType = ConnectionType::SIDE_LOADER;
    // Both bounds are inclusive slots for an item's centre: offset 0 gives 0 to 89, offset 90
    // gives 90 to 179, so the windows of neighbouring pieces touch without sharing a slot.
    connection.sideLoader_firstValidItemCenterInsertIdx = offset;
    connection.sideLoader_lastValidItemCenterInsertIdx = offset + 89;
    return connection;
}

SegmentConnection directTo(ConveyorSegment* target) {
    SegmentConnection connection;
    connection.linkedSegment = target;
    connection.connectionType = ConnectionType::DIRECT_CONNECTION;
    return connection;
}

}  // namespace

class BeltLineTest : public BeltWorld {
public:
    // Unregistered segments whose belts the cases use.
    ConveyorSegment source;
    ConveyorSegment target;

    void TearDown() override {
        for (ConveyorSegment* segment : {&source, &target}) {
            // removeFirst() only unlinks a node and hands it to the caller, so each one is
            // released here, while the world that BeltWorld::TearDown() takes down still stands.
            while (segment->beltLine.cll_itemNodes.nodeCount > 0) {
                ConveyorItemNode::release(segment->beltLine.cll_itemNodes.removeFirst());
            }
        }
        BeltWorld::TearDown();
    }
};

// An item is 45 slots wide, so the front gap plus 45 and the gap behind it for each item must add
// up to the belt's width: 0 + 5 * 45 + (0 + 30 + 0 + 20 + 125) = 400 in the third case. A negative
// gap is an overlap, and a front gap of -22 puts the item's centre on slot 0.
TEST_F(BeltLineTest, EdgeCasesOfMovementHandOverLoadingAndRemoval) {
    struct Case {
        const char* name;
        int32_t width;
        int32_t speed;
        BeltLayout before;
        // What the step does to the source belt.
        std::function<void(BeltLineTest&)> step;
        BeltLayout after;
    };
    // Builds a step that advances the source belt the given number of ticks. The inner lambda
    // copies type and ticks because it is stored in the table and runs after this call has
    // returned.
    const auto advance = [](ConnectionType type, int32_t ticks) {
        return [type, ticks](BeltLineTest& t) {
            const SegmentConnection connection =
                type == ConnectionType::DIRECT_CONNECTION ? directTo(&t.target) : SegmentConnection{};
            for (int32_t i = 0; i < ticks; ++i) {
                t.source.beltLine.advanceBeltSegment(type, connection);
            }
        };
    };
    // With 5 slots in front and speed 10, the leading train moves 5 and stops at 0 while the items
    // behind move the full 10: the gap of 30 becomes 30 + 5 - 10 = 25 and the back gap grows from
    // 120 to 130. In the removal case the gap left is the two overlaps plus the item's own width,
    // -22 + 45 - 22 = 1.
    const std::vector<Case> cases = {
        {"a lone item stops at the end without output", 90, 10, {45, {0}}, advance(ConnectionType::NONE, 10),
         {0, {45}}},
        {"a lone item waits centred on slot 0 for a balancer", 90, 10, {45, {0}},
         advance(ConnectionType::BALANCER_INPUT, 10), {-22, {67}}},
        {"speed 10 behind a block closes the frontmost gap first", 400, 10, {0, {0, 30, 0, 20, 125}},
         advance(ConnectionType::NONE, 1), {0, {0, 20, 0, 20, 135}}},
        {"the front train moves before the gaps close", 400, 10, {5, {0, 30, 0, 20, 120}},
         advance(ConnectionType::NONE, 1), {0, {0, 25, 0, 20, 130}}},
        {"a loader item right behind another overlaps it by 22", 180, 10, {0, {135}},
         [](BeltLineTest& t) { EXPECT_TRUE(t.source.beltLine.addWithOverlap(22, 157, t.item)); }, {0, {-22, 112}}},
        {"that overlap is gone after 22 slots of movement in front", 180, 22, {0, {-22, 112}},
         advance(ConnectionType::BALANCER_INPUT, 1), {-22, {0, 112}}},
        {"removing a middle item between two 22-overlaps leaves a gap of 1", 300, 10, {0, {-22, -22, 209}},
         [](BeltLineTest& t) { t.source.beltLine.removeItemByIdx(1); }, {0, {1, 209}}},
        {"a side load onto an empty belt centres on slot 44", 90, 10, {0, {}},
         [](BeltLineTest& t) {
             // The belt gets a node that already sits in the holder list, the way a feeding belt
             // would offer its front item. The window 0 to 89 has its middle at 44, so the item
             // covers slots 22 to 66 and leaves 23 behind it.
             ConveyorItemNode* node = t.heldNode();
             int32_t moved = 0;
             EXPECT_TRUE(t.source.beltLine.addFromIndirectConnection(node, sideWindow(&t.source, 0), 7, moved));
             EXPECT_EQ(moved, 7);
         },
         {22, {23}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeltLine& belt = source.beltLine;
        while (belt.cll_itemNodes.nodeCount > 0) {
            ConveyorItemNode::release(belt.cll_itemNodes.removeFirst());
        }
        // These two pointers are fields of the belt, not of its list, so emptying the list leaves
        // them on released nodes. They are cleared before the next case fills the belt.
        belt.firstItemIdWithGapBehindIt = belt.firstItemIdWithOverlap = nullptr;
        belt.widthInSlots = c.width;
        belt.conveyorSpeed_slotsPerTick = c.speed;
        fillBelt(belt, c.before, item);
        c.step(*this);
        EXPECT_EQ(layoutOf(belt), c.after);
        // Comparing the layout alone would accept a mistake in the table's own numbers; this sum
        // checks that each expected layout really fills the belt.
        EXPECT_EQ(belt.occupiedWidth(), c.width);
    }
    // The references the cases leave: the first item after the removal has the gap.
    EXPECT_EQ(source.beltLine.firstItemIdWithGapBehindIt, nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// Slot 0 of the source is slot 90 of the target. The waiting item therefore covers target slots 68
// to 112. With a back gap of 22 the target's item ends at slot 67, directly before it, so there is
// no slot to move into and the source must stay unchanged.
TEST_F(BeltLineTest, AHandOverNeedsATargetGapOf23AndTheTwoBeltsShareOneCoordinate) {
    source.beltLine.widthInSlots = 90;
    target.beltLine.widthInSlots = 90;
    fillBelt(source.beltLine, {-22, {67}}, item);
    fillBelt(target.beltLine, {23, {22}}, item);
    source.beltLine.advanceBeltSegment(ConnectionType::DIRECT_CONNECTION, directTo(&target));
    EXPECT_EQ(layoutOf(source.beltLine), (BeltLayout{-22, {67}}));

    // Moving the target's item one slot forward keeps the width, 22 + 45 + 23 = 90, and frees slot
    // 67. The waiting item can now move from centre 90 to centre 89, where it touches the item
    // ahead (gap 0) and reaches 22 slots over the target's back end (gap -22).
    target.beltLine.cll_itemNodes.tail->emptySlotsAfterItem = 23;
    target.beltLine.emptySlotsInFront = 22;
    source.beltLine.advanceBeltSegment(ConnectionType::DIRECT_CONNECTION, directTo(&target));
    EXPECT_EQ(source.beltLine.cll_itemNodes.nodeCount, 0);
    // Its centre lands on slot 90 - 1 of the target, one slot past the source's slot 0.
    EXPECT_EQ(layoutOf(target.beltLine), (BeltLayout{22, {0, -22}}));
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// The gaps -22, 30, 0 and 112 with four items fill 300 slots. The first positive gap lies behind
// the second item and the first negative one behind the first, so the two references name
// different nodes and a swap of them would show.
TEST_F(BeltLineTest, UpgradeDataKeepsIdsGapsAndReferences) {
    source.beltLine.widthInSlots = 300;
    fillBelt(source.beltLine, {0, {-22, 30, 0, 112}}, item);
    std::vector<uint64_t> ids;
    for (const ConveyorItemNode* node = source.beltLine.cll_itemNodes.head; node; node = node->links.next) {
        ids.push_back(node->id);
    }
    // Read before the data is taken, because that empties the belt. Despite their names the belt's
    // two fields are node pointers, while the upgrade data stores plain ids that have to be
    // resolved to nodes again on the new belt.
    const uint64_t gapId = source.beltLine.firstItemIdWithGapBehindIt->id;
    const uint64_t overlapId = source.beltLine.firstItemIdWithOverlap->id;
    BeltLineUpgradeData data = source.beltLine.takeUpgradeData();
    EXPECT_EQ(source.beltLine.cll_itemNodes.nodeCount, 0);
    EXPECT_EQ(data.firstItemIdWithGapBehindIt, ids[1]);
    EXPECT_EQ(data.firstItemIdWithOverlap, ids[0]);

    target.beltLine.widthInSlots = 300;
    target.beltLine.applyUpgradeData(data);
    // The nodes themselves move over: the data ends up empty and the ids below are unchanged, so
    // no node is owned by both the data and the belt.
    EXPECT_TRUE(data.itemNodes.empty());
    EXPECT_EQ(layoutOf(target.beltLine), (BeltLayout{0, {-22, 30, 0, 112}}));
    std::vector<uint64_t> after;
    for (const ConveyorItemNode* node = target.beltLine.cll_itemNodes.head; node; node = node->links.next) {
        after.push_back(node->id);
    }
    EXPECT_EQ(after, ids);
    EXPECT_EQ(target.beltLine.firstItemIdWithGapBehindIt->id, gapId);
    EXPECT_EQ(target.beltLine.firstItemIdWithOverlap->id, overlapId);

    // The data now comes from a belt of 300 slots, while the belt receiving it is 90 wide and
    // already carries an item. Both numbered errors are expected from this one call, in this
    // order.
    BeltLineUpgradeData again = target.beltLine.takeUpgradeData();
    source.beltLine.widthInSlots = 90;
    fillBelt(source.beltLine, {45, {0}}, item);
    source.beltLine.applyUpgradeData(again);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"BeltLine::applyUpgradeData internal error 01",
                                                        "BeltLine::applyUpgradeData internal error 02"}));
}

// Loads, side loads, hand-overs, removals, splits and merges in random order over a few
// segments of 90-slot pieces: after every operation each belt still fills its width, and
// no numbered error is logged.
TEST_F(BeltLineTest, ARandomRunKeepsTheWidthInvariantAndLogsNoNumberedError) {
    // The fixed seed makes a failure repeatable: the same step number meets the same belts again.
    std::mt19937_64 random(20240611);
    // Gives 0 to n - 1, so n must be positive. The plain remainder is used on purpose of
    // repeatability: the generator's sequence is fixed by the standard, whereas the results of its
    // distributions differ between libraries.
    const auto pick = [&random](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint64_t>(n)); };
    std::vector<ConveyorSegment*> segments;
    for (int i = 0; i < 5; ++i) {
        // Each of the five segments starts with one piece and gets up to two more merged in behind
        // it. The pieces live in a deque, so adding further ones does not move those the segments
        // already point to.
        segments.push_back(new ConveyorSegment(&piece()));
        for (int extra = pick(3); extra > 0; --extra) {
            ConveyorSegment* more = new ConveyorSegment(&piece());
            more->setOutputConnection(segments.back(), ConnectionType::DIRECT_CONNECTION,
                                      segments.back()->cll_beltLineTemplates.head->beltLineTemplate);
            conveyorSegmentGraph->mergeTwoConveyorSegments(segments.back(), more);
        }
    }
    // Splits and merges change which segments exist, so the list is rebuilt from the graph's map
    // after either; a pointer kept from before could name a segment that was merged away.
    const auto refreshSegments = [&] {
        segments.clear();
        for (const auto& [id, segment] : conveyorSegmentGraph->map_conveyorSegments) {
            segments.push_back(segment);
        }
    };
    for (int step = 0; step < 20000; ++step) {
        ConveyorSegment* segment = segments[static_cast<size_t>(pick(static_cast<int32_t>(segments.size())))];
        // Picked independently of the first, so both can be the same segment. The advance step
        // allows that and lets a belt feed itself; the merge step excludes it.
        ConveyorSegment* other = segments[static_cast<size_t>(pick(static_cast<int32_t>(segments.size())))];
        BeltLine& belt = segment->beltLine;
        const int32_t pieceCount = segment->cll_beltLineTemplates.nodeCount;
        // The start of a random piece: with three pieces it is 0, 90 or 180, so a 90-slot window
        // from there stays within the segment.
        const int32_t offset = 90 * pick(pieceCount);
        switch (pick(9)) {
            case 0:
                belt.addItemAtBack(item);
                break;
            case 1:
                // Taken as item centres, 22 and 67 keep a 45-slot item inside the piece: it covers
                // slots 0 to 44 at one bound and 45 to 89 at the other.
                belt.addWithOverlap(offset + 22, offset + 67, item);
                break;
            case 2: {
                int32_t moved = 0;
                // The result is ignored because both outcomes are valid here. A refused node stays
                // in the holder list, which BeltWorld::TearDown() releases.
                belt.addFromIndirectConnection(heldNode(), sideWindow(segment, offset), 1 + pick(20), moved);
                break;
            }
            case 3:
            case 4: {
                belt.conveyorSpeed_slotsPerTick = 1 + pick(30);
                const ConnectionType type = static_cast<ConnectionType>(pick(4));
                // Stays at its default, without a linked segment, for the types that need no
                // target. It is passed to the advance directly, so the segment's own stored output
                // connection is not touched.
                SegmentConnection connection;
                if (type == ConnectionType::DIRECT_CONNECTION) {
                    connection = directTo(other);
                } else if (type == ConnectionType::SIDE_LOADER) {
                    connection = sideWindow(other, 90 * pick(other->cll_beltLineTemplates.nodeCount));
                }
                belt.advanceBeltSegment(type, connection);
                break;
            }
            case 5:
                if (belt.cll_itemNodes.nodeCount > 0) {
                    belt.removeItemByIdx(pick(belt.cll_itemNodes.nodeCount));
                }
                break;
            case 6:
                if (pieceCount > 1) {
                    BeltLineTemplateNode* cut = segment->cll_beltLineTemplates.head;
                    // Walks at most pieceCount - 2 links, so the cut is not placed after the last
                    // piece, where nothing would remain to split off. With three pieces it falls
                    // after the first or the second.
                    for (int32_t k = pick(pieceCount - 1); k > 0; --k) {
                        cut = cut->links.next;
                    }
                    conveyorSegmentGraph->splitSegmentAfterBeltLineTemplate(cut->beltLineTemplate);
                    refreshSegments();
                }
                break;
            // Takes the draws 6, 7 and 8, so a merge is tried three times as often as a split. The
            // limit of six pieces keeps the run from ending in one long segment.
            default:
                if (other != segment && segment->outputConnection.connectionType == ConnectionType::NONE &&
                    pieceCount + other->cll_beltLineTemplates.nodeCount <= 6) {
                    segment->setOutputConnection(other, ConnectionType::DIRECT_CONNECTION,
                                                 other->cll_beltLineTemplates.head->beltLineTemplate);
                    conveyorSegmentGraph->mergeTwoConveyorSegments(other, segment);
                    refreshSegments();
                }
                break;
        }
        for (const ConveyorSegment* checked : segments) {
            const BeltLine& line = checked->beltLine;
            ASSERT_EQ(line.widthInSlots, 90 * checked->cll_beltLineTemplates.nodeCount) << "step " << step;
            // An empty belt has no item whose gap completes the sum, so only its width is checked
            // above.
            if (line.cll_itemNodes.nodeCount > 0) {
                ASSERT_EQ(line.occupiedWidth(), line.widthInSlots) << "step " << step;
            }
        }
        ASSERT_EQ(log.messages(), std::vector<std::string>{}) << "step " << step;
    }
    // Drops the links that splits left between segments, so none names another one while the world
    // is taken down.
    for (ConveyorSegment* segment : segments) {
        segment->clearOutputConnectionWithoutReconnection();
    }
}
