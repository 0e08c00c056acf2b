/*
 * Moves items from a building onto neighbouring belts and keeps the links between the building's
 * connection points and those belts. An output connection owns a short item queue: the building
 * adds at its back, advanceBeltQueue carries the items forward, and the linked belt takes the
 * front item over. An input connection has no queued items of its own and just records its belt. A
 * link is held at both ends, the connection's belt pointer and the belt's attachedLoaderModule
 * with an index into vec_connectionData, so both must change together. On load, initFromSavegame
 * rebuilds connections and queues, registerAfterSavegameLoad registers them, and
 * finalizeSavegameLoad restores the links by entity id.
 */
#include "belts/ConveyorConnectionManager.h"

#include <algorithm>

#include "belts/BeltLine.h"
#include "belts/BeltPieceOwners.h"
#include "belts/BeltPools.h"
#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "belts/LoaderInterfaces.h"
#include "buildings/BuildingManager.h"
#include "buildings/RenderInstanceBlock.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/PollingManager.h"
#include "foundation/Prefetch.h"
#include "items/ItemSet.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

using namespace BeltSlots;

namespace {

// The content's default speed of modular belt connections: nothing ever changes it, so a
// connection moves nothing until a belt is linked.
constexpr int32_t DEFAULT_MODULAR_BELT_SPEED = -1;
// The balancer sides: 0 out-left, 1 out-right, 2 in-left, 3 in-right.
constexpr uint32_t LAST_BALANCER_SIDE = 3;

// Empties the queue and gives its nodes back. emptySlotsInFront keeps its old value, which does no
// harm because tryAddItemAtEnd sets it anew when it finds the queue empty.
void releaseQueuedItems(OutputBeltQueueData& queue) {
    while (queue.cll_itemNodes.nodeCount > 0) {
        ConveyorItemNode* node = queue.cll_itemNodes.removeFirst();
        if (node == nullptr) {
            // Ends the loop if the count and the list disagree, instead of spinning on an empty
            // list.
            break;
        }
        ConveyorItemNode::release(node);
    }
}

// Both directions follow from the two block positions, so they are not saved and must be set again
// whenever the positions are filled in. The output direction is the opposite one: 3 towards the
// building gives (3 + 2) % 4 = 1 away from it.
void setDirections(ConveyorConnectionData& connection) {
    connection.directionToBuilding = conveyorConnectionDirection(connection.conveyorPos, connection.localConnectionPos);
    connection.outputDirection = static_cast<uint8_t>((connection.directionToBuilding + 2) % 4);
}

}  // namespace

// --- one connection ---

bool ConveyorConnectionData::tryAddItemAtEnd(ItemTemplate* itemTemplate) {
    // Queues belong to output connections; registration, refund and release skip inputs, so an
    // item queued on one would be missed by them.
    if (isInput != 0) {
        logError("ModularEntityConveyorConnectionManager::ConveryorConnectionData::tryAddItemAtEnd called on input");
    }
    OutputBeltQueueData& queue = outputBeltQueueData;
    ConveyorItemNode* last = queue.cll_itemNodes.tail;
    // Right after an add the last gap is -FRONT_TO_CENTRE, so the queue has to move on by
    // FRONT_TO_CENTRE + CENTRE_TO_BEHIND slots before the next item fits. Until then the caller
    // gets false and keeps its item; no node has been created yet.
    if (last != nullptr && last->emptySlotsAfterItem < CENTRE_TO_BEHIND) {
        return false;
    }
    ConveyorItemNode* node = ConveyorItemNode::create(itemTemplate);
    if (last != nullptr) {
        // The new item's front part takes its room from the gap behind the last item, so the
        // queue's total length is unchanged.
        last->emptySlotsAfterItem -= CENTRE_TO_BEHIND;
    } else {
        // With no item ahead, the free room is measured from the front end of the queue, whatever
        // value was left there before.
        queue.emptySlotsInFront = queue.slotLength - CENTRE_TO_BEHIND;
    }
    queue.cll_itemNodes.addLast(node);
    // Negative because the item enters with its rear part still beyond the queue's back end; the
    // gap grows to zero and above as the queue moves.
    node->emptySlotsAfterItem = -FRONT_TO_CENTRE;
    return true;
}

