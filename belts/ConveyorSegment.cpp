/*
 * Keeps a run of belt pieces as one segment with a single line of items. Pieces are listed from
 * the output end, so slot 0 lies at the head piece's output and offsets grow upstream; items are
 * found by walking their gaps from the front. Segments form a graph in which the feeder holds the
 * full output connection and its target a short incoming entry, and both are changed together.
 * Loading runs in stages: segments are restored and their ids resolved, then pieces are linked,
 * and last the segments that still lack a piece are dissolved.
 */
#include "belts/ConveyorSegment.h"

#include <algorithm>
#include <set>

#include "belts/BeltPieceOwners.h"
#include "belts/BeltPools.h"
#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegmentGraph.h"
#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "items/ItemSet.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

using namespace BeltSlots;

namespace {

constexpr int32_t MAX_TEMPLATES_PER_SEGMENT = 100;
// A piece with a loader or a side input ends at most this far from the output end.
constexpr int32_t MAX_LOADER_INDEX = 4;

// The piece may be null: a restored segment first knows its pieces by id only, and
// linkBeltLineTemplate fills in the pointer later.
BeltLineTemplateNode* acquireTemplateNode(uint64_t templateId, BeltLineTemplate* beltLineTemplate) {
    BeltLineTemplateNode* node = beltPools->conveyorBeltLineTemplateNodes.acquire();
    node->beltLineTemplateId = templateId;
    node->beltLineTemplate = beltLineTemplate;
    node->links = {};
    return node;
}

bool hasLoaderConnected(const ConveyorEntity& conveyor) {
    return conveyor.beltLoaderInterface.attachedLoader != nullptr;
}

// Calls visit(node) for every item whose centre lies on the slots [start, end), front first.
template <typename Visit>
void forEachItemOn(const BeltLine& belt, int32_t start, int32_t end, Visit visit) {
    // The walk needs only a running centre. With 10 free slots in front and a gap of 5 behind the
    // first item, the fronts lie at slots 10 and 60 (10 + 45 + 5), each centre FRONT_TO_CENTRE
    // further back.
    int32_t centre = belt.emptySlotsInFront + FRONT_TO_CENTRE;
    // Stopping at the first centre past the range is right only while centres do not run
    // backwards, so no gap may fall below -ITEM_LENGTH.
    for (ConveyorItemNode* node = belt.cll_itemNodes.head; node != nullptr && centre <= end - 1;
         node = node->links.next) {
        // Items in front of the range are visited too, with false, so that a caller can count
        // them.
        visit(node, centre >= start);
        centre += node->emptySlotsAfterItem + ITEM_LENGTH;
    }
}

// The first item whose centre lies on the slots [start, end), with the items in front of it
// and the items on the slots counted; null when none.
ConveyorItemNode* firstItemOn(const BeltLine& belt, int32_t start, int32_t end, int32_t& before, int32_t& on) {
    // before and on are only incremented, so the caller must set them to zero first.
    ConveyorItemNode* result = nullptr;
    forEachItemOn(belt, start, end, [&](ConveyorItemNode* node, bool onSlots) {
        if (onSlots) {
            ++on;
            if (result == nullptr) {
                result = node;
            }
        } else if (result == nullptr) {
            ++before;
        }
    });
    return result;
}

}  // namespace

ConveyorSegment::ConveyorSegment() : id(makeEntityId(EntityIdTag::CONVEYOR_SEGMENT)) {}

// Leaves the segment empty and unregistered; restoreConveyorSegments fills it with
// initFromSavegame and then registers it.
ConveyorSegment::ConveyorSegment(uint64_t savedId) : id(savedId) {}

// Builds a live segment around one piece: it takes over the piece's length and speed, points the
// piece at itself, registers with the graph and enters the piece's chunk. It links no neighbour
// and queues no merge, so that is left to the caller.
ConveyorSegment::ConveyorSegment(BeltLineTemplate* beltLineTemplate) : ConveyorSegment() {
    beltLineTemplate->relatedSegment = this;
    cll_beltLineTemplates.addFirst(acquireTemplateNode(beltLineTemplate->id, beltLineTemplate));
    if (cll_beltLineTemplates.nodeCount != 1) {
        quorAssertFailed("parentSegment->cll_beltLineTemplates.nodeCount == 1");
    }
    beltLine.widthInSlots = beltLineTemplate->slotLength;
    beltLine.conveyorSpeed_slotsPerTick = beltLineTemplate->conveyorSpeed_slotsPerTick;
    conveyorSegmentGraph->registerConveyorSegment(this);
    refreshRelatedChunks();
}

// Expects a segment that is already unhooked, as releaseForDemolition leaves it. Outside the
// game's exit, leftovers are logged and then undone, since a neighbour's linkedSegment would
// otherwise point at freed memory. At exit the neighbours are not touched.
ConveyorSegment::~ConveyorSegment() {
    const bool exiting = pluginManager.gameExitCalled;
    if (!exiting) {
        if (isMarkedForMerge) {
            logWarning("~ConveyorSegment(): segment still marked for merge (not game exit).");
            conveyorSegmentGraph->deQueueConveyorSegmentFromMerge(id);
            isMarkedForMerge = false;
        }
        // BALANCER_INPUT is left out because clearOutputConnectionWithoutReconnection refuses it
        // with an error.
        if (outputConnection.connectionType != ConnectionType::NONE &&
            outputConnection.connectionType != ConnectionType::BALANCER_INPUT) {
            logWarning("~ConveyorSegment(): segment still has an output connection (not game exit).");
            clearOutputConnectionWithoutReconnection();
        }
        if (!vec_incomingConnections.empty()) {
            logWarning("~ConveyorSegment(): segment still has incoming connections (not game exit).");
            // Each call below erases an entry from this segment's own vec_incomingConnections, so
            // the loop has to run over a copy.
            const std::vector<SegmentConnection> incoming = vec_incomingConnections;
            for (const SegmentConnection& entry : incoming) {
                entry.linkedSegment->clearOutputConnectionWithoutReconnection();
            }
        }
        if (cll_beltLineTemplates.nodeCount > 1) {
            logWarning("~ConveyorSegment(): cll_beltLineTemplates.nodeCount > 1 (not game exit).");
        }
    }
    if (conveyorSegmentGraph != nullptr) {
        conveyorSegmentGraph->forgetConveyorSegment(id);
    }
    while (cll_beltLineTemplates.nodeCount > 0) {
        BeltLineTemplateNode* node = cll_beltLineTemplates.removeFirst();
        // At the game's exit the pools go with the game.
        if (!exiting) {
            beltPools->conveyorBeltLineTemplateNodes.release(node);
        }
    }
    leaveRelatedChunks();
}

