/*
 * Ties a rail piece's row of items to what surrounds it: neighbouring segments, chunks, the
 * stations' loading and pick-up, item rendering and the savegame. A segment starts either from a
 * new piece, wired up in its constructor, or from a saved id, when initFromSavegame fills in ids
 * and items and restoreRailPiece later supplies the piece pointer. Item positions are not stored:
 * rendering and pick-up derive them by summing gaps and item lengths from the output end. List
 * heads stand for the output end and tails for the back, for pieces as for items.
 */
#include "belts/AL_Segment.h"

#include <algorithm>

#include "belts/AL_Item.h"
#include "belts/AL_MergerEntity.h"
#include "belts/AssemblyLineSystem.h"
#include "belts/BeltPools.h"
#include "entities/BuildableEntity.h"
#include "buildings/RenderInstanceBlock.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "templates/SplineDataContainerTemplate.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"


// Only x and z are centred; y stays at the box's lower face. The sizes become floats before the
// halving so that odd widths keep their half: x 10 with width 3 gives 11.5, not 11.
Float3 railBottomCenterOf(const BuildableEntity& entity) {
    const AABB& box = entity.aabb;
    return {static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f, static_cast<float>(box.y),
            static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f};
}

// The segment must already exist, restored from its own record. Linking comes before the chunk
// refresh because the refresh finds the chunk through the node's piece pointer; with the pointer
// still null it would leave the saved chunks and enter none.
void restoreRailPiece(RailLineTemplate& piece, const RailLineTemplateData& record,
                      SplineDataContainerTemplate* spline) {
    piece.initFromSavegame(record, spline);
    if (piece.relatedSegment != nullptr) {
        piece.relatedSegment->linkRailLineTemplate(&piece);
        piece.relatedSegment->refreshRelatedChunks();
    }
}

bool addItemPartsOnPieces(std::initializer_list<RailLineTemplate*> pieces, ItemSet& itemSet) {
    bool allListed = true;
    for (RailLineTemplate* piece : pieces) {
        if (piece->relatedSegment != nullptr) {
            // The call stands left of the && on purpose: the other way round, the first refusal
            // would short-circuit and the items on the remaining pieces would not be added at all.
            allListed = piece->relatedSegment->addItemPartsInTemplateToItemSet(piece, itemSet) && allListed;
        }
    }
    return allListed;
}

// Does nothing for a piece without a segment. The order matters: items go first and links second
// because the destructors treat leftover items or links as forgotten and warn about them. The
// piece's pointer is cleared last, so it does not dangle after the delete.
void demolishRailPiece(RailLineTemplate& piece, const char* aloneAssertion) {
    AL_Segment* segment = piece.relatedSegment;
    if (segment == nullptr) {
        return;
    }
    if (segment->cll_railLineTemplates.nodeCount != 1) {
        quorAssertFailed(aloneAssertion);
    }
    segment->railLine.removeAllItems();
    segment->prepareForDemolition();
    delete segment;
    piece.relatedSegment = nullptr;
}

// Null when the connection names no entity or one that is not a merger. The id's tag is checked
// before the cast, since linkedEntity is only a BuildableEntity pointer and the static_cast itself
// verifies nothing.
AL_Segment* mergerOutputSegment(const AL_SegmentConnection& connection) {
    BuildableEntity* merger = connection.linkedEntity;
    if (merger == nullptr || entityIdTag(merger->id) != EntityIdTag::AL_MERGER) {
        return nullptr;
    }
    return static_cast<AL_MergerEntity*>(merger)->railLineTemplate_output.relatedSegment;
}

