// The track network built and demolished through the exports: nodes and sides, links,
// switches, the chunk's track events and the refusals.
#include "buildings/BuildingManager.h"
#include "tests/transport/TrainTestSupport.h"

namespace {

using namespace traintest;
using TrainNetworkTest = TrainWorld;

// A node side's entries as (segment, attachedByFront).
std::vector<std::pair<MoveSegment*, int>> side(const ConnectionPointNode* node, int s) {
    // The pairs keep the side's own order, so comparing them with Entries also checks which
    // segment comes first, the one a cursor will take.
    std::vector<std::pair<MoveSegment*, int>> entries;
    for (const NodeEntry& entry : node->sides[s]) {
        entries.emplace_back(entry.segment, entry.attachedByFront);
    }
    return entries;
}
using Entries = std::vector<std::pair<MoveSegment*, int>>;

TEST_F(TrainNetworkTest, PiecesEndToEndShareANodeAndASwitchJoinsTheOppositeSide) {
    eastChunk->isVisible = 1;
    TrainTracks* a = lay(2);
    ASSERT_NE(a, nullptr);
    MoveSegment* sa = a->parentMoveSegment;
    // Point 0 faces -x and point 1 faces +x, so the front node lies at the west end and the back
    // node at the east end. A lone piece is entered on side 0 of both, and the flag tells which
    // end of the segment is attached there.
    ASSERT_NE(sa->frontNode, sa->backNode);
    EXPECT_EQ(side(sa->frontNode, 0), (Entries{{sa, 1}}));
    EXPECT_EQ(side(sa->backNode, 0), (Entries{{sa, 0}}));
    EXPECT_TRUE(sa->frontNode->sides[1].empty());
    // The centre of the face between the point's block and the block it leads into.
    EXPECT_EQ(sa->backNode->position, (Float3{3.0f, 20.5f, 4.5f}));
    EXPECT_EQ(sa->length, SLOTS);

    const std::vector<PollingEvent> shown = takeEvents();
    // In the track event the id is read at offset 8, the template at 16 and x at 24. The byte at
    // 40 is 1 for a piece that was built and 0 for one that was demolished.
    ASSERT_EQ(countKind(shown, PollingEventKind::TRAIN_TRACK), 1u);
    EXPECT_EQ(shown[0].get<uint64_t>(8), a->id);
    EXPECT_EQ(shown[0].get<uint64_t>(16), TRACK);
    EXPECT_EQ(shown[0].get<int32_t>(24), 2);
    EXPECT_EQ(shown[0].get<int32_t>(36), 0);
    EXPECT_EQ(shown[0].get<uint8_t>(40), 1);

    TrainTracks* b = lay(3);
    MoveSegment* sb = b->parentMoveSegment;
    // Point 1 of a and point 0 of b lead into each other's blocks, so b joins a's back node
    // instead of getting one of its own. Side 0 is taken by a, so b goes to side 1, where a cursor
    // leaving a carries on.
    EXPECT_EQ(sb->frontNode, sa->backNode);
    EXPECT_EQ(side(sa->backNode, 0), (Entries{{sa, 0}}));
    EXPECT_EQ(side(sa->backNode, 1), (Entries{{sb, 1}}));
    EXPECT_EQ(a->connectionPoints[1].vec_connectedEntities,
              (std::vector<TrackConnectionPoint*>{&b->connectionPoints[0]}));

    // The same piece again at b's place: a switch on the side opposite to a, linked to a
    // independently of b.
    TrainTracks* c = lay(3);
    MoveSegment* sc = c->parentMoveSegment;
    EXPECT_EQ(sc->frontNode, sa->backNode);
    EXPECT_EQ(side(sa->backNode, 1), (Entries{{sb, 1}, {sc, 1}}));
    EXPECT_EQ(a->connectionPoints[1].vec_connectedEntities.size(), 2u);
    // Coming from a, a cursor takes the side's first entry.
    SlotCursor cursor{sa, SLOTS - 1, SlotDirection::TOWARD_BACK_NODE};
    // Slot 9 is the last one before a's back node, so a single step crosses the node. The piece b
    // is attached by its front and is therefore entered at slot 0.
    EXPECT_EQ(TrainSystemManager::advanceCursor(cursor, 1, CursorMode::FRONT, nullptr), 1);
    EXPECT_EQ(cursor.segment, sb);
    EXPECT_EQ(cursor.slot, 0);
    // Coming from c, one crosses onto a.
    cursor = {sc, 0, SlotDirection::TOWARD_FRONT_NODE};
    // The first step leaves c over its front node and lands on slot 9 of a, the end at the shared
    // node; the second goes on to slot 8.
    EXPECT_EQ(TrainSystemManager::advanceCursor(cursor, 2, CursorMode::FRONT, nullptr), 2);
    EXPECT_EQ(cursor.segment, sa);
    EXPECT_EQ(cursor.slot, SLOTS - 2);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(TrainNetworkTest, OnlyFacingPointsWithEqualMatchValuesLink) {
    TrainTracks* a = lay(2);
    // This piece and a do face each other, between x = 2 and x = 3, but their match values are 2
    // and 1.
    TrainTracks* other = lay(3, OTHER_MATCH_TRACK);
    TrainTracks* apart = lay(5);
    // One block off on z: the blocks do not face each other.
    TrainTracks* offset = lay(6, TRACK, 5);
    for (const TrainTracks* piece : {a, other, apart, offset}) {
        for (const TrackConnectionPoint& point : piece->connectionPoints) {
            EXPECT_TRUE(point.vec_connectedEntities.empty());
        }
        EXPECT_TRUE(piece->parentMoveSegment->backNode->sides[1].empty());
    }
    // Four pieces with two nodes each, none shared. The back node of a and the front node of other
    // lie on the same face and still stay separate: a common place alone does not merge nodes.
    EXPECT_EQ(trains().umap_connectionPointNodes.size(), 8u);
}

TEST_F(TrainNetworkTest, DemolishingTheMiddleOfThreeKeepsTheNeighboursNodes) {
    eastChunk->isVisible = 1;
    const std::vector<TrainTracks*> line = layLine(2, 3);
    MoveSegment* first = line[0]->parentMoveSegment;
    MoveSegment* last = line[2]->parentMoveSegment;
    // Taken before the demolition, so that the checks below can tell that the very same nodes live
    // on.
    ConnectionPointNode* left = first->backNode;
    ConnectionPointNode* right = last->frontNode;
    const uint64_t middleId = line[1]->id;
    takeEvents();
    trainSystemManager_tryDemolishTracks(middleId);
    // A repeated id and an id no piece has must change nothing; the single event and the empty log
    // further down cover all three calls.
    trainSystemManager_tryDemolishTracks(middleId);
    trainSystemManager_tryDemolishTracks(0x1234);

    EXPECT_EQ(trains().umap_tracks.size(), 2u);
    EXPECT_EQ(trains().umap_moveSegments.size(), 2u);
    // The line had four nodes, at x = 2, 3, 4 and 5. The two inner ones each still hold a
    // neighbour's segment, so taking out the middle piece frees none of them.
    EXPECT_EQ(trains().umap_connectionPointNodes.size(), 4u);
    EXPECT_EQ(first->backNode, left);
    EXPECT_EQ(side(left, 0), (Entries{{first, 0}}));
    EXPECT_TRUE(left->sides[1].empty());
    // The last piece stays on side 1 although side 0 emptied with the middle piece: the sides of a
    // node are not rearranged.
    EXPECT_EQ(side(right, 1), (Entries{{last, 1}}));
    EXPECT_TRUE(line[0]->connectionPoints[1].vec_connectedEntities.empty());
    EXPECT_TRUE(line[2]->connectionPoints[0].vec_connectedEntities.empty());
    EXPECT_TRUE(trains().tracksOverlapping([] {
                            AABB box;
                            box.set(3, TRACK_Y, 4, 1, 1, 1);
                            return box;
                        }()).empty());

    const std::vector<PollingEvent> removed = takeEvents();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].kind, PollingEventKind::TRAIN_TRACK);
    EXPECT_EQ(removed[0].get<uint64_t>(8), middleId);
    EXPECT_EQ(removed[0].get<uint8_t>(40), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(TrainNetworkTest, TheDebugDrawingQueuesNodesSegmentsAndBoxes) {
    layLine(2, 2);
    _dbg_trainSystem();
    const auto queued = [](size_t queue) {
        // A queue is a list of blocks with a fill count each, so the instances have to be summed.
        size_t count = 0;
        for (const RenderInstanceBlock& block : buildingManager->debugRendererQueues[queue]) {
            count += block.count;
        }
        return count;
    };
    // Three nodes; side 0 holds three entries, side 1 one; two segment fronts, two backs
    // and two piece boxes.
    EXPECT_EQ(queued(7), 3u);
    EXPECT_EQ(queued(0), 3u);
    EXPECT_EQ(queued(1), 1u);
    EXPECT_EQ(queued(6), 2u);
    // Queue 5 receives two of the groups of two, which makes 4.
    EXPECT_EQ(queued(5), 4u);
}

TEST_F(TrainNetworkTest, PiecesOutsideTheContractAreRefusedWithoutDrawingIds) {
    // Compared again at the end: a refused call must not use up an id, not even the third one,
    // which passes the template and variant checks and fails only in TrainTracks::initializeNew.
    const uint64_t counter = entityIdCounters[EntityIdTag::TRAIN_TRACKS];
    const int32_t inChunk[3] = {2, TRACK_Y, 4};
    // The world's chunks end at z = 31, so no chunk holds this position.
    const int32_t noChunk[3] = {2, TRACK_Y, 400};
    // The message prints the id in decimal: 0x777 is 1911.
    trainSystemManager_constructTracks(0x777, inChunk, 0);
    trainSystemManager_constructTracks(TRACK, inChunk, 1);
    trainSystemManager_constructTracks(TRACK, noChunk, 0);
    trainSystemManager_constructTracks(TRACK, nullptr, 0);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "trainSystemManager_constructTracks: unknown track template 1911",
                                  "trainSystemManager_constructTracks: track template 9101 has no orientation variant 1",
                                  "TrainTracks::initializeNew: missing chunk",
                                  "trainSystemManager_constructTracks: null position pointer",
                              }));
    EXPECT_TRUE(trains().umap_tracks.empty());
    EXPECT_TRUE(trains().umap_connectionPointNodes.empty());
    EXPECT_EQ(entityIdCounters[EntityIdTag::TRAIN_TRACKS], counter);
}

}  // namespace