// The map is this segment's record of the chunks that list it, so they are told before it is
// cleared.
void ConveyorSegment::leaveRelatedChunks() {
    for (const auto& [chunkId, chunk] : map_relatedChunks) {
        chunk->leaveConveyorSegment(id);
    }
    map_relatedChunks.clear();
}

// Gives the piece's first slot by adding up the pieces between it and the output end: with lengths
// 90, 90 and 45 the third starts at 180. The piece is matched by pointer, and -1 means it is not
// in the segment. A restored node without its piece counts as 0 slots, so offsets hold only once
// the pieces ahead are linked.
int32_t ConveyorSegment::offsetOfBeltLineTemplate(const BeltLineTemplate* beltLineTemplate) const {
    int32_t offset = 0;
    for (const BeltLineTemplateNode* node = cll_beltLineTemplates.head; node != nullptr; node = node->links.next) {
        if (node->beltLineTemplate == beltLineTemplate) {
            return offset;
        }
        offset += node->beltLineTemplate != nullptr ? node->beltLineTemplate->slotLength : 0;
    }
    return -1;
}

// Compares the id stored in the node, so it also finds nodes whose piece pointer is still null
// after a load.
BeltLineTemplateNode* ConveyorSegment::findBeltLineTemplateNode(uint64_t beltLineTemplateId) const {
    for (BeltLineTemplateNode* node = cll_beltLineTemplates.head; node != nullptr; node = node->links.next) {
        if (node->beltLineTemplateId == beltLineTemplateId) {
            return node;
        }
    }
    return nullptr;
}

// Writes the link on both sides: the full connection here, and in the target an entry with just
// this segment and the type. The output must be NONE on entry; if it were overwritten, the former
// target would keep an entry for a feeder that no longer feeds it.
void ConveyorSegment::setOutputConnection(ConveyorSegment* target, ConnectionType type,
                                          BeltLineTemplate* targetTemplate) {
    if (outputConnection.connectionType != ConnectionType::NONE) {
        quorAssertFailed("outputConnection.connectionType == SegmentConnection::ConnectionType::NONE");
    }
    outputConnection = SegmentConnection{};
    outputConnection.linkedSegment = target;
    outputConnection.connectionType = type;
    // A side feed stores the target piece's slots with both ends included: offset 90 and length 45
    // give 90 to 134. The numbers count from the output end of the target's segment as it is now,
    // so they hold only while the pieces ahead stay the same.
    if (type == ConnectionType::SIDE_LOADER) {
        const int32_t offset = target->offsetOfBeltLineTemplate(targetTemplate);
        outputConnection.sideLoader_targetBeltlineTemplateId = targetTemplate->id;
        outputConnection.sideLoader_firstValidItemCenterInsertIdx = offset;
        outputConnection.sideLoader_lastValidItemCenterInsertIdx = offset + targetTemplate->slotLength - 1;
        outputConnection.sideLoader_targetIsFirst =
            target->cll_beltLineTemplates.head != nullptr &&
            target->cll_beltLineTemplates.head->beltLineTemplate == targetTemplate;
        outputConnection.sideLoader_targetIsLast =
            target->cll_beltLineTemplates.tail != nullptr &&
            target->cll_beltLineTemplates.tail->beltLineTemplate == targetTemplate;
    }
    if (target != nullptr) {
        SegmentConnection incoming;
        incoming.linkedSegment = this;
        incoming.connectionType = type;
        target->vec_incomingConnections.push_back(incoming);
    }
}

// Removes the link on both sides and leaves the output at NONE, without looking for a new target.
// True means a link was removed. It edits the target's vec_incomingConnections, so a caller
// looping over that vector needs a copy.
bool ConveyorSegment::clearOutputConnectionWithoutReconnection() {
    if (outputConnection.connectionType == ConnectionType::BALANCER_INPUT) {
        logError("ConveyorSegment::clearOutputConnectionWithoutReconnection: invalid call for balancer_input "
                 "conenction.");
        return false;
    }
    if (outputConnection.connectionType == ConnectionType::NONE) {
        return false;
    }
    // linkedSegment must not be null for the types that get here; on load, restoreConveyorSegments
    // keeps this true by resetting direct and side links whose target is missing.
    std::vector<SegmentConnection>& incoming = outputConnection.linkedSegment->vec_incomingConnections;
    const auto entry = std::find_if(incoming.begin(), incoming.end(),
                                    [this](const SegmentConnection& c) { return c.linkedSegment == this; });
    if (entry != incoming.end()) {
        incoming.erase(entry);
    } else {
        logError("clearOutputConnectionWithoutReconnection: crosslink not found!");
    }
    outputConnection = SegmentConnection{};
    return true;
}