// Links piece and segment in both directions, then registers. The piece's node has to be in the
// list before refreshRelatedChunks, which walks that list to find the chunk to enter.
AL_Segment::AL_Segment(RailLineTemplate* railLineTemplate) : id(makeEntityId(EntityIdTag::AL_SEGMENT)) {
    railLineTemplate->relatedSegment = this;
    RailLineTemplateNode* node = beltPools->assemblyLineBeltLineTemplateNodes.acquire();
    node->railLineTemplateId = railLineTemplate->id;
    node->railLineTemplate = railLineTemplate;
    cll_railLineTemplates.addFirst(node);
    if (cll_railLineTemplates.nodeCount != 1) {
        quorAssertFailed("parentSegment->cll_railLineTemplates.nodeCount == 1");
    }
    railLine.widthInSlots = railLineTemplate->slotLength;
    railLine.railSpeed_slotsPerTick = static_cast<int32_t>(railLineTemplate->railSpeed_slotsPerTick);
    // An empty line is one single gap in front: with a slotLength of 4500 both numbers are 4500,
    // which satisfies the rail line's width sum with no items in it.
    railLine.emptySlotsInFront = railLine.widthInSlots;
    assemblyLineSystem->registerAssemblyLineSegment(this);
    refreshRelatedChunks();
}

// Takes the saved id instead of making a new one, because other records name this segment by it.
AL_Segment::AL_Segment(uint64_t savedId) : id(savedId) {}

// The normal path is prepareForDemolition first, after which the repairs below find nothing to do.
// The items are not handled here: railLine is a member, so its own destructor runs after this
// body, when the segment has already left the registry and its chunks.
AL_Segment::~AL_Segment() {
    const bool exiting = pluginManager.gameExitCalled;
    if (!exiting) {
        if (isMarkedForMerge) {
            logWarning("~AL_Segment(): segment still marked for merge (not game exit).");
        }
        // A merger's internal link is left out of the check because
        // clearOutputConnectionWithoutReconnection refuses that type with an error.
        if (outputConnection.connectionType != ConnectionType::NONE &&
            outputConnection.connectionType != ConnectionType::MERGER_INTERNAL_TO_OUTPUT) {
            logWarning("~AL_Segment(): segment still has an output connection (not game exit).");
            clearOutputConnectionWithoutReconnection();
        }
        if (incomingConnection.connectionType != ConnectionType::NONE) {
            logWarning("~AL_Segment(): segment still has incoming connections (not game exit).");
            if (incomingConnection.linkedSegment != nullptr) {
                // The link is cleared from the feeding segment, which holds the output side; that
                // call also resets this segment's incoming side. Without it the feeder would keep
                // a pointer to a destroyed segment.
                incomingConnection.linkedSegment->clearOutputConnectionWithoutReconnection();
            }
        }
        if (cll_railLineTemplates.nodeCount > 1) {
            logWarning("~AL_Segment(): cll_railLineTemplates.nodeCount > 1 (not game exit).");
        }
    }
    if (assemblyLineSystem != nullptr) {
        assemblyLineSystem->forgetAssemblyLineSegment(id);
    }
    while (cll_railLineTemplates.nodeCount > 0) {
        RailLineTemplateNode* node = cll_railLineTemplates.removeFirst();
        // At the game's exit the pools go with the game.
        if (!exiting) {
            beltPools->assemblyLineBeltLineTemplateNodes.release(node);
        }
    }
    leaveRelatedChunks();
}

// Looks at the head only, as a segment holds one piece. Null has two causes: no node is left after
// prepareForDemolition, or the node still waits for linkRailLineTemplate after a load.
RailLineTemplate* AL_Segment::railLineTemplate() const {
    return cll_railLineTemplates.head != nullptr ? cll_railLineTemplates.head->railLineTemplate : nullptr;
}

// Both ends must be free beforehand, so an existing link has to be cleared before relinking. The
// same type is written on both sides, and each side points at the other segment; linkedEntity is
// left untouched.
void AL_Segment::setOutputConnection(AL_Segment* targetSegment, int32_t type) {
    quor_assert(outputConnection.connectionType == AL_SegmentConnection::ConnectionType::NONE);
    quor_assert(targetSegment->incomingConnection.connectionType == AL_SegmentConnection::ConnectionType::NONE);
    outputConnection.linkedSegment = targetSegment;
    outputConnection.connectionType = type;
    targetSegment->incomingConnection.linkedSegment = this;
    targetSegment->incomingConnection.connectionType = type;
}

