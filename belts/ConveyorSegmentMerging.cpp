// The segment graph's registry and merge queue, and the splits that undo merges. The log
// texts keep the names the host's tools have always read.
#include <algorithm>
#include <iterator>
#include <vector>

#include "belts/ConveyorSegment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "foundation/Log.h"
#include "world/Chunk.h"

using ConnectionType = SegmentConnection::ConnectionType;

namespace {

// Every segment that delivers into the segment, each with its output cleared.
std::vector<ConveyorSegment*> detachFeeders(ConveyorSegment& segment, bool sideLoadersOnly) {
    // The feeders are collected before an output is cleared, so that the walk over
    // vec_incomingConnections is over by the time clearing can take entries out of it. The caller
    // keeps the returned list and refreshes those outputs once the pieces have their new places.
    std::vector<ConveyorSegment*> feeders;
    for (const SegmentConnection& entry : segment.vec_incomingConnections) {
        if (!sideLoadersOnly || entry.connectionType == ConnectionType::SIDE_LOADER) {
            feeders.push_back(entry.linkedSegment);
        }
    }
    for (ConveyorSegment* feeder : feeders) {
        feeder->clearOutputConnectionWithoutReconnection();
    }
    return feeders;
}

// The piece of a node that moves to another segment belongs to that segment.
BeltLineTemplateNode* adoptPiece(BeltLineTemplateNode* node, ConveyorSegment* segment) {
    // A node may carry no piece. Where it does, relatedSegment has to follow the move, because a
    // split starts from it to find the segment to cut.
    if (node->beltLineTemplate != nullptr) {
        node->beltLineTemplate->relatedSegment = segment;
    }
    return node;
}

// Takes a marked segment out of the queue and clears its mark in one go, which is what lets it be
// queued again at another end or be deleted. An unmarked segment is left as it is.
void unqueue(ConveyorSegmentGraph& graph, ConveyorSegment* segment) {
    if (segment->isMarkedForMerge) {
        graph.deQueueConveyorSegmentFromMerge(segment->id);
        segment->isMarkedForMerge = false;
    }
}

// The mark is set after queueing, not before, because queueConveyorSegmentForMerge refuses a
// segment that already carries it. The result is ignored, so the caller has to pass an unqueued
// segment.
void queueMarked(ConveyorSegmentGraph& graph, ConveyorSegment* segment, int32_t mode) {
    graph.queueConveyorSegmentForMerge(segment, mode);
    segment->isMarkedForMerge = true;
}

}  // namespace

ConveyorSegmentGraph* conveyorSegmentGraph = nullptr;

ConveyorSegmentGraph::ConveyorSegmentGraph() {
    conveyorSegmentGraph = this;
}

ConveyorSegmentGraph::~ConveyorSegmentGraph() {
    // The registry is swapped into a local map first: a deleted segment leaves the registry, and
    // an erase from the map being walked would break the loop. The queue is emptied beforehand
    // too, so it holds no pointer to a deleted segment.
    std::map<uint64_t, ConveyorSegment*> segments;
    segments.swap(map_conveyorSegments);
    umap_conveyorSegments.clear();
    map_conveyorSegments_markedForMerge.clear();
    list_conveyorSegments_markedForMerge.clear();
    for (const auto& [id, segment] : segments) {
        delete segment;
    }
    // Cleared only after the deletes, so the graph can still be reached while they run, and only
    // if no later graph has taken the global over.
    if (conveyorSegmentGraph == this) {
        conveyorSegmentGraph = nullptr;
    }
}

void ConveyorSegmentGraph::registerConveyorSegment(ConveyorSegment* segment) {
    umap_conveyorSegments[segment->id] = segment;
    map_conveyorSegments[segment->id] = segment;
    conveyorSystemIterationArray.rebuildFlag = 1;
}

// The iteration array still holds the segment's raw pointer after this. The flag has to make the
// tick rebuild it before the belts advance again.
void ConveyorSegmentGraph::forgetConveyorSegment(uint64_t segmentId) {
    umap_conveyorSegments.erase(segmentId);
    map_conveyorSegments.erase(segmentId);
    conveyorSystemIterationArray.rebuildFlag = 1;
}

ConveyorSegment* ConveyorSegmentGraph::getConveyorSegmentById(uint64_t segmentId) const {
    const auto found = umap_conveyorSegments.find(segmentId);
    return found != umap_conveyorSegments.end() ? found->second : nullptr;
}