// The segment is read through the belt piece on each call and not stored, so a piece that has
// passed to another segment is still followed. Null while unlinked or while the piece has no
// segment.
BeltLine* ConveyorConnectionData::targetBeltLine() const {
    ConveyorSegment* segment = relatedBeltPiece != nullptr ? relatedBeltPiece->relatedSegment : nullptr;
    return segment != nullptr ? &segment->beltLine : nullptr;
}

// Fills in the connection's end of a link; the belt's end is set by connectLoaderModule, which
// callers run first and which may refuse.
void ConveyorConnectionData::linkTo(ILoaderInterface_Belt* belt, BuildableEntity* beltEntity, uint32_t side) {
    relatedBeltLI = belt;
    relatedBeltLI_idx = side;
    relatedBeltPiece = nullptr;
    if (ConveyorEntity* conveyor = asConveyor(beltEntity)) {
        // Set for inputs and outputs alike, while a balancer gets a piece just for its input sides
        // 2 and 3: its output sides deliver into the building, so no queue ever hands items to
        // them.
        relatedBeltPiece = &conveyor->beltLineTemplate;
    } else if (ConveyorBalancerEntity* balancer = asBalancer(beltEntity); balancer != nullptr && side >= 2) {
        relatedBeltPiece = balancer->side(side);
    }
}

// Requests the cache lines advanceBeltQueue reads first, so it pays off when called somewhat ahead
// of it; it changes no state.
void ConveyorConnectionData::prefetchBeltQueue() const {
    prefetchLine(outputBeltQueueData.cll_itemNodes.head);
    prefetchLine(outputBeltQueueData.cll_itemNodes.tail);
    prefetchLine(relatedBeltPiece);
}

// Moves the queue by up to slotsPerTick slots, handing items to the belt on the way. Every step
// keeps one sum equal to slotLength: emptySlotsInFront plus, for each item, ITEM_LENGTH and the
// gap behind it. What is taken from the front is therefore added behind the last item.
void ConveyorConnectionData::advanceBeltQueue() {
    OutputBeltQueueData& queue = outputBeltQueueData;
    QuorLinkedList<ConveyorItemNode>& items = queue.cll_itemNodes;
    // A speed of -1, as set for a new connection, also stops here, so items queued before a belt
    // is linked stay where they are.
    if (items.nodeCount == 0 || queue.slotsPerTick <= 0) {
        return;
    }
    BeltLine* target = targetBeltLine();
    int32_t budget = queue.slotsPerTick;
    bool blocked = false;
    while (budget > 0 && items.nodeCount > 0) {
        // How far the front item may overhang onto the belt: up to its centre, less while
        // the belt's last item is closer than that.
        int32_t room = 0;
        if (target != nullptr) {
            room = FRONT_TO_CENTRE;
            if (target->cll_itemNodes.nodeCount > 0) {
                // Read again on each pass, since a handed-over item becomes the belt's new last
                // item. The value may be negative: if that item still overhangs by 10, room is -10
                // and the front item stops with 10 empty slots before it.
                room = std::min(room, target->cll_itemNodes.tail->emptySlotsAfterItem);
            }
        }
        const int32_t front = queue.emptySlotsInFront;
        if (front > -room) {
            // Example without a belt: front 5, room 0 and budget 8 give a step of 5, leaving front
            // 0 and budget 3. The next pass can neither move nor hand over, so it ends as blocked
            // with 3 slots left for closing up.
            const int32_t step = std::min(front + room, budget);
            queue.emptySlotsInFront -= step;
            items.tail->emptySlotsAfterItem += step;
            budget -= step;
            continue;
        }
        // A front item held back by the belt's last item has not reached this position, so it
        // falls through to blocked.
        if (target != nullptr && front <= -FRONT_TO_CENTRE) {
            // The front item's centre is on the shared face: the belt takes it.
            ConveyorItemNode* handed = items.head;
            // Saved before the hand-over, because the node then belongs to the belt, where its gap
            // takes on another meaning.
            const int32_t gap = handed->emptySlotsAfterItem;
            int32_t moved = 0;
            if (target->addFromDirectConnection(handed, budget, moved)) {
                if (items.nodeCount > 0) {
                    // The next item becomes the front one: its distance is the old front plus the
                    // handed item's length and gap, less the slots the row moved along with it.
                    // With gap 12 and moved 5 the front grows by ITEM_LENGTH + 7, and the 5
                    // reappear behind the last item. An emptied queue needs no update.
                    queue.emptySlotsInFront += gap - moved + ITEM_LENGTH;
                    items.tail->emptySlotsAfterItem += moved;
                }
                budget -= moved;
                continue;
            }
        }
        blocked = true;
        break;
    }
    // The items behind a front item that cannot go on close up; the room they leave opens
    // behind the last one, so the queue keeps its length.
    if (blocked && items.nodeCount >= 2 && items.head->emptySlotsAfterItem > 0) {
        // At least two items are needed so that head and tail differ; with one, the two changes
        // would cancel out. With a gap of 4 and 6 slots of budget left, the row behind moves up by
        // 4. Gaps further back keep their width.
        const int32_t closed = std::min(items.head->emptySlotsAfterItem, budget);
        items.head->emptySlotsAfterItem -= closed;
        items.tail->emptySlotsAfterItem += closed;
    }
}