// Works out the target from the world: the block in front of the head piece is looked up, and a
// conveyor or balancer there is linked if position and type allow it. Finding nothing to link is a
// normal result. A caller must clear an existing output first.
void ConveyorSegment::refreshOutputConnection() {
    if (outputConnection.connectionType != ConnectionType::NONE) {
        quorAssertFailed("outputConnection.connectionType == SegmentConnection::ConnectionType::NONE");
        return;
    }
    if (cll_beltLineTemplates.head == nullptr || cll_beltLineTemplates.head->beltLineTemplate == nullptr) {
        return;
    }
    const BeltLineTemplate& head = *cll_beltLineTemplates.head->beltLineTemplate;
    const Int3& target = head.connectionData_outputTargetPos;
    BuildableEntity* building = buildingManager->quadTree_buildings.findAtBlock(target.x, target.y, target.z);
    if (ConveyorEntity* conveyor = asConveyor(building)) {
        BeltLineTemplate& targetTemplate = conveyor->beltLineTemplate;
        // The target must take belts in at this very block, and must not deliver back to the block
        // the head comes from, as two belts facing each other would.
        if (targetTemplate.relatedSegment == nullptr || !(targetTemplate.connectionData_inputTargetPos == target) ||
            targetTemplate.connectionData_outputTargetPos == head.connectionData_outputOriginPos) {
            return;
        }
        // A conveyor with a loader takes a feed only from the block directly behind it, local (-1,
        // 0, 0). Without a loader other directions pass and may become side feeds below.
        if (!conveyor->hasFixedConveyorType()) {
            if (hasLoaderConnected(*conveyor) &&
                !(head.connectionData_outputOriginPos == conveyor->transformLocalToWorldPos({-1, 0, 0}))) {
                return;
            }
        } else {
            // Two fixed-type conveyors link only if their types are equal. A head piece not owned
            // by a conveyor gives a null feeder, and then only the straight entry checked next
            // counts.
            const ConveyorEntity* feeder = asConveyor(head.owner);
            if (feeder != nullptr && feeder->hasFixedConveyorType() && feeder->conveyorType != conveyor->conveyorType) {
                return;
            }
            if (!(head.connectionData_outputOriginPos == targetTemplate.connectionData_inputOriginPos)) {
                return;
            }
        }
        const ConnectionType type =
            conveyor->matchesInputConnection(head.connectionData_outputOriginPos, head.connectionData_outputTargetPos)
                ? ConnectionType::DIRECT_CONNECTION
                : ConnectionType::SIDE_LOADER;
        setOutputConnection(targetTemplate.relatedSegment, type, &targetTemplate);
    } else if (ConveyorBalancerEntity* balancer = asBalancer(building)) {
        // side stays null when the block is the input of neither piece. A balancer input has no
        // side feed, so the feeder's origin must match as well as its target block.
        BeltLineTemplate* side = nullptr;
        if (balancer->beltLineTemplate_inLeft.connectionData_inputTargetPos == target) {
            side = &balancer->beltLineTemplate_inLeft;
        } else if (balancer->beltLineTemplate_inRight.connectionData_inputTargetPos == target) {
            side = &balancer->beltLineTemplate_inRight;
        }
        if (side != nullptr && side->relatedSegment != nullptr &&
            head.connectionData_outputOriginPos == side->connectionData_inputOriginPos) {
            setOutputConnection(side->relatedSegment, ConnectionType::DIRECT_CONNECTION, side);
        }
    }
}

// Starts from no chunks and enters those of the present pieces, so it has to run again when the
// piece list changes. Pieces sharing a chunk give one map entry, but enterConveyorSegment is
// called for each of them.
void ConveyorSegment::refreshRelatedChunks() {
    leaveRelatedChunks();
    for (const BeltLineTemplateNode* node = cll_beltLineTemplates.head; node != nullptr; node = node->links.next) {
        if (node->beltLineTemplate == nullptr) {
            continue;
        }
        chunk_t* chunk = node->beltLineTemplate->anchoredChunk;
        if (chunk == nullptr) {
            // Its piece was restored without its chunk.
            logError("ConveyorSegment::refreshRelatedChunks: chunk missing");
            continue;
        }
        map_relatedChunks.emplace(chunk->id, chunk);
        chunk->enterConveyorSegment(id, this);
    }
}

// Places this segment after the ones it feeds. If A feeds B and B feeds C, a start at A collects
// A, B, C and appends C, B, A. A start at B appends C, B, and a later start at A adds only A.
void ConveyorSegment::addToIterationArray(uint64_t rebuildId) {
    // The chain this segment feeds, walked downstream until a segment this rebuild has
    // already placed; appended from its far end, as a recursion would, without the
    // recursion's depth.
    static std::vector<ConveyorSegment*> chain;
    chain.clear();
    // The stamp is set as soon as a segment joins the chain, so a loop of belts ends when it comes
    // back to its start, and no segment is appended twice in a rebuild. This needs a rebuildId
    // that no segment carries yet.
    for (ConveyorSegment* segment = this; segment != nullptr && segment->lastIterationRebuildId != rebuildId;) {
        segment->lastIterationRebuildId = rebuildId;
        chain.push_back(segment);
        // A BALANCER_INPUT link ends the walk like NONE; segments beyond it get their turn from
        // the loop over the graph's map.
        const ConnectionType type = segment->outputConnection.connectionType;
        segment = type == ConnectionType::DIRECT_CONNECTION || type == ConnectionType::SIDE_LOADER
                      ? segment->outputConnection.linkedSegment
                      : nullptr;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        conveyorSegmentGraph->addCSEToIterationArrayRebuild(*it);
    }
}