// On success the segment remembers its list position in mergeQueueEntry. Iterators of a std::list
// stay valid while other entries come and go, so the segment can later be taken out from the
// middle without a search. Setting the mark is left to the caller.
bool ConveyorSegmentGraph::queueConveyorSegmentForMerge(ConveyorSegment* segment, int32_t mode) {
    if (segment->isMarkedForMerge) {
        logError("BuildingManager::queueConveyorSegmentForMerge: segment tracking bool is already true!");
        return false;
    }
    // The list holds exactly the map's segments, so the map answers for both.
    if (map_conveyorSegments_markedForMerge.count(segment->id) > 0) {
        logError("BuildingManager::queueConveyorSegmentForMerge: already inside merge map!");
        return false;
    }
    if (mode == MERGE_QUEUE_FRONT) {
        list_conveyorSegments_markedForMerge.push_front(segment);
        segment->mergeQueueEntry = list_conveyorSegments_markedForMerge.begin();
    } else if (mode == MERGE_QUEUE_BACK) {
        list_conveyorSegments_markedForMerge.push_back(segment);
        segment->mergeQueueEntry = std::prev(list_conveyorSegments_markedForMerge.end());
    } else {
        fatalError("BuildingManager::queueConveyorSegmentForMerge: invalid mode");
    }
    map_conveyorSegments_markedForMerge.emplace(segment->id, segment);
    return true;
}

// The segment's mark is still set on return. The caller clears it before calling
// mergeConveyorSegment, which asserts that it is clear.
ConveyorSegment* ConveyorSegmentGraph::takeMergeQueueFront() {
    ConveyorSegment* segment = list_conveyorSegments_markedForMerge.front();
    list_conveyorSegments_markedForMerge.pop_front();
    map_conveyorSegments_markedForMerge.erase(segment->id);
    return segment;
}

// Leaves isMarkedForMerge alone; unqueue is the helper that clears it as well. An id that is not
// queued only logs a warning.
void ConveyorSegmentGraph::deQueueConveyorSegmentFromMerge(uint64_t segmentId) {
    const auto inMap = map_conveyorSegments_markedForMerge.find(segmentId);
    if (inMap == map_conveyorSegments_markedForMerge.end()) {
        logWarning("BuildingManager::deQueueConveyorSegmentFromMerge: not inside merge map!");
        return;
    }
    // The list holds exactly the map's segments, each with its entry.
    list_conveyorSegments_markedForMerge.erase(inMap->second->mergeQueueEntry);
    // The map entry goes last, since the list position was read through it.
    map_conveyorSegments_markedForMerge.erase(inMap);
}