// Walks from front to back, with ahead as the number of slots between the queue's front end and
// the item's front. The results are stored in the nodes so that addStoredItemRendering can draw
// them again without this work.
void ConveyorConnectionData::updateItemRendering(std::vector<RenderInstanceBlockList>& conveyorItemRenderLists) {
    const OutputBeltQueueData& queue = outputBeltQueueData;
    const Quaternion rotation = ROTATION_YAW_SLOPE[0][outputDirection % ROTATION_YAWS];
    const auto x = static_cast<float>(localConnectionPos.x);
    const auto y = static_cast<float>(localConnectionPos.y) + 0.25f;
    const auto z = static_cast<float>(localConnectionPos.z);
    int32_t ahead = queue.emptySlotsInFront;
    for (ConveyorItemNode* node = queue.cll_itemNodes.head; node != nullptr; node = node->links.next) {
        if (node != queue.cll_itemNodes.head) {
            ahead += node->links.previous->emptySlotsAfterItem + ITEM_LENGTH;
        }
        // The share of the queue behind the item's centre.
        const float behind = 1.0f - static_cast<float>(ahead + FRONT_TO_CENTRE) / 90.0f;
        // The queue lies in the building's block, and its items travel away from the building: 0
        // towards +x, 2 towards -x, 3 towards +z and 1 towards -z. The directions against an axis
        // mirror the share within the block.
        switch (outputDirection) {
            case 0:
                node->renderPosition = {x + behind, y, z + 0.5f};
                break;
            case 2:
                node->renderPosition = {x + 1.0f - behind, y, z + 0.5f};
                break;
            case 3:
                node->renderPosition = {x + 0.5f, y, z + behind};
                break;
            default:
                node->renderPosition = {x + 0.5f, y, z + 1.0f - behind};
                break;
        }
        node->renderRotation = rotation;
        node->renderTransform = Matrix4x4::TRS(node->renderPosition, rotation, ITEM_RENDER_SCALE);
        addToItemRenderList(conveyorItemRenderLists, node->itemTemplate, node->renderTransform,
                            "ccm running idx error 01");
    }
}

// Draws the transforms that the last updateItemRendering left in the nodes, so items that moved
// since then appear at their earlier place.
void ConveyorConnectionData::addStoredItemRendering(
    std::vector<RenderInstanceBlockList>& conveyorItemRenderLists) const {
    for (const ConveyorItemNode* node = outputBeltQueueData.cll_itemNodes.head; node != nullptr;
         node = node->links.next) {
        addToItemRenderList(conveyorItemRenderLists, node->itemTemplate, node->renderTransform,
                            "ccm running idx error 02");
    }
}

