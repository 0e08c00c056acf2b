/*
 * Works out which conveyors an upgrade in place covers, previews it and carries it out. A
 * ConveyorTierPair is resolved from either of its two templates and says which item a given
 * conveyor costs. For a run, one walk goes from the start piece downstream and then upstream,
 * recording both the pieces it reaches and those the held items pay for. Preview, plan and upgrade
 * each repeat that walk, so they agree only while the belts and the held items stay the same. The
 * upgrade then cuts the run free at both ends, converts whole segments and queues them to merge
 * again.
 */
#include "belts/ConveyorUpgrade.h"

#include <algorithm>
#include <set>

#include "belts/BeltPieceOwners.h"
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "buildings/ManagedRenderingSystem.h"
#include "foundation/Log.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "world/Chunk.h"

namespace {

int32_t heldCount(const QuorInventoryInternal& inventory, const ItemTemplate* item) {
    // Capped before the cast, so that a huge count does not turn negative and look like nothing
    // held: 3,000,000,000 items give 2,147,483,647.
    return static_cast<int32_t>(std::min<uint64_t>(inventory.countItemsOfTemplate(item), INT32_MAX));
}

// The variant of the item's building list, or null.
BuildableObjectTemplate* buildingVariant(const ItemTemplate* item, int32_t index) {
    return item != nullptr && index < item->relatedBuildingCount ? item->relatedBuildings[static_cast<size_t>(index)]
                                                                 : nullptr;
}

// One walk's shared state: the counters of held items both directions draw from.
class ConveyorUpgradeWalk {
public:
    // The pair and the run are kept by reference and have to outlive the walk.
    ConveyorUpgradeWalk(const ConveyorTierPair& pair, ConveyorUpgradeRun& run, int32_t nonFixedHeld, int32_t fixedHeld)
        : pair_(pair), run_(run), nonFixedHeld_(nonFixedHeld), fixedHeld_(fixedHeld) {}

    // Records a reached conveyor whether or not it can be paid for, so the system totals describe
    // the whole line. Cost and refund are booked in trySelect.
    void count(ConveyorEntity& conveyor) {
        run_.visited.push_back(&conveyor);
        addOne(run_.systemOldItems, conveyor.buildableObjectTemplate->itemTemplate);
        addOne(run_.systemNewItems, pair_.kindItem(conveyor));
    }
    // Selects the conveyor when an item of its kind is left; false otherwise.
    bool trySelect(ConveyorEntity& conveyor) {
        // A reference, so that the decrement below reaches the shared counter. Slopes and other
        // pieces draw on separate stocks, and one kind cannot pay for the other.
        int32_t& held = conveyor.hasFixedConveyorType() ? fixedHeld_ : nonFixedHeld_;
        if (held <= 0) {
            return false;
        }
        --held;
        run_.upgradeList.push_back(&conveyor);
        addOne(run_.cost, pair_.kindItem(conveyor));
        addOne(run_.refund, conveyor.buildableObjectTemplate->itemTemplate);
        return true;
    }
    // A segment entered for the first time at the start's belt speed.
    bool enter(const ConveyorSegment* segment) {
        // The insertion comes first, so a segment counts as visited even when its speed rules it
        // out. A second visit is refused, which is what ends the walk on a belt that runs in a
        // circle.
        return visitedSegments_.insert(segment->id).second &&
               segment->beltLine.conveyorSpeed_slotsPerTick == startSpeed;
    }
    // Counts (and while open selects) the node's conveyor; false at a piece that is not one.
    bool step(BeltLineTemplateNode* node, bool& open, BeltLineTemplateNode*& end) {
        ConveyorEntity* conveyor = node->beltLineTemplate != nullptr ? asConveyor(node->beltLineTemplate->owner)
                                                                     : nullptr;
        if (conveyor == nullptr) {
            return false;
        }
        count(*conveyor);
        // Once a piece cannot be paid for, open stays false in this direction and the rest is only
        // counted, so the selection has no holes. With three plain items and no slope item, a
        // start and its neighbour, both plain, are selected, the slope after them closes the run,
        // and a plain piece behind the slope is left out although one item remains.
        if (open) {
            open = trySelect(*conveyor);
            if (open) {
                end = node;
            }
        }
        return true;
    }