// Clears this output and the target's incoming side in one step, so neither is left pointing at
// the other. The return value tells whether a link was removed; a typed connection without a
// target segment still counts as one and is reset.
bool AL_Segment::clearOutputConnectionWithoutReconnection() {
    if (outputConnection.connectionType == ConnectionType::MERGER_INTERNAL_TO_OUTPUT) {
        logError(
            "AL_Segment::clearOutputConnectionWithoutReconnection: invalid call for MERGER_INPUT or "
            "MERGER_INTERNAL_TO_OUTPUT connection.");
        return false;
    }
    if (outputConnection.connectionType == ConnectionType::NONE) {
        return false;
    }
    AL_Segment* target = outputConnection.linkedSegment;
    if (target != nullptr) {
        if (target->incomingConnection.connectionType == ConnectionType::NONE) {
            logError("crosslink issue01");
        } else if (target->incomingConnection.linkedSegment != this) {
            logError("crosslink issue02");
        }
        target->incomingConnection.linkedSegment = nullptr;
        target->incomingConnection.connectionType = ConnectionType::NONE;
    }
    outputConnection.linkedSegment = nullptr;
    outputConnection.connectionType = ConnectionType::NONE;
    return true;
}

// Run before the delete, while the piece's node is still in the list. Releasing the node leaves
// the destructor's own loop with nothing to do; the chunk entries stay until the destructor leaves
// them.
void AL_Segment::prepareForDemolition() {
    quor_assert(cll_railLineTemplates.nodeCount == 1);
    if (outputConnection.connectionType != ConnectionType::NONE &&
        outputConnection.connectionType != ConnectionType::MERGER_INTERNAL_TO_OUTPUT) {
        clearOutputConnectionWithoutReconnection();
    }
    if (incomingConnection.linkedSegment != nullptr) {
        // Only the feeding segment can undo this link, as clearing works from the output side; it
        // resets the incoming side here as well.
        incomingConnection.linkedSegment->clearOutputConnectionWithoutReconnection();
    }
    while (cll_railLineTemplates.nodeCount > 0) {
        beltPools->assemblyLineBeltLineTemplateNodes.release(cll_railLineTemplates.removeFirst());
    }
}

// Matches by id, since restored nodes carry the saved piece id and a null pointer. A piece whose
// id is in no node is logged and stays unlinked.
void AL_Segment::linkRailLineTemplate(RailLineTemplate* railLineTemplate) {
    for (RailLineTemplateNode* node = cll_railLineTemplates.head; node != nullptr; node = node->links.next) {
        if (node->railLineTemplateId == railLineTemplate->id) {
            node->railLineTemplate = railLineTemplate;
            return;
        }
    }
    logError("AssemblyLineSystem::initFromSavegame couldn't insert railLineTemplate into segment.");
}

// Must run while relatedChunks still names the chunks entered earlier, for that list is the only
// record here of where to leave. The list is emptied even when the system is already gone.
void AL_Segment::leaveRelatedChunks() {
    if (assemblyLineSystem != nullptr) {
        for (const auto& [chunkId, chunk] : relatedChunks) {
            assemblyLineSystem->leaveSegmentInChunk(chunkId, id);
        }
    }
    relatedChunks.clear();
}

// Binary search keeps the list sorted by id and free of duplicates: with 3 and 7 present, 5 goes
// between them and a second 7 changes nothing. toSavegame relies on this order for its key-ordered
// chunk ids.
void AL_Segment::addRelatedChunk(uint64_t chunkId, chunk_t* chunk) {
    const auto at = std::lower_bound(relatedChunks.begin(), relatedChunks.end(), chunkId,
                                     [](const auto& entry, uint64_t value) { return entry.first < value; });
    if (at == relatedChunks.end() || at->first != chunkId) {
        relatedChunks.emplace(at, chunkId, chunk);
    }
}