// Does at most one merge per call and queues whatever may merge next, so a long chain is joined
// over several ticks. canMergeIntoOutput both answers and fills limit, the number of the target's
// pieces, counted from its input end, that the segment may join.
void ConveyorSegmentGraph::mergeConveyorSegment(ConveyorSegment* segment) {
    if (segment->isMarkedForMerge) {
        quorAssertFailed("segment->isMarkedForMerge == false");
    }
    int32_t limit = 0;
    // Upstream first: a feeder that may join this segment goes next, before anything else.
    const std::vector<SegmentConnection> incoming = segment->vec_incomingConnections;
    for (const SegmentConnection& entry : incoming) {
        if (entry.connectionType != ConnectionType::DIRECT_CONNECTION) {
            continue;
        }
        // In a loop of direct connections there is no furthest upstream segment to begin with, so
        // the preference for feeders is dropped and the segment goes on to its own output.
        if (segment->isInDirectLoop()) {
            break;
        }
        ConveyorSegment* feeder = entry.linkedSegment;
        if (feeder->canMergeIntoOutput(limit)) {
            // Unqueued first because a queued feeder would be refused; this moves it from wherever
            // it stands to the front. The present segment is not queued again here: it gets its
            // turn as the result of the feeder's merge, if it can still merge then.
            unqueue(*this, feeder);
            queueMarked(*this, feeder, MERGE_QUEUE_FRONT);
            return;
        }
    }
    if (segment->outputConnection.connectionType != ConnectionType::DIRECT_CONNECTION ||
        !segment->canMergeIntoOutput(limit)) {
        return;
    }
    ConveyorSegment* target = segment->outputConnection.linkedSegment;
    // The target is too long to be joined whole, so only its last limit pieces are cut off for the
    // merge. With 10 pieces and a limit of 4, cut goes from the tail, piece 10, back to piece 6;
    // pieces 7 to 10 become a new segment and 1 to 6 stay in the old one.
    if (limit < target->cll_beltLineTemplates.nodeCount) {
        BeltLineTemplateNode* cut = target->cll_beltLineTemplates.tail;
        for (int32_t i = 0; i < limit; ++i) {
            cut = cut->links.previous;
        }
        splitSegmentAfterBeltLineTemplate(cut->beltLineTemplate);
        // Read again because the split relinked this segment's output: it now feeds the new,
        // shorter segment, which in turn must feed the remainder directly.
        ConveyorSegment* newTarget = segment->outputConnection.linkedSegment;
        if (newTarget == nullptr ||
            newTarget->outputConnection.connectionType != ConnectionType::DIRECT_CONNECTION) {
            quorAssertFailed("segment->outputConnection.linkedSegment->outputConnection.connectionType == "
                             "SegmentConnection::ConnectionType::DIRECT_CONNECTION");
            return;
        }
        ConveyorSegment* rest = newTarget->outputConnection.linkedSegment;
        if (!rest->isMarkedForMerge) {
            queueMarked(*this, rest, MERGE_QUEUE_BACK);
        }
    }
    // Either the old target or the part just cut from it, so it must not be replaced by the target
    // variable above.
    ConveyorSegment* merged = segment->outputConnection.linkedSegment;
    mergeTwoConveyorSegments(merged, segment);
    // A result that can go on merging keeps its place at the front. Otherwise the segment after it
    // gets a chance, but at the back of the queue.
    if (merged->canMergeIntoOutput(limit)) {
        unqueue(*this, merged);
        queueMarked(*this, merged, MERGE_QUEUE_FRONT);
    } else if (merged->outputConnection.connectionType == ConnectionType::DIRECT_CONNECTION) {
        ConveyorSegment* next = merged->outputConnection.linkedSegment;
        if (next->canMergeIntoOutput(limit)) {
            unqueue(*this, next);
            queueMarked(*this, next, MERGE_QUEUE_BACK);
        }
    }
}

void ConveyorSegmentGraph::mergeTwoConveyorSegments(ConveyorSegment* target, ConveyorSegment* source) {
    // The source is deleted at the end, so it must leave the queue now, or the queue would keep a
    // dangling pointer.
    unqueue(*this, source);
    source->clearOutputConnectionWithoutReconnection();
    const std::vector<ConveyorSegment*> sourceFeeders = detachFeeders(*source, false);
    // The target's side loaders are let go while its belt grows and are linked again at the end,
    // against the longer belt.
    const std::vector<ConveyorSegment*> sideLoaders = detachFeeders(*target, true);

    for (const auto& [chunkId, chunk] : source->map_relatedChunks) {
        target->map_relatedChunks.emplace(chunkId, chunk);
        chunk->enterConveyorSegment(target->id, target);
    }
    // The head of a piece list is the output end, the tail the input end. Taking from the source's
    // head and adding at the target's tail therefore keeps the pieces in belt order.
    while (source->cll_beltLineTemplates.nodeCount > 0) {
        target->cll_beltLineTemplates.addLast(adoptPiece(source->cll_beltLineTemplates.removeFirst(), target));
    }

    // The source's output end joins the target's input end.
    BeltLine& into = target->beltLine;
    BeltLine& from = source->beltLine;
    // Kept from before the widening, because the source's items are later placed behind the
    // target's old length.
    const int32_t targetWidth = into.widthInSlots;
    into.widthInSlots += from.widthInSlots;
    const bool targetHasItems = into.cll_itemNodes.nodeCount > 0;
    const bool sourceHasItems = from.cll_itemNodes.nodeCount > 0;
    // The gap behind the target's last item now runs on into the source. With 5 free slots behind
    // it and 3 in front of the source's first item it becomes 8; with an empty source 20 slots
    // wide it becomes 25.
    if (targetHasItems) {
        into.cll_itemNodes.tail->emptySlotsAfterItem += sourceHasItems ? from.emptySlotsInFront : from.widthInSlots;
    }
    if (sourceHasItems) {
        while (from.cll_itemNodes.nodeCount > 0) {
            into.cll_itemNodes.addLast(from.cll_itemNodes.removeFirst());
        }
        // If the target had items, its first gap or overlap may have changed at the seam and is
        // looked up again. If not, the source's values carry over, since the nodes themselves
        // moved, and the front gap grows by the target's length: 40 slots plus 3 gives 43.
        if (targetHasItems) {
            into.refreshFirstItemWithGap(into.firstItemIdWithGapBehindIt);
            into.refreshFirstItemWithOverlap(into.firstItemIdWithOverlap);
        } else {
            into.emptySlotsInFront = targetWidth + from.emptySlotsInFront;
            into.firstItemIdWithGapBehindIt = from.firstItemIdWithGapBehindIt;
            into.firstItemIdWithOverlap = from.firstItemIdWithOverlap;
        }
        // The source must not keep pointers to items that now belong to the target.
        from.firstItemIdWithGapBehindIt = nullptr;
        from.firstItemIdWithOverlap = nullptr;
    }

    for (ConveyorSegment* feeder : sourceFeeders) {
        feeder->refreshOutputConnection();
    }
    for (ConveyorSegment* feeder : sideLoaders) {
        feeder->refreshOutputConnection();
    }
    delete source;
}

