/*
 * Keeps the assembly-line segments and items by id, moves the segments each tick and joins the
 * rail pieces of neighbouring buildings. Registering or forgetting a segment only raises a flag;
 * the rebuild then refills the array that advanceAssemblyLineSegments walks. assemblyLinePiecesOf
 * tells linking and collider output which pieces a building has. Loading runs in stages:
 * restoreItemParents needs the items and segments to exist, and restoreSegmentLinks needs all
 * segments, since a link may name any of them. A player's pick-up goes from item to parent segment
 * to rail line.
 */
#include "belts/AssemblyLineSystem.h"

#include <set>

#include "belts/AL_EndConsumerEntity.h"
#include "belts/AL_MergerEntity.h"
#include "belts/AL_ProducerEntity.h"
#include "belts/AL_RailEntity.h"
#include "belts/AL_SplitterEntity.h"
#include "belts/AL_StartEntity.h"
#include "belts/BeltPools.h"
#include "buildings/BuildingManager.h"
#include "buildings/RenderInstanceBlock.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PoolManager.h"
#include "foundation/Prefetch.h"
#include "foundation/Profiler.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/AssemblyLineObjectTemplate.h"
#include "world/Chunk.h"

// Set by the constructor, so the system created last is the one reached here.
// pickUpAssemblyLineItem uses it without a null check and therefore needs a living system.
AssemblyLineSystem* assemblyLineSystem = nullptr;

AssemblyLineSystem::AssemblyLineSystem() {
    assemblyLineSystem = this;
}

AssemblyLineSystem::~AssemblyLineSystem() {
    // The system owns its registered segments. Both maps are emptied before the first delete, so a
    // segment that calls forgetAssemblyLineSegment while being destroyed would find nothing to
    // erase and could not disturb the loop.
    std::map<uint64_t, AL_Segment*> segments;
    segments.swap(map_assemblyLineSegments);
    umap_assemblyLineSegments.clear();
    for (const auto& [id, segment] : segments) {
        delete segment;
    }
    // A system created later may have taken the pointer over; it must not be cleared from under
    // that one.
    if (assemblyLineSystem == this) {
        assemblyLineSystem = nullptr;
    }
}

// --- segments ---

void AssemblyLineSystem::registerAssemblyLineSegment(AL_Segment* segment) {
    // Both maps must hold the same segments: lookups by id use the first, while rebuilds and the
    // destructor walk the second. An id already present has its pointer replaced and the earlier
    // segment is not deleted, which is why restoreSegments looks for duplicates beforehand.
    umap_assemblyLineSegments[segment->id] = segment;
    map_assemblyLineSegments[segment->id] = segment;
    assemblyLineSystemIterationArray.rebuildFlag = 1;
}

void AssemblyLineSystem::forgetAssemblyLineSegment(uint64_t segmentId) {
    // Only the entries go; deleting the segment is left to the caller. The iteration array keeps
    // the pointer until it is rebuilt, so a rebuild has to come between deleting a segment and the
    // next advance.
    umap_assemblyLineSegments.erase(segmentId);
    map_assemblyLineSegments.erase(segmentId);
    assemblyLineSystemIterationArray.rebuildFlag = 1;
}

AL_Segment* AssemblyLineSystem::getAssemblyLineSegmentById(uint64_t segmentId) const {
    const auto found = umap_assemblyLineSegments.find(segmentId);
    return found != umap_assemblyLineSegments.end() ? found->second : nullptr;
}

void AssemblyLineSystem::enterSegmentInChunk(const chunk_t& chunk, AL_Segment* segment) {
    // Entering the same segment again changes nothing. The chunk's own entry is created by its
    // first segment.
    map_segmentsInChunk[chunk.id].try_emplace(segment->id, segment);
}

void AssemblyLineSystem::leaveSegmentInChunk(uint64_t chunkId, uint64_t segmentId) {
    const auto segments = map_segmentsInChunk.find(chunkId);
    if (segments == map_segmentsInChunk.end()) {
        return;
    }
    segments->second.erase(segmentId);
    // Dropping emptied chunks keeps the map to chunks that have segments, so rendering can leave
    // early for the rest.
    if (segments->second.empty()) {
        map_segmentsInChunk.erase(segments);
    }
}

// --- items ---

void AssemblyLineSystem::registerAssemblyLineItem(AL_Item* item) {
    // A repeated id is reported, yet the newcomer still takes the place in the map. The earlier
    // item can then no longer be found by id.
    if (map_assemblyLineItems.contains(item->id)) {
        logError("BuildingManager::registerAssemblyLineItem: already registered");
    }
    map_assemblyLineItems.insert_or_assign(item->id, item);
}