// Leaves the old chunks before entering the new ones, so a changed anchor leaves no stale entry
// behind. A node without its piece, or a piece without an anchored chunk, is skipped quietly.
void AL_Segment::refreshRelatedChunks() {
    leaveRelatedChunks();
    for (const RailLineTemplateNode* node = cll_railLineTemplates.head; node != nullptr; node = node->links.next) {
        chunk_t* chunk = node->railLineTemplate != nullptr ? node->railLineTemplate->anchoredChunk : nullptr;
        if (chunk == nullptr) {
            continue;
        }
        addRelatedChunk(chunk->id, chunk);
        assemblyLineSystem->enterSegmentInChunk(*chunk, this);
    }
}

namespace {

// The segment the output delivers into, for the iteration order; a connection that names
// no segment is logged and followed no further.
AL_Segment* downstreamOf(const AL_Segment& segment) {
    const AL_SegmentConnection& output = segment.outputConnection;
    // A merger link is followed through the merger's output piece rather than linkedSegment. A
    // null result ends the chain without a log entry.
    if (output.connectionType == AL_SegmentConnection::MERGER_INTERNAL_TO_OUTPUT) {
        return mergerOutputSegment(output);
    }
    if (output.connectionType == AL_SegmentConnection::NONE) {
        return nullptr;
    }
    if (output.linkedSegment == nullptr) {
        logError("AL_Segment::addToIterationArray: segment is nullptr");
    }
    return output.linkedSegment;
}

}  // namespace

// With A feeding B and B feeding C, a call on A collects A, B, C and appends C, B, A. If D also
// feeds B, a later call on D stops at B, already placed, and appends just D. The counter must
// differ from 0, the initial mark of a new segment, or that segment would be taken as placed.
void AL_Segment::addToIterationArray(uint64_t rebuildCounter) {
    // Each segment has one downstream segment: the chain down to the first segment already
    // placed, then appended from its far end, as a recursion would, without its depth.
    std::vector<AL_Segment*> chain;
    for (AL_Segment* segment = this; segment != nullptr && segment->lastIterationRebuildId != rebuildCounter;
         segment = downstreamOf(*segment)) {
        // Marked while walking, not when appended, so a closed ring ends too: from A to B and back
        // to A, the second visit to A finds the mark and the chain is A, B.
        segment->lastIterationRebuildId = rebuildCounter;
        chain.push_back(segment);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        assemblyLineSystem->addALToIterationArrayRebuild(*it);
    }
}

// False has two meanings: a wrong piece, which is logged, and a back without room for an item,
// which is ordinary and silent.
bool AL_Segment::loader_tryAddItemAtEnd(const RailLineTemplate* railLineTemplate, ItemTemplate* itemTemplate) {
    if (cll_railLineTemplates.tail == nullptr || cll_railLineTemplates.tail->railLineTemplate != railLineTemplate) {
        logError("AL_Segment::loader_tryAddItemAtEnd: invalid usage!");
        return false;
    }
    return railLine.addNewItemAtEnd(itemTemplate, this);
}

// The node stays on the line and still belongs to it; the caller may look at it but takes the item
// with loader_takeAvailableFrontItem.
AL_ItemData* AL_Segment::loader_peekAvailableFrontItem(const RailLineTemplate* railLineTemplate) {
    if (cll_railLineTemplates.head == nullptr || cll_railLineTemplates.head->railLineTemplate != railLineTemplate) {
        logError("AL_Segment::loader_peekAvailableFrontItem: invalid usage!");
        return nullptr;
    }
    return railLine.cll_itemNodes.head;
}

AL_Item* AL_Segment::loader_takeAvailableFrontItem(const RailLineTemplate* railLineTemplate) {
    if (cll_railLineTemplates.head == nullptr || cll_railLineTemplates.head->railLineTemplate != railLineTemplate ||
        railLine.cll_itemNodes.nodeCount == 0) {
        logError("AL_Segment::loader_takeAvailableFrontItem: invalid usage!");
        return nullptr;
    }
    // The checks above guarantee a front node here, so the result is used without a null test.
    AL_ItemData* node = railLine.removeFirstItemNodeManually();
    AL_Item* item = node->alItem;
    // The node is emptied before it returns to the pool because the item lives on with the caller;
    // a pooled node must not keep pointing at it.
    node->alItem = nullptr;
    node->emptySlotsAfterItem = 0;
    beltPools->alItemData.release(node);
    return item;
}

