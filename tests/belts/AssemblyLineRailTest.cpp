// Assembly-line rail lines and their segments: the advance into the output connection
// (moving up to the room beyond the end, the hand-over once the front item's reference
// point reaches it, gap closing), adding at the back, random runs that keep every line's
// width, and the iteration array's downstream-first order without recursion.
#include <gtest/gtest.h>
#include <pthread.h>

#include <random>

#include "tests/belts/AssemblyLineTestSupport.h"

namespace {

// One row of the advance table: a source line, an optional target it feeds, and the layouts
// expected on both after the given number of ticks. In a layout, front is the space ahead of the
// first item and each gap is the space behind one item, front item first.
struct RailAdvanceCase {
    const char* name;
    // Slots per tick for the source only; the target is always built with speed 100.
    int32_t speed;
    RailLayout source;
    // 0: the source's output is NONE; otherwise a direct connection into a target of this
    // width whose own output is NONE.
    int32_t targetWidth;
    RailLayout target;
    int32_t ticks;
    RailLayout expectedSource;
    // Compared only when targetWidth is not 0, so rows without a target leave it empty.
    RailLayout expectedTarget;
};

// Adds the front space and, for each item, its length plus the gap behind it. Front is negative
// while an item overhangs the end, and the last gap is negative while an item's rear has not yet
// entered the line, so the sum stays the line's width: {-500, {1625}} gives -500 + 1125 + 1625 =
// 2250.
int32_t railWidthOf(const RailLayout& layout) {
    int32_t width = layout.front;
    for (const int32_t gap : layout.gaps) {
        width += AlSlots::ITEM_LENGTH + gap;
    }
    return width;
}

}  // namespace

class AssemblyLineRailTest : public AssemblyLineWorld {};