void AssemblyLineSystem::deRegisterAssemblyLineItem(AL_Item* item) {
    // The erase below reads the id after this call, so clearForPool has to leave it intact.
    // Handing the item back to its pool is not done here.
    item->clearForPool();
    if (map_assemblyLineItems.erase(item->id) == 0) {
        logError("BuildingManager::deRegisterAssemblyLineItem: not in map");
    }
}

AL_Item* AssemblyLineSystem::getAssemblyLineItemById(uint64_t itemId) const {
    const auto found = map_assemblyLineItems.find(itemId);
    return found != map_assemblyLineItems.end() ? found->second : nullptr;
}

// --- the iteration array ---

void AssemblyLineSystem::rebuildAssemblyLineSystemIterationArray() {
    NATIVE_PROFILE_SCOPE("BuildingManager_rebuildAssemblyLineSystemIterationArray");
    auto& array = assemblyLineSystemIterationArray;
    array.items.clear();
    array.uniquenessSet.clear();
    // The number is raised before the walk, so all segments of one pass receive the same value and
    // it differs from that of the pass before.
    ++array.rebuildCounter;
    // Walking the ordered map visits segments by ascending id, so the order does not depend on
    // when they were registered.
    for (const auto& [id, segment] : map_assemblyLineSegments) {
        segment->addToIterationArray(array.rebuildCounter);
    }
    array.rebuildFlag = 0;
}

void AssemblyLineSystem::addALToIterationArrayRebuild(AL_Segment* segment) {
    auto& array = assemblyLineSystemIterationArray;
    // The set only detects a repeat. The segment is appended all the same and would advance twice
    // in a tick.
    if (!array.uniquenessSet.insert(segment->id).second) {
        logWarning("addALToIterationArrayRebuild: double array insert!");
    }
    // Past its 65,536 entries the array grows, as the conveyors' does: every segment moves.
    array.items.push_back(segment);
}

void AssemblyLineSystem::advanceAssemblyLineSegments() {
    // Hundreds of thousands of segments apart in memory, each touched once a tick: the
    // segments ahead are asked for while one moves, in stages, each reading only what the
    // one before brought in, and only the lines their advance will read. A segment's advance
    // takes a few nanoseconds, a line from memory far longer: at 100,000 machines eight
    // segments a stage left the walk waiting on the lines it had asked for.
    constexpr size_t AHEAD = 16;
    const std::vector<AL_Segment*>& segments = assemblyLineSystemIterationArray.items;
    // The size is read once, which holds because registering or forgetting a segment during the
    // walk only sets the rebuild flag and leaves this array alone.
    const size_t size = segments.size();
    for (size_t i = 0; i < size; ++i) {
        // Segment 48 has its own line requested at i = 0, its nodes at i = 16 and its hand-over
        // item at i = 32, then advances at i = 48. The first segments miss some stages and merely
        // advance with colder memory. The bounds keep each stage inside the array near its end.
        if (i + 3 * AHEAD < size) {
            prefetchLine(segments[i + 3 * AHEAD]);
        }
        if (i + 2 * AHEAD < size) {
            segments[i + 2 * AHEAD]->prefetchAdvanceNodes();
        }
        if (i + AHEAD < size) {
            segments[i + AHEAD]->prefetchHandOverItem();
        }
        segments[i]->advance();
    }
}

// --- the pieces of a building ---