// Walks items and pieces together from the output end. The tick is noted before drawing, so a
// segment that gives up on an error is not tried again in the same tick; an empty line returns
// without noting it.
void AL_Segment::updateItemRendering(uint64_t tickId, std::vector<RenderInstanceBlockList>& itemLists) {
    if (lastRenderTickId == tickId || railLine.cll_itemNodes.nodeCount == 0) {
        return;
    }
    lastRenderTickId = tickId;
    const RailLineTemplateNode* piece = cll_railLineTemplates.head;
    int32_t position = railLine.emptySlotsInFront;
    for (AL_ItemData* node = railLine.cll_itemNodes.head; node != nullptr; node = node->links.next) {
        // position is the item's front edge measured from the current piece's start, but the
        // reference point decides which piece it is on. On a piece of 2250 units a front edge at
        // 1700 has its reference at 2262, so the item moves to the next piece with position -550
        // and spline point 12.
        while (piece != nullptr && piece->railLineTemplate != nullptr &&
               position + AlSlots::FRONT_TO_REFERENCE >= piece->railLineTemplate->slotLength) {
            position -= piece->railLineTemplate->slotLength;
            piece = piece->links.next;
        }
        if (piece == nullptr || piece->railLineTemplate == nullptr) {
            logWarning("AL_Item Rendering Error!");
            logWarning("[tick:{}]AL_SEGMENT_POS_ERROR: {}, itemId: {}", tickId, id,
                       node->alItem != nullptr ? node->alItem->id : 0);
            return;
        }
        const RailLineTemplate& rail = *piece->railLineTemplate;
        // The spline is indexed by slot unit, one point for each, so the reference position is the
        // index itself. A front item overhanging the end by the full 562 units gives index 0.
        const int64_t pointIdx = int64_t{position} + AlSlots::FRONT_TO_REFERENCE;
        const SplineOrientationVariant* variant =
            rail.splineDataContainer != nullptr && rail.orientationY < ORIENTATION_VARIANT_COUNT
                ? &rail.splineDataContainer->orientationVariants[rail.orientationY]
                : nullptr;
        // Content may lack the spline or its points: such a piece draws nothing.
        if (variant == nullptr || pointIdx < 0 || static_cast<size_t>(pointIdx) >= variant->vec_points.size() ||
            static_cast<size_t>(pointIdx) >= variant->vec_orientations.size()) {
            if (!renderingErrorLogged) {
                renderingErrorLogged = true;
                logError("AL_Segment::updateItemRendering: rail piece {} has no spline point {}", rail.id, pointIdx);
            }
            // Leaves the whole segment for this tick, not just this item: the items further back
            // are not drawn either. The log flag belongs to the segment.
            return;
        }
        const Float3& point = variant->vec_points[static_cast<size_t>(pointIdx)];
        const Float3 worldPosition{rail.worldPosOfBottomCenter.x + point.x, rail.worldPosOfBottomCenter.y + point.y,
                                   rail.worldPosOfBottomCenter.z + point.z};
        const Quaternion& rotation = variant->vec_orientations[static_cast<size_t>(pointIdx)];
        if (AL_Item* item = node->alItem) {
            for (AL_Item::RenderComponentHelper& component : item->vec_renderingObjects) {
                // Position, rotation and transform are updated for hidden components too; only the
                // addition to a render list depends on visibility and a valid list index.
                component.position = worldPosition;
                component.rotation = rotation;
                component.transform = Matrix4x4::TRS(worldPosition, rotation, Float3{1.0f, 1.0f, 1.0f});
                const int32_t list = component.meshMaterialCombinationIdx;
                if (!component.isHidden && list >= 0 && static_cast<size_t>(list) < itemLists.size()) {
                    itemLists[static_cast<size_t>(list)].add(component.transform);
                }
            }
        }
        // The next front edge lies one item length and one gap further back: from 100 with a gap
        // of 50 it is 1275.
        position += node->emptySlotsAfterItem + AlSlots::ITEM_LENGTH;
    }
}