    std::set<uint64_t> visitedSegments_;
    // Has to be set before the first call of enter, which compares the speed of neighbouring
    // segments with it.
    int32_t startSpeed = 0;

private:
    static void addOne(ItemSet& set, ItemTemplate* item) {
        if (item != nullptr) {
            ItemSets::addItem(set, item, 1);
        }
    }

    const ConveyorTierPair& pair_;
    ConveyorUpgradeRun& run_;
    // What is left of each kind. Only trySelect lowers these, and not below zero.
    int32_t nonFixedHeld_;
    int32_t fixedHeld_;
};

// The next piece towards the output end, leaving the segment through a direct output.
BeltLineTemplateNode* nextDownstream(ConveyorUpgradeWalk& walk, BeltLineTemplateNode* node, ConveyorSegment*& segment) {
    // The list head is the output end, so going downstream means following previous.
    if (node->links.previous != nullptr) {
        return node->links.previous;
    }
    const SegmentConnection& output = segment->outputConnection;
    if (output.connectionType != SegmentConnection::ConnectionType::DIRECT_CONNECTION ||
        output.linkedSegment == nullptr || !walk.enter(output.linkedSegment)) {
        return nullptr;
    }
    // The caller's segment variable changes together with the node, because the next step reads
    // its output. The new segment is entered at its tail, the input end; null from an empty one
    // would end the walk.
    segment = output.linkedSegment;
    return segment->cll_beltLineTemplates.tail;
}

// The next piece towards the input end, entering the segment that feeds it directly (the
// last of them when several do).
BeltLineTemplateNode* nextUpstream(ConveyorUpgradeWalk& walk, BeltLineTemplateNode* node, ConveyorSegment*& segment) {
    if (node->links.next != nullptr) {
        return node->links.next;
    }
    ConveyorSegment* feeder = nullptr;
    for (const SegmentConnection& entry : segment->vec_incomingConnections) {
        if (entry.connectionType != SegmentConnection::ConnectionType::DIRECT_CONNECTION) {
            continue;
        }
        // One direct feeder that is null, already visited or of another speed ends the walk at
        // once, even if a usable one was found before it. Feeders that were entered but not
        // followed stay marked as visited.
        if (entry.linkedSegment == nullptr || !walk.enter(entry.linkedSegment)) {
            return nullptr;
        }
        feeder = entry.linkedSegment;
    }
    if (feeder == nullptr) {
        return nullptr;
    }
    segment = feeder;
    return segment->cll_beltLineTemplates.head;
}

// The preview of one piece: its mesh container and its place, turned and grown a little.
void addConveyorUpgradePreview(const ConveyorEntity& conveyor, ManagedRenderingSystem& rendering,
                               const std::array<int32_t, 4>& containers) {
    const AABB& box = conveyor.aabb;
    const bool fixed = conveyor.hasFixedConveyorType();
    // The key picks one of the four containers. Slopes share key 1, whatever their direction; the
    // other conveyors are told apart by type, and a type not listed here gets no preview.
    int32_t meshKey = 1;
    if (!fixed) {
        switch (conveyor.conveyorType) {
            case ConveyorType::STRAIGHT: meshKey = 0; break;
            case ConveyorType::CURVE_FROM_POSITIVE_Z: meshKey = 2; break;
            case ConveyorType::CURVE_FROM_NEGATIVE_Z: meshKey = 3; break;
            default: return;
        }
    }
    // orientationY counts quarter turns, so 3 becomes 270 degrees. A falling slope uses the same
    // mesh as a rising one and is turned by another half turn.
    float yaw = static_cast<float>(conveyor.orientationY) * 90.0f;
    if (fixed && conveyor.conveyorType == ConveyorType::SLOPE_FALLING) {
        yaw += 180.0f;
    }
    // The middle of the box, lowered by half a slot of height for a plain piece and by a whole one
    // for a slope. A plain box at y 10 with height 1 gives 10 + 0.5 - 0.5 = 10.
    const Float3 position{static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f,
                          static_cast<float>(box.y) + static_cast<float>(box.wy) / 2.0f - (fixed ? 1.0f : 0.5f),
                          static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f};
    const Matrix4x4 matrix =
        Matrix4x4::TRS(position, eulerDegreesToQuaternion(0.0f, yaw, 0.0f), Float3{1.05f, 1.05f, 1.05f});
    rendering.mrcs[static_cast<size_t>(containers[static_cast<size_t>(meshKey)])].list.add(matrix);
}

}  // namespace