AssemblyLinePieces assemblyLinePiecesOf(BuildableEntity& entity) {
    AssemblyLinePieces pieces;
    // The id's tag picks the cast, so it must agree with the entity's real class. The lists are
    // filled in the order all, inputs, outputs and point into the entity, so they must not outlive
    // it.
    switch (entityIdTag(entity.id)) {
        case EntityIdTag::AL_START: {
            RailLineTemplate* piece = &static_cast<AL_StartEntity&>(entity).railLineTemplate;
            // No inputs: a neighbour's output can never be linked into a start.
            pieces = {{piece}, {}, {piece}};
            break;
        }
        case EntityIdTag::AL_RAIL: {
            RailLineTemplate* piece = &static_cast<AL_RailEntity&>(entity).railLineTemplate;
            // One piece plays both roles, so a rail can receive from one neighbour and deliver to
            // another.
            pieces = {{piece}, {piece}, {piece}};
            break;
        }
        case EntityIdTag::AL_PRODUCER: {
            auto& producer = static_cast<AL_ProducerEntity&>(entity);
            pieces = {{&producer.railLineTemplate_input, &producer.railLineTemplate_output},
                      {&producer.railLineTemplate_input},
                      {&producer.railLineTemplate_output}};
            break;
        }
        case EntityIdTag::AL_END_CONSUMER: {
            RailLineTemplate* piece = &static_cast<AL_EndConsumerEntity&>(entity).railLineTemplate;
            // No outputs: the line ends here.
            pieces = {{piece}, {piece}, {}};
            break;
        }
        case EntityIdTag::AL_MERGER: {
            auto& merger = static_cast<AL_MergerEntity&>(entity);
            pieces.inputs = {&merger.railLineTemplate_input01, &merger.railLineTemplate_input02,
                             &merger.railLineTemplate_input03};
            pieces.all = pieces.inputs;
            // The internal pieces go into all but not into inputs. Their items therefore reach the
            // collider entries, while neighbours can link only to the three outer inputs. A merger
            // has seven pieces in total.
            for (RailLineTemplate* internal : {&merger.railLineTemplate_input01_internal,
                                               &merger.railLineTemplate_input02_internal,
                                               &merger.railLineTemplate_input03_internal}) {
                pieces.all.push_back(internal);
            }
            pieces.all.push_back(&merger.railLineTemplate_output);
            pieces.outputs = {&merger.railLineTemplate_output};
            break;
        }
        case EntityIdTag::AL_SPLITTER: {
            auto& splitter = static_cast<AL_SplitterEntity&>(entity);
            pieces.inputs = {&splitter.railLineTemplate_input};
            pieces.outputs = {&splitter.railLineTemplate_output01, &splitter.railLineTemplate_output02,
                              &splitter.railLineTemplate_output03};
            pieces.all = pieces.inputs;
            pieces.all.insert(pieces.all.end(), pieces.outputs.begin(), pieces.outputs.end());
            break;
        }
        // Other buildings give three empty lists, which connectAssemblyLineToNeighbours takes as
        // the sign to stop.
        default:
            break;
    }
    return pieces;
}