// Turns the piece's id into a slot range and returns the first item centred on it. before is then
// that item's index on the belt, as removeItemByIdx takes it in pickUpItemsIntoInventory. An empty
// belt returns null before the lookup, so an unknown id is logged only while items are present.
ConveyorItemNode* ConveyorSegment::getConveyorItemNodeForPickUp(uint64_t beltLineTemplateId, int32_t& before,
                                                                int32_t& on) {
    before = 0;
    on = 0;
    if (beltLine.cll_itemNodes.nodeCount == 0) {
        return nullptr;
    }
    const BeltLineTemplateNode* found = findBeltLineTemplateNode(beltLineTemplateId);
    if (found == nullptr || found->beltLineTemplate == nullptr) {
        logError("getConveyorItemNodeForPickUp: ERROR 01");
        return nullptr;
    }
    const int32_t start = offsetOfBeltLineTemplate(found->beltLineTemplate);
    return firstItemOn(beltLine, start, start + found->beltLineTemplate->slotLength, before, on);
}

// Differs from getConveyorItemNodeForPickUp in that the piece is matched by pointer, the range can
// be narrowed and the number of items on the piece is not reported.
ConveyorItemNode* ConveyorSegment::loader_getConveyorItemNodeForPickUp(const BeltLineTemplate* beltLineTemplate,
                                                                      bool trimmed, int32_t& before) {
    before = 0;
    if (beltLine.cll_itemNodes.nodeCount == 0) {
        return nullptr;
    }
    int32_t start = offsetOfBeltLineTemplate(beltLineTemplate);
    if (start < 0) {
        logError("getConveyorItemNodeForPickUp: ERROR 01");
        return nullptr;
    }
    int32_t end = start + beltLineTemplate->slotLength;
    if (trimmed) {
        // An item half on the next piece is that piece's loader's; at a belt's free output
        // end nothing else would take the items that stop there.
        end -= FRONT_TO_CENTRE;
        // The head is not null here, because the piece was found in the list. start is the
        // downstream edge, so a free output end keeps that edge untrimmed.
        const bool freeOutputEnd = cll_beltLineTemplates.head->beltLineTemplate == beltLineTemplate &&
                                   outputConnection.connectionType == ConnectionType::NONE;
        if (!freeOutputEnd) {
            start += FRONT_TO_CENTRE;
        }
    }
    int32_t on = 0;
    return firstItemOn(beltLine, start, end, before, on);
}

// Offers the front item only if its gap is shorter than one tick's movement: at speed 3 a gap of 2
// qualifies and a gap of 3 does not. The piece must be the head, since the gap in front is
// measured to the segment's output end. The two outputs are written only with a non-null result.
ConveyorItemNode* ConveyorSegment::loader_getMostForwardConveyoNodeForPickUp(const BeltLineTemplate* beltLineTemplate,
                                                                            int32_t& emptySlotsInFront,
                                                                            int32_t& speed) {
    if (cll_beltLineTemplates.head == nullptr || cll_beltLineTemplates.head->beltLineTemplate != beltLineTemplate) {
        logError("ConveyorSegment::loader_getMostForwardConveyoNodeForPickUp: called for invalid belt line template");
        return nullptr;
    }
    if (beltLine.cll_itemNodes.nodeCount == 0 || beltLine.emptySlotsInFront >= beltLine.conveyorSpeed_slotsPerTick) {
        return nullptr;
    }
    emptySlotsInFront = beltLine.emptySlotsInFront;
    speed = beltLine.conveyorSpeed_slotsPerTick;
    return beltLine.cll_itemNodes.head;
}

bool ConveyorSegment::loader_tryAddItem(const BeltLineTemplate* beltLineTemplate, ItemTemplate* itemTemplate) {
    const int32_t offset = offsetOfBeltLineTemplate(beltLineTemplate);
    if (offset < 0) {
        logError("not supported that the blt doesn't exist within the segment.");
        return false;
    }
    // The bounds are centre positions that keep the whole item on the piece: at the first its
    // front meets the downstream edge, at the second its back meets the upstream edge.
    return beltLine.addWithOverlap(offset + FRONT_TO_CENTRE, offset + beltLineTemplate->slotLength - CENTRE_TO_BEHIND,
                                   itemTemplate);
}

// Puts an item on the belt's input end so that CENTRE_TO_BEHIND slots of it lie on the belt; the
// gap of -FRONT_TO_CENTRE stands for the part that overhangs. The piece must be the tail, as its
// input end is also the belt's. False without a log entry means there was no room.
bool ConveyorSegment::loader_tryAddItemAtEnd(const BeltLineTemplate* beltLineTemplate, ItemTemplate* itemTemplate) {
    if (cll_beltLineTemplates.tail == nullptr || cll_beltLineTemplates.tail->beltLineTemplate != beltLineTemplate) {
        logError("ConveyorSegment::loader_tryAddItemAtEnd: invalid usage!");
        return false;
    }
    QuorLinkedList<ConveyorItemNode>& items = beltLine.cll_itemNodes;
    if (items.nodeCount > 0) {
        ConveyorItemNode* last = items.tail;
        if (last->emptySlotsAfterItem < CENTRE_TO_BEHIND) {
            return false;
        }
        // The sum over the belt must not change. From a gap of 60, taking CENTRE_TO_BEHIND, adding
        // the item's 45 and its gap of -FRONT_TO_CENTRE comes to 60 again, because the two offsets
        // together make one ITEM_LENGTH.
        last->emptySlotsAfterItem -= CENTRE_TO_BEHIND;
        ConveyorItemNode* node = ConveyorItemNode::create(itemTemplate);
        items.addLast(node);
        node->emptySlotsAfterItem = -FRONT_TO_CENTRE;
        // The pointer names the frontmost item with a gap, so an item further ahead that already
        // holds it keeps it.
        if (beltLine.firstItemIdWithGapBehindIt == nullptr && last->emptySlotsAfterItem > 0) {
            beltLine.firstItemIdWithGapBehindIt = last;
        }
        return true;
    }
    ConveyorItemNode* node = ConveyorItemNode::create(itemTemplate);
    items.addLast(node);
    node->emptySlotsAfterItem = -FRONT_TO_CENTRE;
    // With no other item, the front gap takes up the rest: this value plus 45 minus
    // FRONT_TO_CENTRE gives widthInSlots.
    beltLine.emptySlotsInFront = beltLine.widthInSlots - CENTRE_TO_BEHIND;
    return true;
}