// Counts by reference point, so an item straddling two pieces belongs to exactly one. With pieces
// of 1125 and 2250, no space in front and a first gap of 375, two items have references 562 and
// 2062; asked for the second piece, before is 1, inside is 1 and the second node is returned. Use
// before only together with a returned node.
AL_ItemData* AL_Segment::getRailItemNodeForPickUp(uint64_t railLineTemplateId, int32_t& before, int32_t& inside) {
    before = 0;
    inside = 0;
    if (railLine.cll_itemNodes.nodeCount == 0) {
        return nullptr;
    }
    int32_t start = 0;
    const RailLineTemplateNode* piece = cll_railLineTemplates.head;
    for (; piece != nullptr && piece->railLineTemplateId != railLineTemplateId; piece = piece->links.next) {
        start += piece->railLineTemplate != nullptr ? piece->railLineTemplate->slotLength : 0;
    }
    if (piece == nullptr || piece->railLineTemplate == nullptr) {
        logError("getRailItemNodeForPickUp: ERROR 01");
        return nullptr;
    }
    const int32_t end = start + piece->railLineTemplate->slotLength;
    AL_ItemData* first = nullptr;
    int32_t reference = railLine.emptySlotsInFront + AlSlots::FRONT_TO_REFERENCE;
    // The piece covers start up to but not including end, so a reference exactly at end falls to
    // the next piece. References grow towards the back, so the walk can stop at the first one
    // beyond.
    for (AL_ItemData* node = railLine.cll_itemNodes.head; node != nullptr && end - 1 >= reference;
         node = node->links.next) {
        if (reference >= start) {
            ++inside;
            if (first == nullptr) {
                first = node;
            }
        }
        if (node == railLine.cll_itemNodes.tail) {
            break;
        }
        reference += node->emptySlotsAfterItem + AlSlots::ITEM_LENGTH;
        if (first == nullptr) {
            ++before;
        }
    }
    return first;
}

bool AL_Segment::addItemPartsInTemplateToItemSet(const RailLineTemplate* railLineTemplate, ItemSet& itemSet) {
    int32_t before = 0;
    int32_t inside = 0;
    const AL_ItemData* node = getRailItemNodeForPickUp(railLineTemplate->id, before, inside);
    bool allListed = true;
    // The items on a piece are consecutive in the row, so the first node and the count are enough.
    // A refused entry does not stop the walk; the remaining items are still offered to the set.
    for (int32_t i = 0; i < inside && node != nullptr; ++i, node = node->links.next) {
        if (node->alItem != nullptr) {
            allListed = node->alItem->addPartsToItemSet(itemSet) && allListed;
        }
    }
    return allListed;
}

AL_SegmentData AL_Segment::toSavegame() const {
    AL_SegmentData record;
    record.id = id;
    // Pointers are saved as ids, 0 for none. The merger entity of a type 4 link is not part of the
    // record.
    const auto connectionData = [](const AL_SegmentConnection& connection) {
        return AL_SegmentConnectionData{connection.linkedSegment != nullptr ? connection.linkedSegment->id : 0,
                                        static_cast<uint8_t>(connection.connectionType)};
    };
    record.outputConnectionData = connectionData(outputConnection);
    record.incomingConnectionData = connectionData(incomingConnection);
    for (const RailLineTemplateNode* node = cll_railLineTemplates.head; node != nullptr; node = node->links.next) {
        record.vec_railLineTemplateIds.push_back(node->railLineTemplateId);
    }
    AL_RailLineData& line = record.railLineData;
    line.widthInSlots = railLine.widthInSlots;
    line.railSpeed_slotsPerTick = railLine.railSpeed_slotsPerTick;
    line.emptySlotsInFront = railLine.emptySlotsInFront;
    line.firstItemIdWithGapBehindIt =
        railLine.firstItemWithGapBehindIt != nullptr ? railLine.firstItemWithGapBehindIt->id : 0;
    for (const AL_ItemData* node = railLine.cll_itemNodes.head; node != nullptr; node = node->links.next) {
        line.vec_items.push_back({node->id, node->alItem != nullptr ? node->alItem->id : 0, node->emptySlotsAfterItem});
    }
    for (const auto& [chunkId, chunk] : relatedChunks) {
        record.vec_relatedChunkIds.push_back(chunkId);
    }
    record.isMarkedForMerge = isMarkedForMerge;
    return record;
}