bool ConveyorTierPair::of(BuildableObjectTemplate& tmpl, const char* caller, ConveyorTierPair& pair) {
    // Either template of a tier leads to the same pair: the given one fills the slot of its own
    // kind and its twin the other. After a false result the pair may be half filled and must not
    // be used.
    BuildableObjectTemplate* twin = tmpl.typeSpecificData.conveyorData.upgradeTemplate;
    const bool fixed = tmpl.typeSpecificData.conveyorData.isSlopeConveyor;
    pair.fixed = fixed ? &tmpl : twin;
    pair.nonFixed = fixed ? twin : &tmpl;
    // The null test has to stand first, because the twin is one of the two templates whose items
    // are read after it. A twin of the same kind is refused, since the pair would then lack a
    // slope or a plain conveyor.
    if (twin == nullptr || twin->typeSpecificData.conveyorData.isSlopeConveyor == fixed ||
        pair.fixed->itemTemplate == nullptr || pair.nonFixed->itemTemplate == nullptr) {
        logError("{}: conveyor template {} has no twin of the other kind with items.", caller, tmpl.identifier);
        return false;
    }
    // The slope item builds both directions: variant 0 of its building list is taken as rising,
    // variant 1 as falling.
    pair.risingSlope = buildingVariant(pair.fixed->itemTemplate, 0);
    pair.fallingSlope = buildingVariant(pair.fixed->itemTemplate, 1);
    if (pair.risingSlope == nullptr || pair.fallingSlope == nullptr) {
        logError("{}: the slope item of {} lacks its two building variants.", caller, tmpl.identifier);
        return false;
    }
    return true;
}

ItemTemplate* ConveyorTierPair::kindItem(const ConveyorEntity& conveyor) const {
    return conveyor.hasFixedConveyorType() ? fixed->itemTemplate : nonFixed->itemTemplate;
}

int32_t ConveyorTierPair::heldFixed(const QuorInventoryInternal& inventory) const {
    return heldCount(inventory, fixed->itemTemplate);
}

int32_t ConveyorTierPair::heldNonFixed(const QuorInventoryInternal& inventory) const {
    return heldCount(inventory, nonFixed->itemTemplate);
}

void collectConveyorUpgradeRun(ConveyorEntity& start, const ConveyorTierPair& pair, int32_t nonFixedHeld,
                               int32_t fixedHeld, ConveyorUpgradeRun& run) {
    ConveyorUpgradeWalk walk(pair, run, nonFixedHeld, fixedHeld);
    walk.count(start);
    // The start draws its item before its neighbours do. If it cannot be paid for, nothing else is
    // selected, but the line is still walked and counted.
    const bool selected = walk.trySelect(start);
    ConveyorSegment* startSegment = start.beltLineTemplate.relatedSegment;
    BeltLineTemplateNode* startNode =
        startSegment != nullptr ? startSegment->findBeltLineTemplateNode(start.beltLineTemplate.id) : nullptr;
    // Without a node there is nothing to walk from. The start has been counted by then, but the
    // run gets no ends, which planConveyorExchange reports as no run.
    if (startNode == nullptr) {
        return;
    }
    run.downstreamEnd = selected ? startNode : nullptr;
    run.upstreamEnd = selected ? startNode : nullptr;
    // Entered by hand, so that a belt leading back to its beginning stops here and does not count
    // the start segment's pieces twice.
    walk.visitedSegments_.insert(startSegment->id);
    walk.startSpeed = start.beltLineTemplate.conveyorSpeed_slotsPerTick;

    bool open = selected;
    ConveyorSegment* segment = startSegment;
    for (BeltLineTemplateNode* node = nextDownstream(walk, startNode, segment);
         node != nullptr && walk.step(node, open, run.downstreamEnd); node = nextDownstream(walk, node, segment)) {
    }
    // The second direction starts from the same piece with a fresh open state and segment, but
    // with the visited segments and the item counters of the first. Downstream pieces are
    // therefore paid for first, and a circle already walked is not walked again.
    open = selected;
    segment = startSegment;
    for (BeltLineTemplateNode* node = nextUpstream(walk, startNode, segment);
         node != nullptr && walk.step(node, open, run.upstreamEnd); node = nextUpstream(walk, node, segment)) {
    }
}