// --- the manager ---

void ConveyorConnectionManager::registerPartClass() {
    BuildingParts::registerPartClass(PartKind::CONVEYOR_CONNECTIONS, partClassOf<ConveyorConnectionManager>());
}

// buildableEntityDemolishCallback empties the queues, so items still found here mean the building
// went away without it; they are reported and released.
ConveyorConnectionManager::~ConveyorConnectionManager() {
    // At game exit the pools are destroyed anyway.
    if (pluginManager.gameExitCalled) {
        return;
    }
    for (const auto& connection : vec_connectionData) {
        QuorLinkedList<ConveyorItemNode>& nodes = connection->outputBeltQueueData.cll_itemNodes;
        if (connection->isInput != 0 || nodes.nodeCount <= 0) {
            continue;
        }
        logWarning("~ModularEntityConveyorConnectionManager(): outputBeltQueue.cll_itemNodes.nodeCount > 0 but "
                   "gameExit is not called.");
        // Nodes can be given back just while the pools exist.
        if (beltPools != nullptr) {
            releaseQueuedItems(connection->outputBeltQueueData);
        }
    }
}

// Builds the connections from the template, turning pointA into the belt's block and pointB into
// the building's own block next to it. They start unlinked; onSurroundingsChanged finds the belts.
void ConveyorConnectionManager::initializeNew() {
    const BuildableObjectTemplate& tmpl = *parentEntity->buildableObjectTemplate;
    vec_connectionData.clear();
    for (const ConveyorConnectionTemplate& entry : tmpl.vec_conveyorConnections) {
        auto connection = std::make_unique<ConveyorConnectionData>();
        connection->conveyorPos = parentEntity->transformLocalToWorldPos(entry.pointA);
        connection->localConnectionPos = parentEntity->transformLocalToWorldPos(entry.pointB);
        connection->id = makeEntityId(EntityIdTag::MODULAR_CONVEYOR_CONNECTION);
        connection->isInput = entry.isInput ? 1 : 0;
        setDirections(*connection);
        connection->outputBeltQueueData.slotsPerTick = DEFAULT_MODULAR_BELT_SPEED;
        connection->parentManager = this;
        vec_connectionData.push_back(std::move(connection));
    }
    registerConnections();
}

// Has to follow initFromSavegame, which replaces the connections and would leave pointers
// registered earlier dangling.
void ConveyorConnectionManager::registerAfterSavegameLoad(const BuildableEntityData&) {
    registerConnections();
}

// Outputs alone are registered, as they have a queue to move and draw. The registries get raw
// pointers; these stay valid when the vector grows because it holds the connections by unique_ptr,
// but they must be removed before the connections are destroyed.
void ConveyorConnectionManager::registerConnections() {
    chunk_t* chunk = parentEntity->anchoredChunk;
    for (const auto& connection : vec_connectionData) {
        if (connection->isInput != 0) {
            continue;
        }
        buildingManager->registerModularConveyorBeltQueueConnection(connection->id, connection.get());
        if (chunk != nullptr) {
            modularConveyorConnectionsByChunk.add(*chunk, connection->id, connection.get());
        }
    }
    buildingManager->registerFakeObjectRenderingContainer(parentEntity->id, &fakeObjectRenderingContainer);
    if (chunk != nullptr) {
        fakeObjectRenderingContainersByChunk.add(*chunk, parentEntity->id, &fakeObjectRenderingContainer);
    }
}