// Counts the items without taking them off the belt. An item lying across two pieces belongs to
// the one under its centre, so going through all pieces counts it at most once. A piece of another
// segment adds nothing and logs nothing.
void ConveyorSegment::addTemplateItemsToItemSet(const BeltLineTemplate* beltLineTemplate, ItemSet& items) {
    const int32_t start = offsetOfBeltLineTemplate(beltLineTemplate);
    if (start < 0 || beltLine.cll_itemNodes.nodeCount == 0) {
        return;
    }
    forEachItemOn(beltLine, start, start + beltLineTemplate->slotLength, [&](ConveyorItemNode* node, bool onPiece) {
        if (onPiece) {
            ItemSets::addItem(items, node->itemTemplate, 1);
        }
    });
}

// Decides whether this segment may merge with the one it feeds, and through limit how many pieces
// that may add; limit is written only when the result is true. Speeds must be equal because a belt
// line has a single speed, and a segment feeding itself is refused.
bool ConveyorSegment::canMergeIntoOutput(int32_t& limit) {
    const int32_t count = cll_beltLineTemplates.nodeCount;
    ConveyorSegment* target = outputConnection.linkedSegment;
    if (count >= MAX_TEMPLATES_PER_SEGMENT || outputConnection.connectionType != ConnectionType::DIRECT_CONNECTION ||
        target == nullptr || target == this ||
        target->beltLine.conveyorSpeed_slotsPerTick != beltLine.conveyorSpeed_slotsPerTick) {
        return false;
    }
    std::set<uint64_t> sideLoadedTemplates;
    for (const SegmentConnection& entry : vec_incomingConnections) {
        if (entry.connectionType == ConnectionType::SIDE_LOADER) {
            // The incoming entry made by setOutputConnection holds no piece id, so it is read from
            // the feeder's own connection.
            sideLoadedTemplates.insert(entry.linkedSegment->outputConnection.sideLoader_targetBeltlineTemplateId);
        }
    }
    int32_t lastMarked = -1;
    int32_t index = 0;
    for (const BeltLineTemplateNode* node = cll_beltLineTemplates.head; node != nullptr;
         node = node->links.next, ++index) {
        const ConveyorEntity* conveyor = node->beltLineTemplate != nullptr ? asConveyor(node->beltLineTemplate->owner)
                                                                            : nullptr;
        if ((conveyor != nullptr && hasLoaderConnected(*conveyor)) ||
            sideLoadedTemplates.count(node->beltLineTemplateId) > 0) {
            lastMarked = index;
        }
    }
    if (lastMarked < 0) {
        // Without a loader or side feed just the cap counts: 30 pieces leave room for 70.
        limit = MAX_TEMPLATES_PER_SEGMENT - count;
        return true;
    }
    // Pieces added at the output end push the marked piece back. Marked at index 1, it allows 3
    // more and ends up at 4; at index 4 it allows none.
    if (lastMarked < MAX_LOADER_INDEX) {
        limit = MAX_LOADER_INDEX - lastMarked;
        return true;
    }
    return false;
}

// Follows the single output of each segment and reports true only if the walk returns to this one.
// Side feeds and balancer links end it with false. Among 5 registered segments a loop through all
// of them closes on the fifth step, so the bound cuts no real loop short.
bool ConveyorSegment::isInDirectLoop() const {
    // Bounded by the registry, so a chain that runs into a loop this segment is not part of
    // ends too.
    size_t steps = conveyorSegmentGraph->map_conveyorSegments.size();
    const ConveyorSegment* segment = this;
    while (segment->outputConnection.connectionType == ConnectionType::DIRECT_CONNECTION &&
           segment->outputConnection.linkedSegment != nullptr && steps-- > 0) {
        segment = segment->outputConnection.linkedSegment;
        if (segment == this) {
            return true;
        }
    }
    return false;
}

// Upgrades in place: entities, pieces and items stay, while speed and building template change.
// Belt line and pieces must both get the speed, because a segment built later from one of these
// pieces copies it from the piece.
void ConveyorSegment::conveyorUpgradeCallback(BuildableObjectTemplate* conveyorTemplate,
                                              BuildableObjectTemplate* slope3Template,
                                              BuildableObjectTemplate* slope4Template, int32_t speed) {
    beltLine.conveyorSpeed_slotsPerTick = speed;
    for (BeltLineTemplateNode* node = cll_beltLineTemplates.head; node != nullptr; node = node->links.next) {
        BeltLineTemplate* piece = node->beltLineTemplate;
        if (piece == nullptr) {
            continue;
        }
        piece->conveyorSpeed_slotsPerTick = speed;
        // Pieces not owned by a conveyor, such as a balancer's, get the new speed but have no
        // conveyor template to swap.
        ConveyorEntity* owner = asConveyor(piece->owner);
        if (owner == nullptr) {
            continue;
        }
        BuildableObjectTemplate* oldTemplate = owner->buildableObjectTemplate;
        BuildableObjectTemplate* newTemplate = conveyorTemplate;
        if (owner->hasFixedConveyorType()) {
            newTemplate = owner->conveyorType == ConveyorType::SLOPE_RISING ? slope3Template : slope4Template;
        }
        // Moves one building from the old template's count to the new one's. Templates marked
        // isNotIndexed are left out of the counts, and a count already at 0 stays there instead of
        // going negative.
        if (!oldTemplate->isNotIndexed) {
            int32_t& count = buildingManager->buildingCountByBotType[static_cast<size_t>(oldTemplate->runningIdx_all)];
            if (count == 0) {
                logWarning("conveyorUpgradeCallback: buildingCountByBotType error, was already 0.");
            } else {
                --count;
            }
        }
        if (!newTemplate->isNotIndexed) {
            ++buildingManager->buildingCountByBotType[static_cast<size_t>(newTemplate->runningIdx_all)];
        }
        // Has to follow the count of the old template and precede the refresh and the events,
        // which then run with the new template in place.
        owner->buildableObjectTemplate = newTemplate;
        // A linked building output takes the new speed.
        owner->beltLoaderInterface.refreshLoaderModule();
        if (owner->anchoredChunk != nullptr && owner->anchoredChunk->isVisible == 1) {
            owner->sendInvisibleEvents(1);
            owner->sendVisibleEvents(1);
        }
    }
}