ConveyorSystemUpgradePreview previewConveyorSystemUpgrade(ConveyorEntity& clicked, const ConveyorTierPair& pair,
                                                          int32_t mode, const QuorInventoryInternal* held,
                                                          ManagedRenderingSystem& rendering) {
    ConveyorSystemUpgradePreview preview;
    // Without an inventory both counts are zero, so hasItems stays 0 and the preview ends before
    // anything is drawn.
    const int32_t fixedHeld = held != nullptr ? pair.heldFixed(*held) : 0;
    const int32_t nonFixedHeld = held != nullptr ? pair.heldNonFixed(*held) : 0;
    preview.hasItems = (clicked.hasFixedConveyorType() ? fixedHeld : nonFixedHeld) > 0 ? 1 : 0;
    std::array<int32_t, 4> containers{};
    for (size_t key = 0; key < containers.size(); ++key) {
        containers[key] = rendering.getMrcIdx(key);
    }
    if (preview.hasItems == 0) {
        return preview;
    }
    // Mode 1 previews the clicked piece alone and returns without walking the line, so
    // totalsWritten is not set.
    if (mode == 1) {
        addConveyorUpgradePreview(clicked, rendering, containers);
        return preview;
    }
    ConveyorUpgradeRun run;
    collectConveyorUpgradeRun(clicked, pair, nonFixedHeld, fixedHeld, run);
    // The totals come from the visited pieces, not from the selected ones, so they tell what the
    // whole line would need.
    for (const ConveyorEntity* conveyor : run.visited) {
        ++(conveyor->hasFixedConveyorType() ? preview.fixedTotal : preview.nonFixedTotal);
    }
    for (const ConveyorEntity* conveyor : run.upgradeList) {
        // Pieces in chunks that are not visible are left out of the drawing only; the totals above
        // include them.
        if (conveyor->anchoredChunk != nullptr && conveyor->anchoredChunk->isVisible == 1) {
            addConveyorUpgradePreview(*conveyor, rendering, containers);
        }
    }
    preview.totalsWritten = true;
    preview.enough = 1;
    // One kind falling short is enough to clear the flag, and both differences are then written.
    // With 5 slopes and 3 held, 2 are missing; a kind that is fully covered gets zero or less.
    if (fixedHeld < preview.fixedTotal || nonFixedHeld < preview.nonFixedTotal) {
        preview.enough = 0;
        preview.fixedMissing = preview.fixedTotal - fixedHeld;
        preview.nonFixedMissing = preview.nonFixedTotal - nonFixedHeld;
    }
    return preview;
}

namespace {

// The exchange of one piece, or of the run the held items pay for.
bool planConveyorExchange(ConveyorEntity& start, const ConveyorTierPair& pair, bool singlePiece,
                          const QuorInventoryInternal& held, ConveyorUpgradeRun& run) {
    // A single piece is planned without looking at the held items, so the caller has to check that
    // the item is there.
    if (singlePiece) {
        ItemSets::addItem(run.refund, start.buildableObjectTemplate->itemTemplate, 1);
        ItemSets::addItem(run.cost, pair.kindItem(start), 1);
        return true;
    }
    collectConveyorUpgradeRun(start, pair, pair.heldNonFixed(held), pair.heldFixed(held), run);
    // Both ends are set only if the start was found in its segment and could be paid for.
    return run.downstreamEnd != nullptr && run.upstreamEnd != nullptr;
}

void queueForMergeUnlessMarked(ConveyorSegmentGraph& graph, ConveyorSegment* segment) {
    // The mark is tested first because queueing a marked segment again would log an error.
    if (segment != nullptr && !segment->isMarkedForMerge) {
        graph.queueConveyorSegmentForMerge(segment, ConveyorSegmentGraph::MERGE_QUEUE_BACK);
        segment->isMarkedForMerge = true;
    }
}

void upgradeSegment(ConveyorSegment* segment, const ConveyorTierPair& pair, int32_t speed) {
    segment->conveyorUpgradeCallback(pair.nonFixed, pair.risingSlope, pair.fallingSlope, speed);
}

}  // namespace