void ConveyorSegmentGraph::splitSegmentAfterBeltLineTemplate(BeltLineTemplate* beltLineTemplate) {
    // The existing segment keeps the output end, its id and its queue state; the new segment gets
    // the input end and is not queued here. Pass a piece with at least one piece behind it, since
    // otherwise nothing moves and an empty segment is registered.
    ConveyorSegment* rest = beltLineTemplate->relatedSegment;
    BeltLineTemplateNode* cut = rest != nullptr ? rest->findBeltLineTemplateNode(beltLineTemplate->id) : nullptr;
    if (cut == nullptr) {
        logError("BuildingManager::splitSegmentAfterBeltLineTemplate: couldn't find blt {}", beltLineTemplate->id);
        return;
    }
    // The output end stays with rest, so a link into a balancer can stay as it is. It is neither
    // cleared here nor refreshed below, and the two tests have to agree.
    const bool intoBalancer = rest->outputConnection.connectionType == ConnectionType::BALANCER_INPUT;
    if (!intoBalancer) {
        rest->clearOutputConnectionWithoutReconnection();
    }
    const std::vector<ConveyorSegment*> feeders = detachFeeders(*rest, false);

    auto* upstream = new ConveyorSegment();
    while (rest->cll_beltLineTemplates.tail != cut) {
        upstream->cll_beltLineTemplates.addFirst(adoptPiece(rest->cll_beltLineTemplates.removeLast(), upstream));
    }
    BeltLine& upstreamBelt = upstream->beltLine;
    BeltLine& restBelt = rest->beltLine;
    int32_t upstreamWidth = 0;
    for (const BeltLineTemplateNode* node = upstream->cll_beltLineTemplates.head; node != nullptr;
         node = node->links.next) {
        upstreamWidth += node->beltLineTemplate != nullptr ? node->beltLineTemplate->slotLength : 0;
    }
    upstreamBelt.widthInSlots = upstreamWidth;
    if (upstream->cll_beltLineTemplates.head != nullptr && upstream->cll_beltLineTemplates.head->beltLineTemplate) {
        upstreamBelt.conveyorSpeed_slotsPerTick =
            upstream->cll_beltLineTemplates.head->beltLineTemplate->conveyorSpeed_slotsPerTick;
    }
    // Positions are counted in slots from the output end. A belt of 40 slots that gives up 10 has
    // its boundary at 30.
    const int32_t boundary = restBelt.widthInSlots - upstreamWidth;

    // Items whose centre lies on the boundary or behind it go upstream.
    int32_t centre = restBelt.emptySlotsInFront + BeltSlots::FRONT_TO_CENTRE;
    int32_t lastKeptCentre = 0;
    int32_t firstMovedCentre = 0;
    int32_t kept = 0;
    // Adding the gap and one item length goes from one centre to the next. With centres at 12, 25
    // and 31 and a boundary at 30, two items are kept, lastKeptCentre is 25 and the walk stops at
    // 31.
    for (const ConveyorItemNode* node = restBelt.cll_itemNodes.head; node != nullptr && centre < boundary;
         node = node->links.next) {
        lastKeptCentre = centre;
        ++kept;
        centre += node->emptySlotsAfterItem + BeltSlots::ITEM_LENGTH;
    }
    firstMovedCentre = centre;
    // Noted before the loop below brings the count down to kept. Without an item to move,
    // firstMovedCentre belongs to no item and must not be used.
    const bool moves = restBelt.cll_itemNodes.nodeCount > kept;
    while (restBelt.cll_itemNodes.nodeCount > kept) {
        upstreamBelt.cll_itemNodes.addFirst(restBelt.cll_itemNodes.removeLast());
    }
    if (kept > 0) {
        // The last kept item's gap now ends at the boundary instead of at the next item or the old
        // belt end. It comes out negative when the item reaches across the boundary, as does the
        // front gap of the upstream belt below.
        restBelt.cll_itemNodes.tail->emptySlotsAfterItem = boundary - lastKeptCentre - BeltSlots::CENTRE_TO_BEHIND;
    }
    if (moves) {
        upstreamBelt.emptySlotsInFront = firstMovedCentre - boundary - BeltSlots::FRONT_TO_CENTRE;
    }
    restBelt.widthInSlots = boundary;
    for (BeltLine* belt : {&restBelt, &upstreamBelt}) {
        // Null is passed instead of the stored nodes, because a stored node may by now lie in the
        // other belt.
        belt->refreshFirstItemWithGap(nullptr);
        belt->refreshFirstItemWithOverlap(nullptr);
    }
    registerConveyorSegment(upstream);

    rest->refreshRelatedChunks();
    upstream->refreshRelatedChunks();
    if (!intoBalancer) {
        rest->refreshOutputConnection();
    }
    // Linking waits until pieces, widths and chunks of both parts are settled. The upstream part
    // then finds rest, and the former feeders find whichever part they now deliver into.
    upstream->refreshOutputConnection();
    for (ConveyorSegment* feeder : feeders) {
        feeder->refreshOutputConnection();
    }
}

