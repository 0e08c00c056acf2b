#pragma once
// The conveyor segments of a game and how they join: the registry (by id, and in id order
// for the walks), the merge queue the tick works off, the splits that undo merges and the
// iteration array the tick advances the belts in. The building manager owns the graph
// (through ConveyorNetwork) and deletes it after its buildings, with the segments it
// still holds. Simulation thread only.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "buildings/ConveyorNetwork.h"
#include "foundation/Prefetch.h"

class ConveyorEntity;
class ConveyorSegment;
class LoaderEntity;
struct BeltLineTemplate;

// The segments in the order the tick advances them, downstream first, rebuilt from the
// id-ordered segment maps whenever the segment graph changed. It is sized for 65,536
// segments and grows beyond them, keeping the order.
template <typename Segment, typename UniqueKey>
struct IterationArray {
    static constexpr size_t CAPACITY = 65536;

    IterationArray() { items.reserve(CAPACITY); }
    int32_t count() const { return static_cast<int32_t>(items.size()); }
    // Advances every segment in order. Thousands of segments, each touched once a tick
    // and most of them apart in memory: the segments ahead are asked for while one moves,
    // in stages, each reading only what the one before brought in.
    void advanceAll() const {
        constexpr size_t AHEAD = 8;
        const size_t size = items.size();
        for (size_t i = 0; i < size; ++i) {
            if (i + 4 * AHEAD < size) {
                prefetchOwnLine(*items[i + 4 * AHEAD]);
            }
            if (i + 3 * AHEAD < size) {
                prefetchItemsAndLink(*items[i + 3 * AHEAD]);
            }
            if (i + 2 * AHEAD < size) {
                prefetchTarget(*items[i + 2 * AHEAD]);
            }
            if (i + AHEAD < size) {
                prefetchTargetBack(*items[i + AHEAD]);
            }
            items[i]->advance();
        }
    }

    std::vector<Segment*> items;
    // 1 when the segment graph changed since the last rebuild.
    uint8_t rebuildFlag = 1;
    uint64_t rebuildCounter = 0;
    // The duplicate check's scratch.
    std::unordered_set<UniqueKey> uniquenessSet;

private:
    // The stages are always inlined into the walk's loop.
    // What advance reads of a segment first: its line and its output's type (one line).
    [[gnu::always_inline]] static void prefetchOwnLine(const Segment& segment) {
        prefetchLine(&segment.movingLine());
        prefetchLine(&segment.outputConnection.connectionType);
    }
    // A segment with items: its back item, which every move of its items widens, what a
    // front item at the belt's end makes it read (the gap and the overlap it closes behind
    // the front, the front it hands over), and the link to the segment it feeds.
    [[gnu::always_inline]] static void prefetchItemsAndLink(const Segment& segment) {
        const auto& line = segment.movingLine();
        if (line.cll_itemNodes.nodeCount == 0) {
            return;
        }
        line.cll_itemNodes.tail->prefetchTickFields();
        if (line.frontMayReachEnd()) {
            for (const auto* node : {line.firstItemIdWithGapBehindIt, line.firstItemIdWithOverlap}) {
                if (node != nullptr) {
                    node->prefetchTickFields();
                }
            }
            if (segment.feedsSegment()) {
                line.cll_itemNodes.head->prefetchTickFields();
            }
        }
        if (segment.advanceReadsFedSegment()) {
            prefetchLine(&segment.outputConnection.linkedSegment);
        }
    }
    // The line of the segment it feeds.
    [[gnu::always_inline]] static void prefetchTarget(const Segment& segment) {
        if (const Segment* target = fedSegment(segment)) {
            prefetchLine(&target->movingLine());
            prefetchLine(&target->outputConnection.connectionType);
        }
    }
    // The back item of the segment it feeds, which its front item meets.
    [[gnu::always_inline]] static void prefetchTargetBack(const Segment& segment) {
        const Segment* target = fedSegment(segment);
        if (target != nullptr && target->movingLine().cll_itemNodes.nodeCount > 0) {
            target->movingLine().cll_itemNodes.tail->prefetchTickFields();
        }
    }
    // The segment whose belt advance reads this tick, or null.
    [[gnu::always_inline]] static const Segment* fedSegment(const Segment& segment) {
        return segment.movingLine().cll_itemNodes.nodeCount > 0 && segment.advanceReadsFedSegment()
                   ? segment.outputConnection.linkedSegment
                   : nullptr;
    }
};