// Runs in a fixed order: note the belts while the links still exist, take the connections out of
// the registries, then cut the links and release the items. The queues are empty afterwards, so
// populateDemolitionItems has to be called before this for its items to be counted.
void ConveyorConnectionManager::buildableEntityDemolishCallback(Character*, QuorInventory*,
                                                                DemolitionFollowUp& followUp, QuorInventory*) {
    chunk_t* chunk = parentEntity->anchoredChunk;
    buildingManager->deRegisterFakeObjectRenderingContainer(parentEntity->id);
    if (chunk != nullptr) {
        fakeObjectRenderingContainersByChunk.remove(*chunk, parentEntity->id);
    }
    // The belts choose their type again once the building is gone; the record holds 16
    // ids, the belts beyond go to its overflow.
    for (const auto& connection : vec_connectionData) {
        if (connection->relatedBeltLI == nullptr) {
            continue;
        }
        followUp.kind = 4;
        const uint64_t beltId = connection->relatedBeltLI->getEntityId();
        // A value of 0 marks a free place in the record.
        const auto free = std::find(followUp.values.begin(), followUp.values.end(), uint64_t{0});
        if (free != followUp.values.end()) {
            *free = beltId;
        } else {
            followUp.moreConveyorIds.push_back(beltId);
        }
    }
    for (const auto& connection : vec_connectionData) {
        if (connection->isInput != 0) {
            continue;
        }
        buildingManager->deRegisterModularConveyorBeltQueueConnection(connection->id);
        if (chunk != nullptr) {
            modularConveyorConnectionsByChunk.remove(*chunk, connection->id);
        }
    }
    for (const auto& connection : vec_connectionData) {
        ILoaderInterface_Belt* belt = connection->relatedBeltLI;
        // Clears the belt's end just when it points to this manager, so a belt attached to another
        // module keeps its link. The index stored in the belt decides which connection is unlinked
        // there; this one is unlinked below in either case.
        if (belt != nullptr && belt->attachedLoaderModule == this) {
            vec_connectionData[belt->attachedLoaderModuleConnectionIdx]->unlink();
            belt->attachedLoaderModule = nullptr;
            belt->attachedLoaderModuleConnectionIdx = 0;
        }
        connection->unlink();
        if (connection->isInput == 0) {
            releaseQueuedItems(connection->outputBeltQueueData);
        }
    }
}

// Counts one item per queued node and leaves the queues as they are.
void ConveyorConnectionManager::populateDemolitionItems(ItemSet& items) {
    for (const auto& connection : vec_connectionData) {
        if (connection->isInput != 0) {
            continue;
        }
        for (const ConveyorItemNode* node = connection->outputBeltQueueData.cll_itemNodes.head; node != nullptr;
             node = node->links.next) {
            ItemSets::addItem(items, node->itemTemplate, 1);
        }
    }
}

// Looks for a belt at each connection still unlinked, so it can be called repeatedly; existing
// links are not checked again here.
void ConveyorConnectionManager::onSurroundingsChanged() {
    for (size_t i = 0; i < vec_connectionData.size(); ++i) {
        ConveyorConnectionData& connection = *vec_connectionData[i];
        if (connection.relatedBeltLI != nullptr) {
            continue;
        }
        const Int3& beltPos = connection.conveyorPos;
        const Int3& buildingPos = connection.localConnectionPos;
        BuildableEntity* found = buildingManager->quadTree_buildings.findAtBlock(beltPos.x, beltPos.y, beltPos.z);
        if (ConveyorEntity* conveyor = asConveyor(found)) {
            const BeltLineTemplate& piece = conveyor->beltLineTemplate;
            bool meets = false;
            if (connection.isInput != 0) {
                // An input needs a belt that delivers into exactly this block of the building.
                meets = piece.connectionData_outputTargetPos == buildingPos;
            } else if (piece.connectionData_inputTargetPos == beltPos &&
                       !(piece.connectionData_outputTargetPos == buildingPos)) {
                // A belt of fixed type has one block it is entered from. Another belt can adapt to
                // its neighbours, so the building may stand at its side as well as behind it.
                if (conveyor->hasFixedConveyorType()) {
                    meets = piece.connectionData_inputOriginPos == buildingPos;
                } else {
                    // A belt with a loader is entered from directly behind only.
                    meets = conveyor->beltLoaderInterface.attachedLoader == nullptr ||
                            conveyor->transformLocalToWorldPos({-1, 0, 0}) == buildingPos;
                }
            }
            if (meets) {
                // The result is not needed: if the belt refuses, the connection stays unlinked and
                // the next call tries again.
                link(i, conveyor->getLI_B(0), 0);
            }
        } else if (ConveyorBalancerEntity* balancer = asBalancer(found)) {
            const int32_t side = balancer->sideForBeltConnection(connection.isInput != 0, beltPos, buildingPos);
            if (side >= 0) {
                link(i, balancer->getLI_B(side), static_cast<uint32_t>(side));
            }
        }
    }
}