// Unhooks a segment before it is deleted: out of the merge queue, out of its neighbours' links,
// then its node back to the pool. The destructor then finds none of the leftovers it warns about.
// The belt must have been cut down to a single piece beforehand.
void ConveyorSegment::releaseForDemolition() {
    if (cll_beltLineTemplates.nodeCount != 1) {
        quorAssertFailed("cll_beltLineTemplates.nodeCount == 1");
    }
    if (isMarkedForMerge) {
        conveyorSegmentGraph->deQueueConveyorSegmentFromMerge(id);
        isMarkedForMerge = false;
    }
    if (outputConnection.connectionType != ConnectionType::NONE &&
        outputConnection.connectionType != ConnectionType::BALANCER_INPUT) {
        clearOutputConnectionWithoutReconnection();
    }
    // Copied because each feeder erases its entry from vec_incomingConnections while the loop
    // runs.
    const std::vector<SegmentConnection> incoming = vec_incomingConnections;
    for (const SegmentConnection& entry : incoming) {
        entry.linkedSegment->clearOutputConnectionWithoutReconnection();
    }
    while (cll_beltLineTemplates.nodeCount > 0) {
        beltPools->conveyorBeltLineTemplateNodes.release(cll_beltLineTemplates.removeFirst());
    }
}

int32_t ConveyorSegment::getBeltLineTemplateCount() const {
    if (cll_beltLineTemplates.nodeCount <= 0) {
        quorAssertFailed("cll_beltLineTemplates.nodeCount > 0");
    }
    return cll_beltLineTemplates.nodeCount;
}

namespace {

// Replaces the segment pointer with its id, or 0 for none, which restoreConveyorSegments looks up
// again on load.
SegmentConnectionData connectionToData(const SegmentConnection& connection) {
    SegmentConnectionData data;
    data.linkedSegmentId = connection.linkedSegment != nullptr ? connection.linkedSegment->id : 0;
    data.connectionType = static_cast<int32_t>(connection.connectionType);
    data.sideLoader_targetIsFirst = connection.sideLoader_targetIsFirst;
    data.sideLoader_targetIsLast = connection.sideLoader_targetIsLast;
    data.sideLoader_firstValidItemCenterInsertIdx = connection.sideLoader_firstValidItemCenterInsertIdx;
    data.sideLoader_lastValidItemCenterInsertIdx = connection.sideLoader_lastValidItemCenterInsertIdx;
    data.sideLoader_targetBeltlineTemplateId = connection.sideLoader_targetBeltlineTemplateId;
    return data;
}

// The segment reference stays empty until every segment of the load exists.
SegmentConnection connectionFromData(const SegmentConnectionData& data) {
    SegmentConnection connection;
    connection.connectionType = static_cast<SegmentConnection::ConnectionType>(data.connectionType);
    connection.sideLoader_targetIsFirst = data.sideLoader_targetIsFirst;
    connection.sideLoader_targetIsLast = data.sideLoader_targetIsLast;
    connection.sideLoader_firstValidItemCenterInsertIdx = data.sideLoader_firstValidItemCenterInsertIdx;
    connection.sideLoader_lastValidItemCenterInsertIdx = data.sideLoader_lastValidItemCenterInsertIdx;
    connection.sideLoader_targetBeltlineTemplateId = data.sideLoader_targetBeltlineTemplateId;
    return connection;
}

}  // namespace

// Stores pointers as ids. Order matters in the lists: pieces and items run from the output end,
// and incoming connections are matched up by position on load.
ConveyorSegmentData ConveyorSegment::toSavegame() const {
    ConveyorSegmentData record;
    record.id = id;
    record.outputConnectionData = connectionToData(outputConnection);
    for (const SegmentConnection& entry : vec_incomingConnections) {
        record.vec_incomingConnections.push_back(connectionToData(entry));
    }
    for (const BeltLineTemplateNode* node = cll_beltLineTemplates.head; node != nullptr; node = node->links.next) {
        record.vec_beltLineTemplateIds.push_back(node->beltLineTemplateId);
    }
    BeltLineData& belt = record.beltLineData;
    belt.widthInSlots = beltLine.widthInSlots;
    belt.conveyorSpeed_slotsPerTick = beltLine.conveyorSpeed_slotsPerTick;
    belt.emptySlotsInFront = beltLine.emptySlotsInFront;
    belt.firstItemIdWithGapBehindIt =
        beltLine.firstItemIdWithGapBehindIt != nullptr ? beltLine.firstItemIdWithGapBehindIt->id : 0;
    belt.firstItemIdWithOverlap = beltLine.firstItemIdWithOverlap != nullptr ? beltLine.firstItemIdWithOverlap->id : 0;
    for (const ConveyorItemNode* node = beltLine.cll_itemNodes.head; node != nullptr; node = node->links.next) {
        belt.vec_items.push_back(
            {node->id, node->itemTemplate != nullptr ? node->itemTemplate->id : 0, node->emptySlotsAfterItem});
    }
    for (const auto& [chunkId, chunk] : map_relatedChunks) {
        record.vec_relatedChunkIds.push_back(chunkId);
    }
    record.isMarkedForMerge = isMarkedForMerge;
    return record;
}