TEST_F(AssemblyLineRailTest, TheRowMovesUpToTheRoomBeyondTheEndAndHandsItsFrontItemOver) {
    // Hand-over traced: at 100 per tick the front edge is 500 past the end after five ticks, and
    // the sixth would take it to 600, which is 38 beyond the 562 overhang. The item therefore
    // enters the target with 2250 - 600 = 1650 ahead of it and a gap of 38 - 563 = -525, the part
    // of its length still behind the target's start. The source, now empty, is left with its full
    // width as front space.
    const RailAdvanceCase cases[] = {
        {"an empty line stays", 100, {2250, {}}, 0, {}, 5, {2250, {}}, {}},
        {"speed 0 stays", 0, {500, {625}}, 0, {}, 5, {500, {625}}, {}},
        {"output NONE stops the front edge at the end", 100, {250, {875}}, 0, {}, 5, {0, {1125}}, {}},
        {"overhangs 562 before an empty target", 100, {0, {1125}}, 2250, {2250, {}}, 5, {-500, {1625}}, {2250, {}}},
        {"lands in an empty target with gap moved - 563", 100, {0, {1125}}, 2250, {2250, {}}, 6, {2250, {}},
         {2250 - 38 - 562, {38 - 563}}},
        {"a target gap of 562 takes nothing", 100, {0, {1125}}, 1687, {0, {562}}, 10, {-562, {1687}}, {0, {562}}},
        {"a target gap below 562 is the overhang", 100, {0, {1125}}, 1425, {0, {300}}, 10, {-300, {1425}},
         {0, {300}}},
        {"a target gap of 563 moves 1", 100, {0, {1125}}, 1688, {0, {563}}, 6, {2250, {}}, {0, {0, -562}}},
    };
    for (const RailAdvanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The width is derived from the starting layout, so each row begins with a line that is
        // exactly filled.
        AL_Segment* source = segment(railWidthOf(c.source), c.speed);
        fillRail(*source, c.source);
        AL_Segment* target = nullptr;
        if (c.targetWidth != 0) {
            target = segment(c.targetWidth, 100);
            fillRail(*target, c.target);
            source->setOutputConnection(target, AL_SegmentConnection::DIRECT_CONNECTION);
        }
        for (int32_t tick = 0; tick < c.ticks; ++tick) {
            // The target advances before the source, as in a downstream-first belt tick. In the
            // other order, an item handed over in the last tick would move once more inside the
            // target and miss the expected layout.
            if (target != nullptr) {
                target->advance();
            }
            source->advance();
        }
        EXPECT_EQ(railLayoutOf(source->railLine), c.expectedSource);
        if (target != nullptr) {
            EXPECT_EQ(railLayoutOf(target->railLine), c.expectedTarget);
            // A hand-over has to change the item's parent segment as well as move its node. The
            // newest item is at the tail, so that is the one checked.
            EXPECT_EQ(target->railLine.cll_itemNodes.nodeCount == 0 ||
                          target->railLine.cll_itemNodes.tail->alItem->parentSegment == target,
                      true);
        }
        expectEveryLineWhole();
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(AssemblyLineRailTest, SpeedThirtyClosesAGapOfOneHundredBehindAWaitingItemInFourTicks) {
    AL_Segment* line = segment(2350, 30);
    // The width is 1125 + 100 + 1125 + 0 = 2350. The front item already waits at the end, so only
    // the second item can move.
    fillRail(*line, {0, {100, 0}});
    std::vector<RailLayout> seen;
    for (int tick = 0; tick < 5; ++tick) {
        line->advance();
        seen.push_back(railLayoutOf(line->railLine));
    }
    // Space closed in front of the second item reappears behind it, so the two gaps always add up
    // to 100. The fourth tick has only 10 left to close and moves 10 instead of 30; the fifth
    // changes nothing.
    EXPECT_EQ(seen, (std::vector<RailLayout>{
                        {0, {70, 30}}, {0, {40, 60}}, {0, {10, 90}}, {0, {0, 100}}, {0, {0, 100}}}));
    // The last item still has 100 free behind it, yet the pointer is null: space behind the tail
    // does not count as a gap to close.
    EXPECT_EQ(line->railLine.firstItemWithGapBehindIt, nullptr);
}

TEST_F(AssemblyLineRailTest, ANewItemAtTheBackNeedsTheWholeItemLengthFree) {
    AL_Segment* line = segment(3374, 25);
    // One slot short: 1125 + 1125 + 1124 = 3374, leaving 1124 behind the item where a new one
    // needs 1125.
    fillRail(*line, {1125, {1124}});
    EXPECT_FALSE(line->railLine.addNewItemAtEnd(startItem, line));
    // A refused add must not leave a registered item behind; the single entry is the one fillRail
    // made.
    EXPECT_EQ(assemblyLineSystem->map_assemblyLineItems.size(), 1u);
    AL_Segment* roomy = segment(3375, 25);
    fillRail(*roomy, {1125, {1125}});
    ASSERT_TRUE(roomy->railLine.addNewItemAtEnd(startItem, roomy));
    EXPECT_EQ(railLayoutOf(roomy->railLine), (RailLayout{1125, {0, 0}}));
    AL_Segment* empty = segment(2250, 25);
    ASSERT_TRUE(empty->railLine.addNewItemAtEnd(startItem, empty));
    // A new item starts with its rear flush with the line's start, so 2250 - 1125 = 1125 remains
    // ahead of it.
    EXPECT_EQ(railLayoutOf(empty->railLine), (RailLayout{1125, {0}}));
    EXPECT_EQ(assemblyLineSystem->map_assemblyLineItems.size(), 4u);
}

TEST_F(AssemblyLineRailTest, RemovingTheMiddleItemGivesItsSpaceToTheItemInFront) {
    AL_Segment* line = segment(3 * 1125 + 60, 25);
    fillRail(*line, {0, {0, 10, 50}});
    // The id is read before the removal, because the item can no longer be reached through the
    // line afterwards.
    const uint64_t middle = line->railLine.cll_itemNodes.head->links.next->alItem->id;
    line->railLine.removeItemByIdx(1);
    // The head's gap becomes 0 + 1125 + 10 = 1135: its own gap, the removed item's length and the
    // gap behind that item. The last item keeps its 50.
    EXPECT_EQ(railLayoutOf(line->railLine), (RailLayout{0, {1135, 50}}));
    // The head had no gap before the removal, so the pointer has to be set to it now, or the item
    // behind would not close up.
    EXPECT_EQ(line->railLine.firstItemWithGapBehindIt, line->railLine.cll_itemNodes.head);
    EXPECT_EQ(assemblyLineSystem->getAssemblyLineItemById(middle), nullptr);
}

// Random chains fed at their start: every tick every line keeps its width, and every item
// made is on exactly one line.
TEST_F(AssemblyLineRailTest, RandomRunsKeepEveryLineWhole) {
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(41);
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        std::vector<AL_Segment*> chain;
        const int count = 2 + static_cast<int>(random() % 4);
        for (int i = 0; i < count; ++i) {
            // Widths run from 1125, room for a single item, to 5124, and speeds from 1 to 700, so
            // some lines move further in one tick than the 562 overhang.
            chain.push_back(segment(1125 + static_cast<int32_t>(random() % 4000), 1 + static_cast<int32_t>(random() % 700)));
            if (i > 0) {
                chain[static_cast<size_t>(i) - 1]->setOutputConnection(chain.back(),
                                                                       AL_SegmentConnection::DIRECT_CONNECTION);
            }
        }
        for (int tick = 0; tick < 400; ++tick) {
            if (random() % 3 == 0) {
                // The result is ignored on purpose: a full first line refuses the item, and the
                // counts below must hold either way.
                chain.front()->railLine.addNewItemAtEnd(startItem, chain.front());
            }
            runBeltTick();
            int32_t onLines = 0;
            for (const AL_Segment* each : chain) {
                ASSERT_EQ(each->railLine.occupiedWidth(), each->railLine.widthInSlots) << "tick " << tick;
                onLines += each->railLine.cll_itemNodes.nodeCount;
                for (const AL_ItemData* node = each->railLine.cll_itemNodes.head; node != nullptr;
                     node = node->links.next) {
                    ASSERT_EQ(node->alItem->parentSegment, each);
                }
            }
            // The last line has no output, so no item leaves the chain. A smaller sum would mean a
            // lost item, a larger one an item held by two lines.
            ASSERT_EQ(static_cast<size_t>(onLines), assemblyLineSystem->map_assemblyLineItems.size());
        }
        // Each run cleans up after itself, since items left registered would break the next run's
        // count. Going from the front, every segment drops its output link before the segment it
        // points to is deleted.
        for (AL_Segment* each : chain) {
            each->railLine.removeAllItems();
            each->clearOutputConnectionWithoutReconnection();
            delete each;
        }
    }
}

// --- the iteration array ---

namespace {

std::vector<uint64_t> alIterationIds() {
    std::vector<uint64_t> ids;
    for (const AL_Segment* each : assemblyLineSystem->assemblyLineSystemIterationArray.items) {
        ids.push_back(each->id);
    }
    return ids;
}

// Has the signature pthread_create expects. The creating thread joins before it reads the array,
// so the two never use it at once.
void* alRebuildOnThread(void*) {
    assemblyLineSystem->rebuildAssemblyLineSystemIterationArray();
    return nullptr;
}

}  // namespace

TEST_F(AssemblyLineRailTest, AChainIsAdvancedDownstreamFirst) {
    AL_Segment* a = segment(2250, 25);
    AL_Segment* b = segment(2250, 25);
    AL_Segment* c = segment(2250, 25);
    a->setOutputConnection(b, AL_SegmentConnection::DIRECT_CONNECTION);
    b->setOutputConnection(c, AL_SegmentConnection::DIRECT_CONNECTION);
    assemblyLineSystem->rebuildAssemblyLineSystemIterationArray();
    // The segments were created as a, b, c, so creation order alone would not pass.
    EXPECT_EQ(alIterationIds(), (std::vector<uint64_t>{c->id, b->id, a->id}));
    // A second rebuild must give the same three entries, neither appended to the old ones nor
    // skipped as already visited.
    assemblyLineSystem->rebuildAssemblyLineSystemIterationArray();
    EXPECT_EQ(alIterationIds(), (std::vector<uint64_t>{c->id, b->id, a->id}));
    EXPECT_EQ(assemblyLineSystem->assemblyLineSystemIterationArray.rebuildFlag, 0);
}

// A chain of 100,000 pieces is placed on a thread with a small stack: one recursion step
// per piece would overflow it.
TEST_F(AssemblyLineRailTest, AHundredThousandPiecesRebuildWithoutRecursion) {
    constexpr int PIECES = 100000;
    std::vector<AL_Segment*> chain;
    chain.reserve(PIECES);
    for (int i = 0; i < PIECES; ++i) {
        chain.push_back(segment(2250, 25));
        if (i > 0) {
            chain[static_cast<size_t>(i) - 1]->setOutputConnection(chain.back(),
                                                                   AL_SegmentConnection::DIRECT_CONNECTION);
        }
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 256 KiB over 100,000 pieces is under three bytes each, far less than any stack frame.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &alRebuildOnThread, nullptr), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    const std::vector<uint64_t> ids = alIterationIds();
    // Asserted first, because the lookups below would read out of range on a shorter array.
    ASSERT_EQ(ids.size(), static_cast<size_t>(PIECES));
    EXPECT_EQ(ids.front(), chain.back()->id);
    EXPECT_EQ(ids.back(), chain.front()->id);
    // With the order reversed, index k holds chain[PIECES - 1 - k], so 65536 maps to piece 34463.
    // It is the first index that does not fit in 16 bits.
    EXPECT_EQ(ids[65536], chain[PIECES - 65537]->id);
}

TEST_F(AssemblyLineRailTest, ARailPlacedAfterAStartTakesItsItemsDirectly) {
    auto* start = placeAl<AL_StartEntity>(*startStation, {2, 20, 4});
    auto* piece = placeAl<AL_RailEntity>(*rail, {3, 20, 4});
    ASSERT_NE(start, nullptr);
    ASSERT_NE(piece, nullptr);
    const AL_Segment* startSegment = start->railLineTemplate.relatedSegment;
    const AL_Segment* railSegment = piece->railLineTemplate.relatedSegment;
    // The link is checked from both ends, as each segment stores its own side of the connection.
    EXPECT_EQ(startSegment->outputConnection.linkedSegment, railSegment);
    EXPECT_EQ(startSegment->outputConnection.connectionType, AL_SegmentConnection::DIRECT_CONNECTION);
    EXPECT_EQ(railSegment->incomingConnection.linkedSegment, startSegment);
    EXPECT_EQ(railSegment->incomingConnection.connectionType, AL_SegmentConnection::DIRECT_CONNECTION);
    // A rail beside it, facing the other way, does not link.
    auto* beside = placeAl<AL_RailEntity>(*rail, {2, 20, 5}, 2);
    EXPECT_EQ(beside->railLineTemplate.relatedSegment->incomingConnection.connectionType,
              AL_SegmentConnection::NONE);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}