// The belt is asked first, and the connection is written after it agrees, so a refusal leaves both
// ends unchanged. From then on the queue runs at the belt's speed.
bool ConveyorConnectionManager::link(size_t i, ILoaderInterface_Belt* belt, uint32_t side) {
    if (belt == nullptr || !belt->connectLoaderModule(this, static_cast<uint32_t>(i))) {
        return false;
    }
    ConveyorConnectionData& connection = *vec_connectionData[i];
    connection.linkTo(belt, belt->getEntity(), side);
    connection.outputBeltQueueData.slotsPerTick = belt->getConveyorSpeed();
    // No event goes out for a chunk out of sight; sendVisibleEvents can send the same events for
    // the linked connections.
    if (parentEntity->anchoredChunk != nullptr && parentEntity->anchoredChunk->isVisible == 1) {
        pushLinkEvent(i);
    }
    return true;
}

// The event carries the building's id, the connection's index and the belt's template id. An
// unlinked connection sends nothing.
void ConveyorConnectionManager::pushLinkEvent(size_t i) const {
    const ILoaderInterface_Belt* belt = vec_connectionData[i]->relatedBeltLI;
    if (belt == nullptr) {
        return;
    }
    const BuildableEntity* beltEntity = belt->getEntity();
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::CONVEYOR_CONNECTION_OUTPUT, parentEntity->id, i,
                                              beltEntity != nullptr ? beltEntity->buildableObjectTemplate->id : 0, 0);
}

void ConveyorConnectionManager::sendVisibleEvents() {
    for (size_t i = 0; i < vec_connectionData.size(); ++i) {
        pushLinkEvent(i);
    }
}

// Folds in two values per connection, with 0 as the belt id of an unlinked one. Queued items and
// speeds are not part of this hash.
uint64_t ConveyorConnectionManager::calculateHash() {
    uint64_t hash = 0;
    for (const auto& connection : vec_connectionData) {
        hash = hashFold(hash, connection->relatedBeltLI != nullptr ? connection->relatedBeltLI->getEntityId() : 0);
        hash = hashFold(hash, connection->isInput);
    }
    return hash;
}

// --- savegame ---

ConveyorConnectionManagerData ConveyorConnectionManager::toSavegame() const {
    ConveyorConnectionManagerData record;
    for (const auto& connection : vec_connectionData) {
        ConveyorConnectionSaveData& saved = record.vec_connectionData.emplace_back();
        saved.id = connection->id;
        saved.isInput = connection->isInput != 0;
        saved.conveyorPos = connection->conveyorPos;
        saved.localConnectionPos = connection->localConnectionPos;
        if (const ILoaderInterface_Belt* belt = connection->relatedBeltLI) {
            saved.relatedBeltInterfaceId = belt->getEntityId();
            saved.relatedBeltLI_idx = connection->relatedBeltLI_idx;
            // The index the belt itself holds, saved so that finalizeSavegameLoad can compare the
            // two ends of the link.
            saved.relatedBeltInterfaceConnectionIdx = belt->attachedLoaderModuleConnectionIdx;
        }
        const OutputBeltQueueData& queue = connection->outputBeltQueueData;
        saved.outputBeltQueueData.slotLength = queue.slotLength;
        saved.outputBeltQueueData.emptySlotsInFront = queue.emptySlotsInFront;
        saved.outputBeltQueueData.slotsPerTick = queue.slotsPerTick;
        // Saved from front to back; loading appends in the same order, and the gaps have a meaning
        // only in that order.
        for (const ConveyorItemNode* node = queue.cll_itemNodes.head; node != nullptr; node = node->links.next) {
            saved.outputBeltQueueData.vec_itemNodes.push_back(
                {node->id, node->itemTemplate != nullptr ? node->itemTemplate->id : 0, node->emptySlotsAfterItem});
        }
    }
    return record;
}