// Expects a fresh segment, since it appends to the lists. Afterwards the piece pointers and linked
// segments are still null; linkBeltLineTemplate and restoreConveyorSegments set them.
void ConveyorSegment::initFromSavegame(const ConveyorSegmentData& record) {
    outputConnection = connectionFromData(record.outputConnectionData);
    for (const SegmentConnectionData& entry : record.vec_incomingConnections) {
        vec_incomingConnections.push_back(connectionFromData(entry));
    }
    for (const uint64_t templateId : record.vec_beltLineTemplateIds) {
        cll_beltLineTemplates.addLast(acquireTemplateNode(templateId, nullptr));
    }
    const BeltLineData& belt = record.beltLineData;
    beltLine.widthInSlots = belt.widthInSlots;
    beltLine.conveyorSpeed_slotsPerTick = belt.conveyorSpeed_slotsPerTick;
    beltLine.emptySlotsInFront = belt.emptySlotsInFront;
    // Items whose template is unknown are refused; their room joins the gap in front of
    // them, so the belt keeps its width.
    int32_t refusedRoom = 0;
    for (const ConveyorItemNodeData& item : belt.vec_items) {
        ItemTemplate* itemTemplate = templateManager->umap_itemTemplates.find(item.itemTemplateId);
        if (itemTemplate == nullptr) {
            logError("ConveyorSegment::initFromSavegame: unknown item template {} of belt item {}",
                     item.itemTemplateId, item.id);
            // The room is the item's length and the gap behind it. With a gap of 5, 50 slots go to
            // the last kept item, or to the front gap if none was kept; with a gap of -3 it is 42.
            refusedRoom += ITEM_LENGTH + item.emptySlotsAfterItem;
            if (beltLine.cll_itemNodes.tail != nullptr) {
                beltLine.cll_itemNodes.tail->emptySlotsAfterItem += refusedRoom;
            } else {
                beltLine.emptySlotsInFront += refusedRoom;
            }
            refusedRoom = 0;
            continue;
        }
        ConveyorItemNode* node = ConveyorItemNode::createWithId(item.id, itemTemplate);
        beltLine.cll_itemNodes.addLast(node);
        node->emptySlotsAfterItem = item.emptySlotsAfterItem;
    }
    // Checked after refused items have passed on their room, so a refusal alone does not break the
    // sum.
    if (beltLine.cll_itemNodes.nodeCount > 0 && beltLine.occupiedWidth() != beltLine.widthInSlots) {
        // The tick's arithmetic relies on the sum; a belt that breaks it loses its items.
        logError("ConveyorSegment::initFromSavegame: items of segment {} do not fill its width", id);
        while (beltLine.cll_itemNodes.nodeCount > 0) {
            ConveyorItemNode::release(beltLine.cll_itemNodes.removeFirst());
        }
        beltLine.emptySlotsInFront = 0;
    }
    // Must come after the width check, which may have released the nodes; otherwise these pointers
    // could name pooled ones. A saved 0 stands for no item.
    for (ConveyorItemNode* node = beltLine.cll_itemNodes.head; node != nullptr; node = node->links.next) {
        if (node->id == belt.firstItemIdWithGapBehindIt) {
            beltLine.firstItemIdWithGapBehindIt = node;
        }
        if (node->id == belt.firstItemIdWithOverlap) {
            beltLine.firstItemIdWithOverlap = node;
        }
    }
    // The chunks come from the record because the pieces, from which refreshRelatedChunks would
    // take them, are not linked yet.
    for (const uint64_t chunkId : record.vec_relatedChunkIds) {
        chunk_t* chunk = chunkManager->findChunk(chunkId);
        if (chunk == nullptr) {
            logError("ConveyorSegment::initFromSavegame: chunk missing");
            continue;
        }
        map_relatedChunks.emplace(chunkId, chunk);
        chunk->enterConveyorSegment(id, this);
    }
    isMarkedForMerge = record.isMarkedForMerge;
}

// Fills the node saved under the piece's id. On false the segment is unchanged and the piece still
// needs a segment of its own, which linkRestoredBeltLineTemplate gives it. Linking the same piece
// again succeeds.
bool ConveyorSegment::linkBeltLineTemplate(BeltLineTemplate* beltLineTemplate) {
    BeltLineTemplateNode* node = findBeltLineTemplateNode(beltLineTemplate->id);
    // A node another piece took already: the segment lists that piece, not this one.
    if (node == nullptr || (node->beltLineTemplate != nullptr && node->beltLineTemplate != beltLineTemplate)) {
        logError("ConveyorEntity::initFromSavegame couldn't insert beltlinetemplate into segment.");
        return false;
    }
    node->beltLineTemplate = beltLineTemplate;
    piecePlacementChanged();
    return true;
}