void ConveyorSegmentGraph::separateBeltLineTemplateIntoSingleSegment(BeltLineTemplate* beltLineTemplate) {
    ConveyorSegment* segment = beltLineTemplate->relatedSegment;
    if (segment == nullptr || segment->cll_beltLineTemplates.nodeCount == 1) {
        return;
    }
    BeltLineTemplateNode* node = segment->findBeltLineTemplateNode(beltLineTemplate->id);
    if (node == segment->cll_beltLineTemplates.head) {
        splitSegmentAfterBeltLineTemplate(beltLineTemplate);
    } else if (node == segment->cll_beltLineTemplates.tail) {
        splitSegmentAfterBeltLineTemplate(node->links.previous->beltLineTemplate);
    } else if (node != nullptr) {
        // A piece in the middle needs two cuts. With A B C D from the output end and B wanted, the
        // first leaves A B and C D, the second A, B and C D.
        BeltLineTemplate* previous = node->links.previous->beltLineTemplate;
        splitSegmentAfterBeltLineTemplate(beltLineTemplate);
        splitSegmentAfterBeltLineTemplate(previous);
    }
    // relatedSegment is read again, since a cut may have moved the piece into a new segment.
    if (beltLineTemplate->relatedSegment->cll_beltLineTemplates.nodeCount != 1) {
        logError("BuildingManager::separateBeltLineTemplateIntoSingleSegment CRITICAL ERROR");
    }
}

std::vector<uint64_t> ConveyorSegmentGraph::conveyorSegmentMergeQueueIds() const {
    std::vector<uint64_t> ids;
    for (const ConveyorSegment* segment : list_conveyorSegments_markedForMerge) {
        ids.push_back(segment->id);
    }
    return ids;
}

void ConveyorSegmentGraph::loadConveyorSegmentMergeQueue(const std::vector<uint64_t>& segmentIds) {
    for (const uint64_t segmentId : segmentIds) {
        ConveyorSegment* segment = getConveyorSegmentById(segmentId);
        if (segment == nullptr) {
            logError("BuildingManager::initFromSavegame: could not find segment for merge list load.");
            continue;
        }
        // A repeated id is refused by the map and must not reach the list either, or the two would
        // no longer hold the same segments. The segments have to be registered before this runs.
        if (!map_conveyorSegments_markedForMerge.emplace(segmentId, segment).second) {
            logError("BuildingManager::initFromSavegame: critical error in merge list build.");
            continue;
        }
        list_conveyorSegments_markedForMerge.push_back(segment);
        segment->mergeQueueEntry = std::prev(list_conveyorSegments_markedForMerge.end());
    }
}