void ConveyorConnectionManager::populateSavegameData(BuildableEntityData& record) {
    record.vec_ccm.push_back(toSavegame());
}

// Restores connections and queues but no links: the record names belts by id, and
// finalizeSavegameLoad looks them up. A record without connection data leaves the manager empty.
void ConveyorConnectionManager::initFromSavegame(const BuildableEntityData& record) {
    vec_connectionData.clear();
    if (record.vec_ccm.empty()) {
        return;
    }
    for (const ConveyorConnectionSaveData& saved : record.vec_ccm.front().vec_connectionData) {
        auto connection = std::make_unique<ConveyorConnectionData>();
        connection->id = saved.id;
        connection->isInput = saved.isInput ? 1 : 0;
        connection->conveyorPos = saved.conveyorPos;
        connection->localConnectionPos = saved.localConnectionPos;
        connection->parentManager = this;
        setDirections(*connection);
        OutputBeltQueueData& queue = connection->outputBeltQueueData;
        queue.slotLength = saved.outputBeltQueueData.slotLength;
        queue.emptySlotsInFront = saved.outputBeltQueueData.emptySlotsInFront;
        queue.slotsPerTick = saved.outputBeltQueueData.slotsPerTick;
        for (const ConveyorItemNodeData& item : saved.outputBeltQueueData.vec_itemNodes) {
            ItemTemplate* itemTemplate = templateManager->umap_itemTemplates.find(item.itemTemplateId);
            if (itemTemplate == nullptr) {
                // Refused; its room joins the gap in front of it, so the queue keeps its length.
                logError("ModularEntityConveyorConnectionManager::initFromSavegame: unknown item template {} of "
                         "queued item {}",
                         item.itemTemplateId, item.id);
                // The refused item's length and the gap behind it both have to stay in the sum
                // checked below. If it was the first item, with a gap of 4 behind it,
                // emptySlotsInFront grows by ITEM_LENGTH + 4.
                const int32_t room = ITEM_LENGTH + item.emptySlotsAfterItem;
                if (queue.cll_itemNodes.tail != nullptr) {
                    queue.cll_itemNodes.tail->emptySlotsAfterItem += room;
                } else {
                    queue.emptySlotsInFront += room;
                }
                continue;
            }
            ConveyorItemNode* node = ConveyorItemNode::createWithId(item.id, itemTemplate);
            queue.cll_itemNodes.addLast(node);
            node->emptySlotsAfterItem = item.emptySlotsAfterItem;
        }
        // Adds up the same sum that advanceBeltQueue preserves. An empty queue is exempt from the
        // check, since its front value is set anew by the next add.
        int32_t length = queue.emptySlotsInFront;
        for (const ConveyorItemNode* node = queue.cll_itemNodes.head; node != nullptr; node = node->links.next) {
            length += ITEM_LENGTH + node->emptySlotsAfterItem;
        }
        if (queue.cll_itemNodes.nodeCount > 0 && length != queue.slotLength) {
            // The queue's arithmetic relies on the sum; a queue that breaks it loses its items.
            logError("ModularEntityConveyorConnectionManager::initFromSavegame: items of connection {} do not fill "
                     "its queue",
                     saved.id);
            releaseQueuedItems(queue);
        }
        vec_connectionData.push_back(std::move(connection));
    }
}