bool ConveyorSegmentGraph::planConveyorUpgrade(BuildableEntity& start, BuildableObjectTemplate& newTemplate,
                                               bool singlePiece, const QuorInventoryInternal& held, ItemSet& refund,
                                               ItemSet& cost) {
    ConveyorEntity* conveyor = asConveyor(&start);
    ConveyorTierPair pair;
    if (conveyor == nullptr || !ConveyorTierPair::of(newTemplate, "BuildingManager.convertTo", pair)) {
        return false;
    }
    ConveyorUpgradeRun run;
    // Nothing in the world changes here. Refund and cost are written even if the result is false,
    // so the caller has to go by the result; if no pair was found they keep their old contents.
    const bool selected = planConveyorExchange(*conveyor, pair, singlePiece, held, run);
    refund = run.refund;
    cost = run.cost;
    return selected;
}

void ConveyorSegmentGraph::upgradeConveyors(BuildableEntity& start, BuildableObjectTemplate& newTemplate,
                                            bool singlePiece, const QuorInventoryInternal& held) {
    ConveyorEntity* conveyor = asConveyor(&start);
    ConveyorTierPair pair;
    if (conveyor == nullptr || !ConveyorTierPair::of(newTemplate, "BuildingManager.convertTo", pair)) {
        return;
    }
    const int32_t speed = static_cast<int32_t>(newTemplate.typeSpecificData.conveyorData.speed);
    if (singlePiece) {
        BeltLineTemplate& piece = conveyor->beltLineTemplate;
        if (piece.relatedSegment == nullptr) {
            return;
        }
        // The conversion works on a whole segment, so a piece that shares one has to be cut out
        // first or its neighbours would change with it.
        if (piece.relatedSegment->cll_beltLineTemplates.nodeCount > 1) {
            separateBeltLineTemplateIntoSingleSegment(&piece);
        }
        // relatedSegment is read after the separation, which may have put the piece into a new
        // segment.
        upgradeSegment(piece.relatedSegment, pair, speed);
        queueForMergeUnlessMarked(*this, piece.relatedSegment);
        return;
    }
    ConveyorUpgradeRun run;
    // The run is worked out anew, so held must still contain the items to be spent. If they had
    // been taken out already, fewer pieces would be selected.
    if (!planConveyorExchange(*conveyor, pair, false, held, run)) {
        return;
    }
    // The pieces, not their nodes, outlive the splits.
    BeltLineTemplate* downstream = run.downstreamEnd->beltLineTemplate;
    BeltLineTemplate* upstream = run.upstreamEnd->beltLineTemplate;
    // A next piece means that the run ends inside a segment, and the pieces behind it are cut off.
    // For a run B to D in a segment A B C D E, this leaves A B C D and E.
    if (run.upstreamEnd->links.next != nullptr) {
        splitSegmentAfterBeltLineTemplate(upstream);
    }
    if (run.downstreamEnd->links.previous != nullptr) {
        // Cutting behind the neighbour nearer the output makes the run's downstream end the head
        // of its own segment. In the same example A B C D becomes A and B C D.
        splitSegmentAfterBeltLineTemplate(run.downstreamEnd->links.previous->beltLineTemplate);
    }
    // Collected after both cuts, from the upstream end along the direct outputs to the segment
    // that holds the downstream end. The step limit is also read after the cuts, so it includes
    // the segments they added.
    std::vector<ConveyorSegment*> segments{upstream->relatedSegment};
    // A run never holds more segments than the registry.
    for (size_t steps = map_conveyorSegments.size(); segments.back() != downstream->relatedSegment && steps > 0;
         --steps) {
        ConveyorSegment* lastSegmentAdded = segments.back();
        if (lastSegmentAdded->outputConnection.connectionType != SegmentConnection::ConnectionType::DIRECT_CONNECTION) {
            quorAssertFailed(
                "lastSegmentAdded->outputConnection.connectionType == SegmentConnection::ConnectionType::DIRECT_CONNECTION");
        }
        if (lastSegmentAdded->outputConnection.linkedSegment == nullptr) {
            quorAssertFailed("lastSegmentAdded->outputConnection.linkedSegment != nullptr");
        }
        segments.push_back(lastSegmentAdded->outputConnection.linkedSegment);
    }
    for (ConveyorSegment* segment : segments) {
        upgradeSegment(segment, pair, speed);
    }
    // Queueing only lists the segments; the merging itself is left to the tick. They go to the
    // back in belt order, upstream first, and those already queued keep their place.
    for (ConveyorSegment* segment : segments) {
        queueForMergeUnlessMarked(*this, segment);
    }
}