class ConveyorSegmentGraph final : public ConveyorNetwork {
public:
    // The graph becomes the running game's (conveyorSegmentGraph) while it lives.
    ConveyorSegmentGraph();
    // Deletes the segments it still holds; at the game's exit they check nothing.
    ~ConveyorSegmentGraph() override;
    ConveyorSegmentGraph(const ConveyorSegmentGraph&) = delete;
    ConveyorSegmentGraph& operator=(const ConveyorSegmentGraph&) = delete;

    // --- the registry ---
    void registerConveyorSegment(ConveyorSegment* segment);
    // A deleted segment leaves the registry.
    void forgetConveyorSegment(uint64_t segmentId);
    // Null without a log when no segment has the id.
    ConveyorSegment* getConveyorSegmentById(uint64_t segmentId) const;
    std::unordered_map<uint64_t, ConveyorSegment*> umap_conveyorSegments;
    std::map<uint64_t, ConveyorSegment*> map_conveyorSegments;

    // --- the merge queue: a queued segment has isMarkedForMerge set by the caller, and the
    // list and the map hold the same segments ---
    // Mode 1 the front, 2 the back; false (logged) when the segment is already queued.
    static constexpr int32_t MERGE_QUEUE_FRONT = 1;
    static constexpr int32_t MERGE_QUEUE_BACK = 2;
    bool queueConveyorSegmentForMerge(ConveyorSegment* segment, int32_t mode);
    void deQueueConveyorSegmentFromMerge(uint64_t segmentId);
    // Takes the front segment out of the queue (which must not be empty).
    ConveyorSegment* takeMergeQueueFront();
    // One merge step for a segment the tick took from the queue, its mark cleared.
    void mergeConveyorSegment(ConveyorSegment* segment);
    // Source, which feeds target directly, moves its pieces and items into target and is
    // deleted.
    void mergeTwoConveyorSegments(ConveyorSegment* target, ConveyorSegment* source);
    // The pieces behind the piece move into a new upstream segment that feeds the rest.
    void splitSegmentAfterBeltLineTemplate(BeltLineTemplate* beltLineTemplate);
    // Leaves the piece alone in a segment of its own (the caller queues it).
    void separateBeltLineTemplateIntoSingleSegment(BeltLineTemplate* beltLineTemplate);
    // The queue as the savegame keeps it, front first, and its restore.
    std::vector<uint64_t> conveyorSegmentMergeQueueIds() const;
    void loadConveyorSegmentMergeQueue(const std::vector<uint64_t>& segmentIds);
    std::map<uint64_t, ConveyorSegment*> map_conveyorSegments_markedForMerge;
    std::list<ConveyorSegment*> list_conveyorSegments_markedForMerge;
    // The tick merges at most this many segments from the front of the queue.
    int32_t numberOfSegmentsToMergePerTick = 1;

    // --- linking after placement and removal ---
    void separateNearbyConveyorBeltLines(const AABB& box) override;
    void connectConveyorToNeighbours(BuildableEntity* entity) override;
    // The conveyors a demolished piece touched choose their type again.
    void runDemolitionFollowUp(const DemolitionFollowUp& followUp) override;
    // After its loader went: the conveyor's type again, then the unlinked belts around it
    // that may now feed it link to it.
    void relinkFeedersAfterLoaderRemoval(ConveyorEntity& conveyor);
    // A new loader binds to the conveyor at its belt block, which turns straight and takes
    // its feeders again.
    void connectLoaderToConveyor(LoaderEntity& loader);
    // The conveyors at a new building's belt outputs choose their type again.
    void refreshConveyorsAtBeltOutputs(BuildableEntity& building);

    // --- upgrades in place (ConveyorUpgrade.cpp) ---
    bool planConveyorUpgrade(BuildableEntity& start, BuildableObjectTemplate& newTemplate, bool singlePiece,
                             const QuorInventoryInternal& held, ItemSet& refund, ItemSet& cost) override;
    // A single piece is cut out of a merged segment first; a run is split at both ends so
    // that it consists of whole segments. Every touched segment is queued to merge again.
    void upgradeConveyors(BuildableEntity& start, BuildableObjectTemplate& newTemplate, bool singlePiece,
                          const QuorInventoryInternal& held) override;

    // --- the iteration array ---
    IterationArray<ConveyorSegment, const ConveyorSegment*> conveyorSystemIterationArray;
    // Rebuilt from the id-ordered segment map, each segment appending itself after the
    // segments its output feeds; the tick calls it while the flag is set.
    void rebuildConveyorSystemIterationArray();
    // The segments' own appends during a rebuild.
    void addCSEToIterationArrayRebuild(ConveyorSegment* segment);
};

// The graph of the running game, null while there is none.
extern ConveyorSegmentGraph* conveyorSegmentGraph;