// Restores the links that initFromSavegame left open, matching record entries to connections by
// index. It does not go through link(), so a saved speed is kept and no event is sent.
void ConveyorConnectionManager::finalizeSavegameLoad(const BuildableEntityData& record) {
    if (record.vec_ccm.empty()) {
        return;
    }
    const std::vector<ConveyorConnectionSaveData>& saved = record.vec_ccm.front().vec_connectionData;
    const size_t count = std::min(saved.size(), vec_connectionData.size());
    for (size_t i = 0; i < count; ++i) {
        const ConveyorConnectionSaveData& entry = saved[i];
        // An id of 0 means the connection had no belt when saved; a connection that has a belt by
        // now keeps it.
        if (entry.relatedBeltInterfaceId == 0 || vec_connectionData[i]->relatedBeltLI != nullptr) {
            continue;
        }
        // Only a conveyor or one of a balancer's four sides is a belt; anything else the
        // record names is a missing belt.
        BuildableEntity* beltEntity = buildingManager->getEntityById(entry.relatedBeltInterfaceId);
        ILoaderInterface_Belt* belt = nullptr;
        uint32_t side = 0;
        if (asConveyor(beltEntity) != nullptr) {
            belt = beltEntity->getLI_B(0);
        } else if (asBalancer(beltEntity) != nullptr) {
            // The balancer is there; a side it does not have is the record's fault, not a
            // missing belt.
            if (entry.relatedBeltLI_idx > LAST_BALANCER_SIDE) {
                logError("ModularEntityConveyorConnectionManager::finalizeSavegameLoad: balancer {} has no side {}",
                         entry.relatedBeltInterfaceId, entry.relatedBeltLI_idx);
                continue;
            }
            side = entry.relatedBeltLI_idx;
            belt = beltEntity->getLI_B(static_cast<int32_t>(side));
        }
        if (belt == nullptr) {
            logError("ModularEntityConveyorConnectionManager::finalizeAfterSavegameLoad: missing belt entity.");
            continue;
        }
        // A differing index is reported and then replaced, because connectLoaderModule below is
        // given i.
        if (entry.relatedBeltInterfaceConnectionIdx != i) {
            logError("ModularEntityConveyorConnectionManager::finalizeSavegameLoad: detected savegame error, trying "
                     "auto-fix.");
        }
        ConveyorConnectionData& connection = *vec_connectionData[i];
        // Fills in the belt's speed where the record holds 0; another value, including -1, stays
        // as loaded.
        if (connection.outputBeltQueueData.slotsPerTick == 0) {
            connection.outputBeltQueueData.slotsPerTick = beltEntity->getLI_B(0)->getConveyorSpeed();
        }
        if (!belt->connectLoaderModule(this, static_cast<uint32_t>(i))) {
            logError("ModularEntityConveyorConnectionManager::finalizeSavegameLoad: the belt of connection {} is "
                     "linked to another connection",
                     i);
            continue;
        }
        connection.linkTo(belt, beltEntity, side);
    }
}

// --- helpers ---

uint8_t conveyorConnectionDirection(const Int3& from, const Int3& to) {
    if (from.x == to.x) {
        return from.z < to.z ? 3 : 1;
    }
    return from.x < to.x ? 0 : 2;
}

// The position compared is the belt's block beside the building, not the building's own block. A
// building whose manager has not been made yet counts as having no output there.
bool hasOutputConnectionAt(const BuildableEntity& building, const Int3& p) {
    if (!building.buildableObjectTemplate->hasConveyorConnectionManager || !building.ccm) {
        return false;
    }
    for (const auto& connection : building.ccm->vec_connectionData) {
        if (connection->isInput == 0 && connection->conveyorPos == p) {
            return true;
        }
    }
    return false;
}

// Holds output connections by id without owning them: registerConnections adds them and
// buildableEntityDemolishCallback removes them. The two texts are for an id added twice and an id
// missing on removal.
PerChunkSet<ConveyorConnectionData> modularConveyorConnectionsByChunk{
    "chunk_t::registerModularConveyorConnections: already in map",
    "chunk_t::deRegisterModularConveyorConnections: missing in map"};

// Hands out inputs and outputs alike as raw pointers that the manager still owns; they become
// invalid once initializeNew or initFromSavegame clears the connections.
void ConveyorConnectionManager::collectModuleConnectionPoints(std::vector<ModuleConnectionPoint*>& points) {
    for (const std::unique_ptr<ConveyorConnectionData>& connection : vec_connectionData) {
        points.push_back(connection.get());
    }
}