// Gives a loaded piece its segment: the saved one if that lists the piece, else a new single-piece
// segment queued for merging. relatedSegment is set either way, and the result tells whether it is
// the saved one. The segments must be restored first, since they are found by id.
bool linkRestoredBeltLineTemplate(BeltLineTemplate& piece, uint64_t segmentId, const char* caller,
                                  const char* ownerKind, uint64_t ownerId) {
    ConveyorSegment* segment = conveyorSegmentGraph->getConveyorSegmentById(segmentId);
    if (segment == nullptr) {
        logError("{}: missing segment {} of {} {}", caller, segmentId, ownerKind, ownerId);
    }
    // The piece names the segment only once the segment holds it: a segment dissolved
    // for a piece it lacks must leave no piece behind that still names it.
    if (segment == nullptr || !segment->linkBeltLineTemplate(&piece)) {
        segment = new ConveyorSegment(&piece);
        conveyorSegmentGraph->queueConveyorSegmentForMerge(segment, ConveyorSegmentGraph::MERGE_QUEUE_BACK);
        segment->isMarkedForMerge = true;
        return false;
    }
    piece.relatedSegment = segment;
    return true;
}

// Works in two passes because a segment may link to one that comes later in records: first the
// accepted records become registered segments, then the linked ids are looked up. An id of 0, one
// with another tag or one already registered is refused.
void restoreConveyorSegments(const std::vector<ConveyorSegmentData>& records) {
    std::vector<std::pair<ConveyorSegment*, const ConveyorSegmentData*>> restored;
    for (const ConveyorSegmentData& record : records) {
        if (record.id == 0 || entityIdTag(record.id) != EntityIdTag::CONVEYOR_SEGMENT ||
            conveyorSegmentGraph->getConveyorSegmentById(record.id) != nullptr) {
            logError("restoreConveyorSegments: segment id {} refused", record.id);
            continue;
        }
        auto* segment = new ConveyorSegment(record.id);
        segment->initFromSavegame(record);
        conveyorSegmentGraph->registerConveyorSegment(segment);
        restored.emplace_back(segment, &record);
    }
    const auto resolve = [](SegmentConnection& connection, uint64_t linkedId, uint64_t segmentId) {
        connection.linkedSegment = conveyorSegmentGraph->getConveyorSegmentById(linkedId);
        // Other types may stand without a segment. A direct or side link without one is reset, so
        // code that follows these two types can rely on linkedSegment.
        const bool needsSegment = connection.connectionType == ConveyorSegment::ConnectionType::DIRECT_CONNECTION ||
                                  connection.connectionType == ConveyorSegment::ConnectionType::SIDE_LOADER;
        if (needsSegment && connection.linkedSegment == nullptr) {
            logError("restoreConveyorSegments: segment {} links to missing segment {}", segmentId, linkedId);
            connection = SegmentConnection{};
        }
    };
    for (auto& [segment, record] : restored) {
        resolve(segment->outputConnection, record->outputConnectionData.linkedSegmentId, segment->id);
        // Entries are paired with the record by position, so the dead ones may be erased only
        // after this loop.
        for (size_t i = 0; i < segment->vec_incomingConnections.size(); ++i) {
            resolve(segment->vec_incomingConnections[i], record->vec_incomingConnections[i].linkedSegmentId,
                    segment->id);
        }
        std::erase_if(segment->vec_incomingConnections, [](const SegmentConnection& entry) {
            return entry.linkedSegment == nullptr;
        });
    }
}

// Has to run after the loaded pieces were linked, since a node without a piece counts as missing.
// One such node breaks up the whole segment: its items are released, and each piece that is
// present gets a segment of its own, queued for merging.
void dissolveConveyorSegmentsWithMissingPieces() {
    // Collected first, because dissolving registers new segments and forgets old ones, which must
    // not happen while the loop runs over the graph's map.
    std::vector<ConveyorSegment*> incomplete;
    for (const auto& [segmentId, segment] : conveyorSegmentGraph->map_conveyorSegments) {
        for (const BeltLineTemplateNode* node = segment->cll_beltLineTemplates.head; node != nullptr;
             node = node->links.next) {
            if (node->beltLineTemplate == nullptr) {
                logError("BuildingManager::initFromSavegame: segment {} names missing belt piece {}", segmentId,
                         node->beltLineTemplateId);
                incomplete.push_back(segment);
                break;
            }
        }
    }
    for (ConveyorSegment* segment : incomplete) {
        if (segment->isMarkedForMerge) {
            conveyorSegmentGraph->deQueueConveyorSegmentFromMerge(segment->id);
            segment->isMarkedForMerge = false;
        }
        if (segment->outputConnection.connectionType != ConveyorSegment::ConnectionType::NONE &&
            segment->outputConnection.connectionType != ConveyorSegment::ConnectionType::BALANCER_INPUT) {
            segment->clearOutputConnectionWithoutReconnection();
        }
        const std::vector<SegmentConnection> incoming = segment->vec_incomingConnections;
        for (const SegmentConnection& entry : incoming) {
            entry.linkedSegment->clearOutputConnectionWithoutReconnection();
        }
        // The missing piece's length is unknown, so the slots behind it can no longer be matched
        // to pieces.
        while (segment->beltLine.cll_itemNodes.nodeCount > 0) {
            ConveyorItemNode::release(segment->beltLine.cll_itemNodes.removeFirst());
        }
        while (segment->cll_beltLineTemplates.nodeCount > 0) {
            BeltLineTemplateNode* node = segment->cll_beltLineTemplates.removeFirst();
            BeltLineTemplate* piece = node->beltLineTemplate;
            beltPools->conveyorBeltLineTemplateNodes.release(node);
            if (piece != nullptr) {
                // The constructor points the piece at its new segment, so no piece of this list
                // still names the old one when it is deleted.
                auto* own = new ConveyorSegment(piece);
                conveyorSegmentGraph->queueConveyorSegmentForMerge(own, ConveyorSegmentGraph::MERGE_QUEUE_BACK);
                own->isMarkedForMerge = true;
            }
        }
        delete segment;
    }
}