// The items must already be known to the assembly-line system, as they are looked up by id here.
// Only the connection types are set; their segment pointers stay null for now.
void AL_Segment::initFromSavegame(const AL_SegmentData& record, std::set<uint64_t>& carriedItemIds) {
    outputConnection.connectionType = record.outputConnectionData.connectionType;
    incomingConnection.connectionType = record.incomingConnectionData.connectionType;
    for (const uint64_t templateId : record.vec_railLineTemplateIds) {
        RailLineTemplateNode* node = beltPools->assemblyLineBeltLineTemplateNodes.acquire();
        node->railLineTemplateId = templateId;
        // The station's piece is not available yet; linkRailLineTemplate fills this in by id.
        node->railLineTemplate = nullptr;
        cll_railLineTemplates.addLast(node);
    }
    const AL_RailLineData& line = record.railLineData;
    railLine.widthInSlots = line.widthInSlots;
    railLine.railSpeed_slotsPerTick = line.railSpeed_slotsPerTick;
    railLine.emptySlotsInFront = line.emptySlotsInFront;
    railLine.firstItemWithGapBehindIt = nullptr;
    for (const AL_ItemDataSaveData& saved : line.vec_items) {
        AL_Item* item = assemblyLineSystem->getAssemblyLineItemById(saved.al_itemId);
        const bool carriedBefore = item != nullptr && carriedItemIds.count(saved.al_itemId) != 0;
        if (item == nullptr || carriedBefore) {
            // A node without its item would reach the rendering and the hash, one item on two
            // nodes would move twice: it is left out, its length and gap added to the space
            // in front of it.
            if (carriedBefore) {
                logError("AL_ItemData::reinitialize: al item {} carried twice", saved.al_itemId);
            } else {
                logError("AL_ItemData::reinitialize: al item ptr is null");
            }
            // Keeps the width sum unchanged: if the first item is dropped with a gap of 300 behind
            // it and 200 units in front, the space in front becomes 200 + 1125 + 300 = 1625, and
            // the items behind keep their places.
            const int32_t freed = AlSlots::ITEM_LENGTH + saved.emptySlotsAfterItem;
            if (railLine.cll_itemNodes.tail != nullptr) {
                railLine.cll_itemNodes.tail->emptySlotsAfterItem += freed;
            } else {
                railLine.emptySlotsInFront += freed;
            }
            continue;
        }
        // Recorded across segments, since the caller's set is shared by reference; a later node
        // naming the same item is then recognised as a duplicate.
        carriedItemIds.insert(saved.al_itemId);
        AL_ItemData* node = beltPools->alItemData.acquire();
        node->id = saved.id;
        node->alItem = item;
        node->emptySlotsAfterItem = saved.emptySlotsAfterItem;
        railLine.cll_itemNodes.addLast(node);
        if (saved.id == line.firstItemIdWithGapBehindIt && saved.id != 0) {
            railLine.firstItemWithGapBehindIt = node;
        }
    }
    if (line.firstItemIdWithGapBehindIt != 0 && railLine.firstItemWithGapBehindIt == nullptr) {
        railLine.refreshFirstItemWithGap(nullptr);
    }
    for (const uint64_t chunkId : record.vec_relatedChunkIds) {
        // A chunk that cannot be found is logged and left out, while the rest of the segment is
        // still restored.
        chunk_t* chunk = chunkManager->findChunk(chunkId);
        if (chunk == nullptr) {
            logError("AL_Segment::initFromSavegame: chunk missing");
            continue;
        }
        addRelatedChunk(chunkId, chunk);
        assemblyLineSystem->enterSegmentInChunk(*chunk, this);
    }
    isMarkedForMerge = record.isMarkedForMerge;
}