namespace {

// The buildings overlapping the box, in id order.
std::vector<BuildableEntity*> buildingsOverlapping(const AABB& box) {
    std::vector<BuildableEntity*> buildings;
    // The map is borrowed from the pool. Its entities are copied out so that it can be released
    // before the caller starts linking.
    QueryResultMap* found = poolManager->queryResultMaps.acquireMap();
    buildingManager->quadTree_buildings.query(box, found);
    for (const auto& [id, entity] : *found) {
        buildings.push_back(entity);
    }
    poolManager->queryResultMaps.releaseMap(found);
    return buildings;
}

// Links the output to the input when they meet: the output's target and origin are the
// input's. Answers whether they do.
bool linkWhenMeeting(RailLineTemplate& output, RailLineTemplate& input) {
    // Both positions have to agree. Rails that share a target but come from different origins do
    // not meet, and a piece without a segment has nothing to link.
    if (output.connectionData_outputTargetPos != input.connectionData_inputTargetPos ||
        output.connectionData_outputOriginPos != input.connectionData_inputOriginPos ||
        output.relatedSegment == nullptr || input.relatedSegment == nullptr) {
        return false;
    }
    // The type is decided by the building that owns the input. An input without an owner gets a
    // direct connection.
    const bool intoEndConsumer =
        input.owner != nullptr && entityIdTag(input.owner->id) == EntityIdTag::AL_END_CONSUMER;
    output.relatedSegment->setOutputConnection(input.relatedSegment,
                                               intoEndConsumer ? AL_SegmentConnection::END_CONSUMER_INPUT
                                                               : AL_SegmentConnection::DIRECT_CONNECTION);
    return true;
}

bool linkFirstMeeting(const std::vector<RailLineTemplate*>& outputs, const std::vector<RailLineTemplate*>& inputs) {
    // The search stops at the first match, so the order of the lists in assemblyLinePiecesOf
    // decides which pair wins when several would meet.
    for (RailLineTemplate* output : outputs) {
        for (RailLineTemplate* input : inputs) {
            if (linkWhenMeeting(*output, *input)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// The entity's pieces need their segments before this call, because linkWhenMeeting passes over
// pieces without one. Links are made in both directions, so a building placed between two others
// joins up with both, whichever was there first.
void AssemblyLineSystem::connectAssemblyLineToNeighbours(BuildableEntity* entity) {
    const AssemblyLinePieces own = assemblyLinePiecesOf(*entity);
    if (own.all.empty()) {
        return;
    }
    // The box is widened by 1 on account of neighbours that touch the building without overlapping
    // it. The widened box also finds the building itself, which is skipped so that its output is
    // not linked to its own input.
    for (BuildableEntity* neighbour : buildingsOverlapping(entity->aabb.grownBy(1))) {
        if (neighbour == entity) {
            continue;
        }
        const AssemblyLinePieces other = assemblyLinePiecesOf(*neighbour);
        // One link per neighbour: the first pair that meets.
        if (!linkFirstMeeting(own.outputs, other.inputs)) {
            linkFirstMeeting(other.outputs, own.inputs);
        }
    }
}

void AssemblyLineSystem::addColliderEntries(BuildableEntity& entity,
                                            std::vector<AssemblyLineObjectColliderContainer>& containers) {
    // Entries are appended and no count is reset here, so the caller has to empty the containers
    // before a new pass.
    for (RailLineTemplate* piece : assemblyLinePiecesOf(entity).all) {
        AL_Segment* segment = piece->relatedSegment;
        if (segment == nullptr) {
            continue;
        }
        // The call fills in both numbers, but only inside is used: how many nodes to visit from
        // the returned one.
        int32_t before = 0;
        int32_t inside = 0;
        const AL_ItemData* node = segment->getRailItemNodeForPickUp(piece->id, before, inside);
        // A segment's node list can run on beyond this piece. Stopping after inside nodes keeps an
        // item from being reported again for the next piece, and the null test covers a list that
        // ends sooner.
        for (int32_t i = 0; i < inside && node != nullptr; ++i, node = node->links.next) {
            const AL_Item* item = node->alItem;
            const int32_t index = item != nullptr && item->al_objectTemplate != nullptr
                                      ? item->al_objectTemplate->alotDataIdx
                                      : -1;
            // An empty node, an item without template and a template without a container all end
            // here. The loop header still moves to the next node.
            if (index < 0 || static_cast<size_t>(index) >= containers.size()) {
                continue;
            }
            AssemblyLineObjectColliderContainer& container = containers[static_cast<size_t>(index)];
            // A full container loses only this item. The walk continues because later items may
            // belong to other containers.
            if (container.entryCount >= ASSEMBLY_LINE_COLLIDER_CAPACITY) {
                logWarning("AssemblyLineObjectColliderContainer::addEntry, no more space in data container.");
                continue;
            }
            AssemblyLineObjectColliderEntry& entry = container.entries[container.entryCount++];
            // Entries are reused between passes, so old values are wiped first. An item without
            // rendering objects then keeps the default position and rotation.
            entry = AssemblyLineObjectColliderEntry{};
            entry.itemId = item->id;
            if (!item->vec_renderingObjects.empty()) {
                entry.position = item->vec_renderingObjects.front().position;
                entry.rotation = item->vec_renderingObjects.front().rotation;
            }
            entry.state = item->errorCode;
        }
    }
}

void AssemblyLineSystem::updateChunkItemRendering(const chunk_t& chunk, uint64_t tick,
                                                  std::vector<RenderInstanceBlockList>& itemLists) {
    // Searching with find instead of indexing avoids creating an empty entry for a chunk without
    // segments. A segment entered in several chunks is updated once for each of them.
    const auto segments = map_segmentsInChunk.find(chunk.id);
    if (segments == map_segmentsInChunk.end()) {
        return;
    }
    for (const auto& [id, segment] : segments->second) {
        segment->updateItemRendering(tick, itemLists);
    }
}

// --- savegame ---

void AssemblyLineSystem::restoreItems(const std::vector<AL_ItemSaveData>& records) {
    for (const AL_ItemSaveData& record : records) {
        // The second of two items under one id would take the first one's place in the map
        // while the first stays on its line.
        if (getAssemblyLineItemById(record.id) != nullptr) {
            logError("AL_Item::initializeFromSavegame: item {} saved twice", record.id);
            continue;
        }
        AL_Item* item = beltPools->alItems.acquire();
        // A refused record must give its item back, as nothing else would hold a pointer to it.
        if (!AL_Item::initializeFromSavegame(item, record)) {
            beltPools->alItems.release(item);
        }
    }
}

void AssemblyLineSystem::restoreSegments(const std::vector<AL_SegmentData>& records) {
    // One set serves all records, so an item id claimed by one segment can be recognised when a
    // later segment lists it too.
    std::set<uint64_t> carriedItemIds;
    for (const AL_SegmentData& record : records) {
        if (getAssemblyLineSegmentById(record.id) != nullptr) {
            logError("AL_Segment::initFromSavegame: segment {} saved twice", record.id);
            continue;
        }
        auto* segment = new AL_Segment(record.id);
        segment->initFromSavegame(record, carriedItemIds);
        // Registration hands the segment over to the system, whose destructor deletes it. It also
        // lets the check above catch a later record with the same id.
        registerAssemblyLineSegment(segment);
    }
}

void AssemblyLineSystem::restoreItemParents(const std::vector<AL_ItemSaveData>& records) {
    std::set<uint64_t> parented;
    for (const AL_ItemSaveData& record : records) {
        AL_Item* alItem = getAssemblyLineItemById(record.id);
        // An item the load refused (logged) is left out, not trapped on.
        if (alItem == nullptr) {
            logFailedAssertion("alItem != nullptr");
            continue;
        }
        // The refused second record of an id names the first item.
        if (!parented.insert(record.id).second) {
            // If item 7 is saved first with parent 3 and again with parent 9, it keeps segment 3.
            continue;
        }
        // An unknown parent leaves null. The item stays registered, but pickUpAssemblyLineItem
        // will refuse it because it has no line to be removed from.
        alItem->parentSegment = getAssemblyLineSegmentById(record.parentAssemblyLineSegmentId);
        if (alItem->parentSegment == nullptr) {
            logError("AL_Item::initializeFromSavegame: segment ptr is null");
        }
    }
}

void AssemblyLineSystem::restoreSegmentLinks(const std::vector<AL_SegmentData>& records) {
    // The type is taken from the already loaded segment, the id from the saved record. Each side
    // of a segment is settled on its own.
    const auto restoreLink = [this](AL_Segment& segment, AL_SegmentConnection& connection,
                                    const AL_SegmentConnectionData& saved, const char* side) {
        if (connection.connectionType > AL_SegmentConnection::MERGER_INTERNAL_TO_OUTPUT) {
            logError("restoreAssemblyLineSegments: segment {} has its {} of unknown type {}", segment.id, side,
                     connection.connectionType);
            connection.connectionType = AL_SegmentConnection::NONE;
        }
        // A saved id of 0 means that no segment is linked.
        connection.linkedSegment = saved.linkedSegmentId != 0 ? getAssemblyLineSegmentById(saved.linkedSegmentId)
                                                              : nullptr;
        const bool needsSegment = connection.connectionType >= AL_SegmentConnection::DIRECT_CONNECTION &&
                                  connection.connectionType <= AL_SegmentConnection::END_CONSUMER_INPUT;
        // The advance follows a link of these types into its segment.
        if (connection.linkedSegment == nullptr && (needsSegment || saved.linkedSegmentId != 0)) {
            logError("restoreAssemblyLineSegments: segment {} has its {} linked to missing segment {}", segment.id,
                     side, saved.linkedSegmentId);
            connection.connectionType = AL_SegmentConnection::NONE;
        }
    };
    for (const AL_SegmentData& record : records) {
        AL_Segment* segment = getAssemblyLineSegmentById(record.id);
        if (segment == nullptr) {
            continue;
        }
        restoreLink(*segment, segment->outputConnection, record.outputConnectionData, "output");
        restoreLink(*segment, segment->incomingConnection, record.incomingConnectionData, "input");
    }
}

// --- a player's pick-up ---

void pickUpAssemblyLineItem(uint64_t characterNameHash, uint64_t itemId) {
    Character* character = characterManager->findCharacter(characterNameHash);
    if (character == nullptr) {
        logWarning("AssemblyLineItemPickUp_processEvent: missing character hash \"{}\"", characterNameHash);
        return;
    }
    AL_Item* item = assemblyLineSystem->getAssemblyLineItemById(itemId);
    if (item == nullptr) {
        // No log line here: an id that no longer belongs to an item ends the request quietly.
        return;
    }
    ItemSet parts;
    QuorInventory& inventory = character->inventory;
    // The whole set is checked first: an item is never taken in part.
    if (!item->addPartsToItemSet(parts) || !inventory.validateAddItemSet(parts)) {
        character->sendPlayerMessage(PlayerMessage::PICK_UP_INVENTORY_FULL);
        return;
    }
    // The place on the line is looked up before anything is handed out. Were the parts added
    // first, an item that cannot be removed could be collected again and again.
    AL_Segment* segment = item->parentSegment;
    const int32_t index = segment != nullptr ? segment->railLine.indexOfItem(item) : -1;
    if (index < 0) {
        logError("AssemblyLineItemPickUp_processEvent: node itr is null");
        return;
    }
    ItemSets::addToInventory(parts, inventory);
    ItemSets::sendItemsGainedCallbacks(parts, character);
    // Removal comes last. The parts were copied into their own set earlier, so nothing reads the
    // item once it has left the line.
    segment->railLine.removeItemByIdx(index);
}
