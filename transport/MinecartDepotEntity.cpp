/*
 * Runs a depot that sends a rail miner along the connected track segment and keeps the minecarts
 * travelling between the two. A switch request in processTransitionEvent only sets flags;
 * tickUpdate then advances transitionState step by step until transitionInProgress is 0 again. The
 * depot owns its track segment and the minecarts in its three queues. Loaders fill the depot input
 * and empty the output, while an inventory callback rebuilds a total of the output plus what is on
 * its way. Polling and hashing read this same state without advancing it.
 */
#include "transport/MinecartDepotEntity.h"

#include <algorithm>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "entities/parts/ProductionSupport.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "items/Character.h"
#include "items/InventoryRegistry.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TerrainBlockType.h"
#include "transport/MinecartTracksEntity.h"
#include "transport/TransportPools.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

namespace {

constexpr uint32_t MAX_OUTPUT_SLOTS = 12;
// Message codes for a refused demolition: the first while currentState is on, startup included,
// the second while a shutdown is still finishing.
constexpr int32_t DEMOLITION_REFUSED_RUNNING = 2001;
constexpr int32_t DEMOLITION_REFUSED_STOPPING = 2002;

uint64_t inventoryHash(QuorInventory& inventory) {
    return inventory.getCachedHash();
}

void fillSlotPolling(const QuorInventory& inventory, int32_t& lock, int32_t& slotCount, int32_t& counter) {
    lock = inventory.categoryLock;
    slotCount = static_cast<int32_t>(inventory.slotCount);
    counter = static_cast<int32_t>(inventory.updateCounter);
}

// Reads slot 0, so the inventory must have at least one slot. An index of -1 means that there is
// no locked template, or no item.
void fillFirstSlotPolling(const QuorInventory& inventory, int16_t& lockedIdx, int16_t& itemIdx, int32_t& count,
                          uint8_t& isLocked) {
    const QuorInventorySlot& slot = inventory.slots[0];
    lockedIdx = static_cast<int16_t>(slot.lockedItemTemplate != nullptr ? slot.lockedItemTemplate->runningIdx : -1);
    itemIdx = static_cast<int16_t>(slot.itemTemplate != nullptr ? slot.itemTemplate->runningIdx : -1);
    count = static_cast<int32_t>(slot.itemCount);
    isLocked = slot.isLocked;
}

// The first box is embedded in the area and further ones hang on its `next` chain, so an area that
// exists folds at least one box. A null area leaves the hash as it was.
uint64_t reservedAreaFold(uint64_t h, const ReservedArea* area) {
    if (area == nullptr) {
        return h;
    }
    h = hashFold(h, area->id);
    for (const AABB* box = &area->aabb; box != nullptr; box = box->next) {
        for (const int32_t v : {box->x, box->y, box->z, box->wx, box->wy, box->wz}) {
            h = hashFold(h, signExtended(v));
        }
    }
    return h;
}

// The template goes in by its id, not its address, because addresses differ between processes and
// the hash must not.
uint64_t minecartFold(uint64_t h, const Minecart& minecart) {
    h = hashFold(h, signExtended(minecart.emptySlotsAfterMinecart));
    h = hashFold(h, minecartTemplateId(minecart.itemTemplate));
    h = hashFold(h, signExtended(minecart.itemCount));
    return hashFold(h, signExtended(minecart.waitTimer));
}

}  // namespace

// Undoes the links that others hold to this depot before its own memory goes: the chunk's
// registration of the miner and the track piece's pointer back.
MinecartDepotEntity::~MinecartDepotEntity() {
    // The chunk was given the address of the railMiner member, which dies with the depot.
    if (railMiner_parentChunk != nullptr) {
        railMiner_parentChunk->deRegisterDepotWithActiveRailMiner(&railMiner, true);
        railMiner_parentChunk = nullptr;
    }
    // Row 1 is the piece's side towards the depot. It is reset only if it still names this depot,
    // so a link to another one survives, and the piece keeps its own block positions.
    if (connectedMinecartTracks != nullptr && connectedMinecartTracks->rows[1].depot == this) {
        connectedMinecartTracks->rows[1] = {MinecartConnection::NONE, nullptr, nullptr,
                                            connectedMinecartTracks->rows[1].ownBlock,
                                            connectedMinecartTracks->rows[1].outerBlock};
    }
    delete depotTrackSegment;
    depotTrackSegment = nullptr;
    releaseAllMinecarts();
}

// --- minecarts from the pool ---

Minecart* MinecartDepotEntity::acquireMinecart() {
    // Pool if there is one, heap otherwise. releaseMinecart chooses by the same test, so
    // transportPools must not appear or vanish while minecarts are in use. The reset that follows
    // matters for pooled nodes, which may carry values from their last use.
    Minecart* minecart = transportPools != nullptr ? transportPools->minecartDepotNodes.acquire() : new Minecart;
    *minecart = Minecart{};
    return minecart;
}

// A pooled node lives on after its release, so its render matrix is zeroed first; a heap node is
// simply deleted. The caller must drop its pointer either way.
void MinecartDepotEntity::releaseMinecart(Minecart* minecart) {
    if (transportPools != nullptr) {
        std::fill(std::begin(minecart->renderMatrix), std::end(minecart->renderMatrix), 0.0f);
        transportPools->minecartDepotNodes.release(minecart);
    } else {
        delete minecart;
    }
}

// A minecart must sit in one queue only, or it would be released twice here.
void MinecartDepotEntity::releaseAllMinecarts() {
    for (std::vector<Minecart*>* queue : {&vec_minecartsToDepot, &vec_waitlistBeforeMovingBack, &vec_minecartsToMiner}) {
        for (Minecart* minecart : *queue) {
            releaseMinecart(minecart);
        }
        queue->clear();
    }
}

// --- life cycle ---

void MinecartDepotEntity::registerInventories() {
    // All four inventories are registered, but only two get the change callback below:
    // cb_inventoryUpdate reacts to the output and the depot input, and the total is written by
    // that callback itself.
    for (QuorInventory* inventory : {&inventory_output, &inventory_output_total, &inventory_railMiner,
                                     &inventory_depot_input}) {
        if (inventoryRegistry != nullptr) {
            inventoryRegistry->registerInventory(*inventory);
        }
    }
    for (QuorInventory* inventory : {&inventory_output, &inventory_depot_input}) {
        inventory->changeCallback = &MinecartDepotEntity::cb_inventoryUpdate;
        // The depot's id is handed over instead of its address, so the callback has to look the
        // depot up and can notice that it is gone.
        inventory->changeCallbackUserValue = id;
    }
    if (pluginManager.visualInventoriesEnabled) {
        inventory_output.createVisualInventory();
        inventory_railMiner.createVisualInventory();
        inventory_depot_input.createVisualInventory();
    }
}

// Sizes the inventories and gives them ids before registering them, then looks for tracks that
// already stand at the connection, and last sets both loader states from the inventories.
void MinecartDepotEntity::initializeNew(uint64_t) {
    const auto& data = buildableObjectTemplate->typeSpecificData.minecartDepotData;
    // The lower bound is applied before the cast: a count of -1 becomes 0, whereas casting first
    // would give 4294967295 and end up as 12. A count of 20 is cut to 12.
    const uint32_t outputSlots =
        std::min(static_cast<uint32_t>(std::max(data.outputSlotCount, 0)), MAX_OUTPUT_SLOTS);
    const auto make = [](QuorInventory& inventory, uint32_t slots, uint8_t lock) {
        inventory.addSlots(slots);
        inventory.categoryLock = lock;
        inventory.entityId = makeEntityId(EntityIdTag::INVENTORY);
    };
    make(inventory_output, outputSlots, CategoryLockKind::NONE);
    // Same size as the output, although it must also take the load of the minecarts under way;
    // cb_inventoryUpdate therefore checks the room before adding.
    make(inventory_output_total, outputSlots, CategoryLockKind::NONE);
    make(inventory_railMiner, 1, CategoryLockKind::RAIL_MINER);
    make(inventory_depot_input, 1, CategoryLockKind::NONE);
    inventory_depot_input.slots[0].setTemplateLockState(data.trackItem);
    registerInventories();
    // The origin lies on the depot itself, the destination one connection step away, where a track
    // piece must stand to be linked right now.
    cp_origin = transformLocalToWorldPos(data.connectionBlock);
    cp_destination = transformLocalToWorldPos(minecartConnectionStep(data.connectionBlock, data.connectionDirection));
    // The cast gives null for an empty block as well as for another kind of building. The segment
    // is built only after the piece has accepted the link.
    if (auto* tracks = dynamic_cast<MinecartTracksEntity*>(buildingAtBlock(cp_destination))) {
        if (tracks->connectToDepot(*this)) {
            rebuildSegment();
        }
    }
    refreshLoaderInputAllowed();
    refreshLoaderOutputAvailable();
}

// Throws the old segment away and collects the pieces anew. The old one is cleared first because
// the walk stops at a piece that already belongs to a segment. Without connected tracks the depot
// ends up with no segment.
void MinecartDepotEntity::rebuildSegment() {
    if (depotTrackSegment != nullptr) {
        depotTrackSegment->clear();
        delete depotTrackSegment;
        depotTrackSegment = nullptr;
    }
    if (connectedMinecartTracks == nullptr) {
        return;
    }
    depotTrackSegment = new MinecartTrackSegment(makeEntityId(EntityIdTag::MINECART_TRACK_SEGMENT), this);
    // Starts at the piece next to the depot and follows row 0 outwards. Anything but a tracks
    // connection on that row ends the walk.
    for (MinecartTracksEntity* piece = connectedMinecartTracks; piece != nullptr && piece->segment == nullptr;
         piece = piece->rows[0].connectionType == MinecartConnection::TRACKS ? piece->rows[0].tracks : nullptr) {
        depotTrackSegment->addTrack(*piece);
    }
    depotTrackSegment->recomputeSlotLength();
}

// Adds the new length to a single gap per queue, so the spacing between the other minecarts stays
// as it is. If the last minecart to the depot had 4 empty slots after it and the segment grew by
// 3, it now has 7. With no miner in use there are no gaps to correct.
void MinecartDepotEntity::onSegmentGrew(int32_t slots) {
    if (railMiner_itemTemplate == nullptr) {
        return;
    }
    if (!vec_minecartsToDepot.empty()) {
        vec_minecartsToDepot.back()->emptySlotsAfterMinecart += slots;
    }
    if (!vec_minecartsToMiner.empty()) {
        minecartsToMiner_emptySlotsInFront += slots;
    }
}

// Demolition needs the depot off and at rest. currentState is already 0 during a shutdown, so
// transitionInProgress has to be checked too. The player is told why only if there is a character
// and a report is wanted.
bool MinecartDepotEntity::validateCustomDemolitionConditions(Character* character, QuorInventory*, bool report) {
    if (currentState == 0 && transitionInProgress == 0) {
        return true;
    }
    if (character != nullptr && report) {
        character->sendPlayerMessage(currentState != 0 ? DEMOLITION_REFUSED_RUNNING : DEMOLITION_REFUSED_STOPPING);
    }
    return false;
}

// Leaves out inventory_output_total, which repeats the output's items and would refund them twice.
bool MinecartDepotEntity::populateDemolitionItems(ItemSet& items) {
    bool listed = BuildableEntity::populateDemolitionItems(items);
    for (const QuorInventory* inventory : {&inventory_output, &inventory_depot_input, &inventory_railMiner}) {
        // The rail-miner slot is locked while the miner is out; the refund counts it anyway.
        for (uint32_t i = 0; i < inventory->slotCount; ++i) {
            const QuorInventorySlot& slot = inventory->slots[i];
            if (slot.itemTemplate != nullptr && slot.itemCount > 0) {
                // addItem stands on the left of the && so that it still runs after an earlier item
                // has failed; the result is false if a single one failed.
                listed = ItemSets::addItem(items, slot.itemTemplate, static_cast<int32_t>(slot.itemCount)) && listed;
            }
        }
    }
    return listed;
}

// Cuts the links to tracks, segment and loaders while the depot is still whole, and only then lets
// the base class finish the demolition.
void MinecartDepotEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    if (connectedMinecartTracks != nullptr) {
        connectedMinecartTracks->disconnectRow(1);
    }
    if (depotTrackSegment != nullptr) {
        depotTrackSegment->clear();
        delete depotTrackSegment;
        depotTrackSegment = nullptr;
    }
    loaderInterface.disconnectAllLoaders();
    BuildableEntity::demolish(character, inventory, followUp);
}

// Accessor 0 is the output, 1 the rail miner slot and 2 the depot input. For other indices the out
// parameters stay untouched; the total cannot be reached this way.
bool MinecartDepotEntity::getInventoryAccessors(int32_t accessorIdx, uint64_t* inventoryId, QuorInventory** found) {
    QuorInventory* inventory = accessorIdx == 0   ? &inventory_output
                               : accessorIdx == 1 ? &inventory_railMiner
                               : accessorIdx == 2 ? &inventory_depot_input
                                                  : nullptr;
    if (inventory == nullptr) {
        return false;
    }
    *inventoryId = inventory->entityId;
    *found = inventory;
    return true;
}

// --- loaders and the inventories ---

bool MinecartDepotEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    return inventory_output.countItemsOfTemplate(itemTemplate) > 0;
}

ItemTemplate* MinecartDepotEntity::loader_getRemovableItem() {
    return inventory_output.firstUnlockedItemTemplate();
}

void MinecartDepotEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    // The item leaves the output and the total together. The total covers everything in the
    // output, so a failure of the second removal means that the two have drifted apart, and it is
    // logged.
    if (inventory_output.tryRemoveItem(itemTemplate, 1) && !inventory_output_total.tryRemoveItem(itemTemplate, 1)) {
        logError("MinecartDepotEntity::loader_removeItem: internal03");
    }
    refreshLoaderOutputAvailable();
}

bool MinecartDepotEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    bool added = false;
    // With no free capacity the item is refused and the inventory is not marked as modified. The
    // loader state is refreshed in both cases.
    if (inventory_depot_input.getFreeCapacityForItem(itemTemplate) > 0) {
        added = inventory_depot_input._addItemAtAnyPosition(itemTemplate, 1);
        inventory_depot_input.markModified();
    }
    refreshLoaderInputAllowed();
    return added;
}

void MinecartDepotEntity::refreshLoaderInputAllowed() {
    // Input loaders may deliver while fewer than 3 items are held: at 2 one more is welcome, at 3
    // they have to wait.
    loaderInterface.setInputLoaderState(inventory_depot_input.totalItemCount < 3);
}

void MinecartDepotEntity::refreshLoaderOutputAvailable() {
    loaderInterface.setOutputLoaderState(inventory_output.totalItemCount > 0);
}

// A change of the output rebuilds the whole total instead of adjusting it; a change of the depot
// input only refreshes the loader state. The depot is found by its id, and if it is gone the call
// ends with a log entry.
void MinecartDepotEntity::cb_inventoryUpdate(uint64_t inventoryId, uint64_t depotId) {
    auto* depot = buildingManager != nullptr
                      ? dynamic_cast<MinecartDepotEntity*>(buildingManager->getEntityById(depotId))
                      : nullptr;
    if (depot == nullptr) {
        logInfo("MinecartDepotEntity::cb_inventoryUpdate: entity is null ({}).", depotId);
        return;
    }
    if (inventoryId == depot->inventory_output.entityId) {
        QuorInventory& total = depot->inventory_output_total;
        // The slots are emptied by direct writes, so the dirty flags and totalItemCount have to be
        // set by hand as well.
        for (uint32_t i = 0; i < total.slotCount; ++i) {
            total.slots[i].itemTemplate = nullptr;
            total.slots[i].itemCount = 0;
            total.slots[i].isDirty = 1;
        }
        total.totalItemCount = 0;
        total.markModified();
        ItemSet held;
        ItemSets::addInventory(held, depot->inventory_output);
        // The output and the travelling items are added as two separate sets. If one does not fit
        // it is logged and left out as a whole, and the other still counts. With 40 items in the
        // output and minecarts carrying 10 and 5, the total is 55.
        if (total.validateAddItemSet(held)) {
            ItemSets::addToInventory(held, total);
        } else {
            logError("internal01-out, entityId: {}", depot->id);
        }
        ItemSet travelling;
        // Only minecarts heading for the depot bring items to the output; the other two queues are
        // not counted.
        for (const Minecart* minecart : depot->vec_minecartsToDepot) {
            if (minecart->itemTemplate != nullptr && minecart->itemCount > 0) {
                ItemSets::addItem(travelling, minecart->itemTemplate, minecart->itemCount);
            }
        }
        if (total.validateAddItemSet(travelling)) {
            ItemSets::addToInventory(travelling, total);
        } else {
            logError("internal01-mc, entityId: {}", depot->id);
        }
        depot->refreshLoaderOutputAvailable();
    } else if (inventoryId == depot->inventory_depot_input.entityId) {
        depot->refreshLoaderInputAllowed();
    }
}

// --- switching and the tick ---

void MinecartDepotEntity::processTransitionEvent() {
    // A request during a running transition is dropped, not queued.
    if (transitionInProgress == 1) {
        return;
    }
    // Switching off clears currentState at once, but the work is not over: transitionInProgress
    // stays 1 while tickUpdate brings minecarts and miner home. The miner's slot stays locked
    // until finishShutdown.
    if (currentState != 0) {
        transitionInProgress = 1;
        transitionState = 0;
        transitionTickTimer = 0;
        railMiner_isDrilling = 0;
        currentState = 0;
        return;
    }
    QuorInventorySlot& slot = inventory_railMiner.slots[0];
    ItemTemplate* miner = slot.itemTemplate;
    // Starting needs a rail miner in the slot and a segment on which it fits: a miner 4 slots long
    // starts on a slotLength of 4, but not on 3. Otherwise the request has no effect.
    if (inventory_railMiner.slotCount == 0 || miner == nullptr || slot.itemCount < 1 ||
        !miner->hasFlag(ItemFlag::RAIL_MINER) || connectedMinecartTracks == nullptr || depotTrackSegment == nullptr ||
        depotTrackSegment->slotLength < miner->railMinerSlotLength) {
        return;
    }
    transitionInProgress = 1;
    transitionState = 0;
    transitionTickTimer = 0;
    // Locked for as long as the miner is out on the track, since the item stays in the slot all
    // that time.
    slot.isLocked = 1;
    slot.isDirty = 1;
    inventory_railMiner.markModified();
    currentState = 1;
    // Kept through the whole shutdown, because the way home still needs the miner's length and
    // speed.
    railMiner_itemTemplate = miner;
}

bool MinecartDepotEntity::railMinerTransform(RailMinerTransform& out) const {
    return depotTrackSegment != nullptr && depotTrackSegment->getRailMinerTransform(railMiner_slotPosition, out);
}

// Moves the miner's registration to the chunk that anchors the track piece below it. If no
// position or chunk can be found, the present registration stays.
void MinecartDepotEntity::refreshParentChunk() {
    RailMinerTransform transform;
    if (!railMinerTransform(transform) || transform.piece->anchoredChunk == nullptr) {
        return;
    }
    chunk_t* next = transform.piece->anchoredChunk;
    if (next == railMiner_parentChunk) {
        return;
    }
    // True only if the old and the new chunk are both visible. With no old chunk, or with one of
    // the two hidden, the change is not quiet.
    const bool quiet = railMiner_parentChunk != nullptr && railMiner_parentChunk->isVisible == 1 &&
                       next->isVisible == railMiner_parentChunk->isVisible;
    if (railMiner_parentChunk != nullptr) {
        railMiner_parentChunk->deRegisterDepotWithActiveRailMiner(&railMiner, quiet);
    }
    next->registerDepotWithActiveRailMiner(&railMiner, quiet);
    railMiner_parentChunk = next;
}

// Without a transition, a running depot moves miner and minecarts and a switched-off one does
// nothing. With a transition, currentState tells the direction: 1 is starting up, 0 is shutting
// down.
void MinecartDepotEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    if (transitionInProgress == 0) {
        if (currentState == 1) {
            if (railMiner_itemTemplate != nullptr) {
                updateRailMiner();
            }
            updateMinecarts();
            if (depotTrackSegment != nullptr) {
                depotTrackSegment->validateMinecartIntegrity();
            }
        }
        return;
    }
    const int32_t minerLength = railMiner_itemTemplate != nullptr ? railMiner_itemTemplate->railMinerSlotLength : 0;
    if (currentState == 1) {
        // The first tick of a startup sets everything up; the ticks after it only count down.
        if (transitionState == 0) {
            transitionTickTimer = TRANSITION_TICKS;
            // The miner's home position is half its length, rounded down: 2 for a length of 5. The
            // shutdown drives it back to this same value.
            railMiner_slotPosition = minerLength / 2;
            // Nothing should be left from an earlier run. Leftovers are reported, but the startup
            // goes on.
            for (const ReservedArea* area : reservedAreas) {
                if (area != nullptr) {
                    logError("internal error 04");
                }
            }
            if (!vec_minecartsToDepot.empty() || !vec_minecartsToMiner.empty()) {
                logError("internal error 05");
            }
            RailMinerTransform transform;
            if (railMiner_parentChunk == nullptr && railMinerTransform(transform) &&
                transform.piece->anchoredChunk != nullptr) {
                railMiner_parentChunk = transform.piece->anchoredChunk;
                railMiner_parentChunk->registerDepotWithActiveRailMiner(&railMiner, false);
            }
            transitionState = 1;
        } else {
            // The timer is compared before it is decremented, so a value of 3 takes three ticks: 3
            // and 2 continue, 1 ends the transition.
            if (transitionTickTimer-- <= 1) {
                transitionInProgress = 0;
            }
        }
        return;
    }
    // Shutdown in four steps: wait until the miner's items are gone, wait until the three minecart
    // queues are empty, drive the miner home, count down. Each step only names its successor,
    // which runs on the next tick.
    switch (transitionState) {
        case 0:
            updateMinecarts();
            if (railMiner_inventoryItemSet_count < 1) {
                transitionState = 1;
            }
            break;
        case 1:
            updateMinecarts();
            if (vec_minecartsToDepot.empty() && vec_waitlistBeforeMovingBack.empty() && vec_minecartsToMiner.empty()) {
                transitionState = 2;
            }
            break;
        case 2: {
            // The distance still to go. With position 12, length 4 and speed 3 it is 10, and the
            // position falls to 9, 6, 3 and then 2, because the last move is cut to the remaining
            // 1. The tick after that finds 0 and starts the countdown.
            const int32_t c = railMiner_slotPosition - minerLength / 2;
            if (c < 1) {
                transitionTickTimer = TRANSITION_TICKS;
                transitionState = 3;
            } else {
                const int32_t speed = railMiner_itemTemplate != nullptr ? railMiner_itemTemplate->railMinerSpeed : c;
                // A miner without speed would never come home: it comes home at once.
                railMiner_slotPosition -= speed > 0 ? std::min(speed, c) : c;
                // The miner may just have crossed into another chunk, so this has to follow the
                // move.
                refreshParentChunk();
            }
            break;
        }
        case 3:
            if (transitionTickTimer-- <= 1) {
                finishShutdown();
            }
            break;
        default:
            break;
    }
}

void MinecartDepotEntity::releaseReservedAreas() {
    // Taken by reference so that the array entry itself becomes null. The next startup logs an
    // error for an entry that is still set.
    for (ReservedArea*& area : reservedAreas) {
        if (area != nullptr) {
            if (buildingManager != nullptr) {
                buildingManager->releaseReservedArea(area);
            }
            area = nullptr;
        }
    }
}

// Puts the miner's state back to its starting values so that the next startup begins afresh. The
// counters and queues should have run empty by now; those that have not are logged.
void MinecartDepotEntity::finishShutdown() {
    if (railMiner_parentChunk != nullptr) {
        railMiner_parentChunk->deRegisterDepotWithActiveRailMiner(&railMiner, false);
        railMiner_parentChunk = nullptr;
    }
    // The miner is home, so its item may be taken out of the slot again.
    inventory_railMiner.slots[0].isLocked = 0;
    inventory_railMiner.slots[0].isDirty = 1;
    inventory_railMiner.markModified();
    railMiner_itemTemplate = nullptr;
    railMiner_state = 0;
    railMiner_drillOffset = 0;
    railMiner_miningInventoryFullWaitTickTimer = 0;
    railMiner_targetBlockCount = 0;
    railMiner_inventoryItemSet.count = 0;
    if (railMiner_inventoryItemSet_count > 0) {
        logError("minecart depot shutdown: railMiner_inventoryItemSet_count > 0");
    }
    railMiner_inventoryItemSet_count = 0;
    railMiner_internalInventoryFull = 0;
    railMiner_slotPosition = 0;
    releaseReservedAreas();
    minecartsToDepot_emptySlotsInFront = 0;
    minecartsToMiner_emptySlotsInFront = 0;
    minecarts_timerForNextPossibleSpawn = 0;
    if (!vec_minecartsToDepot.empty()) {
        logError("minecart depot shutdown: list_minecartsToDepot.Count > 0");
    }
    if (!vec_minecartsToMiner.empty()) {
        logError("minecart depot shutdown: list_minecartsToMiner.Count > 0");
    }
    if (!vec_waitlistBeforeMovingBack.empty()) {
        logError("minecart depot shutdown: list_waitlistBeforeMovingBack.Count > 0");
    }
    // Cleared last: from here on the depot counts as fully off, can be demolished and accepts a
    // new start.
    transitionInProgress = 0;
}

// --- what the host asks ---

void MinecartDepotEntity::populatePollingData(MinecartDepotPollingData& record) {
    populateBuildingPollingHeader(*this, &poleGridManager, record.header);
    record.header[4] = 0;
    record.outputInventoryId = inventory_output.entityId;
    fillSlotPolling(inventory_output, record.outputCategoryLock, record.outputSlotCount, record.outputUpdateCounter);
    fillSlotPolling(inventory_railMiner, record.railMinerCategoryLock, record.railMinerSlotCount,
                    record.railMinerUpdateCounter);
    fillFirstSlotPolling(inventory_railMiner, record.railMinerLockedItemIdx, record.railMinerItemIdx,
                         record.railMinerItemCount, record.railMinerIsLocked);
    fillSlotPolling(inventory_depot_input, record.inputCategoryLock, record.inputSlotCount, record.inputUpdateCounter);
    fillFirstSlotPolling(inventory_depot_input, record.inputLockedItemIdx, record.inputItemIdx, record.inputItemCount,
                         record.inputIsLocked);
    // -1 means no connected tracks, 0 means tracks without a segment.
    record.segmentSlotLength =
        connectedMinecartTracks == nullptr ? -1 : (depotTrackSegment != nullptr ? depotTrackSegment->slotLength : 0);
    record.currentState = currentState;
    record.railMinerState = railMiner_state;
    record.transitionInProgress = transitionInProgress;
    // Condenses the flags into one value: 0 off, 1 running or still clearing the track, 2 starting
    // up, 3 the final countdown. A depot whose miner is driving home has currentState 0 and
    // transitionState 2 and therefore still shows 1.
    uint8_t display = currentState == 1 ? 1 : 0;
    if (transitionInProgress == 1) {
        display = currentState == 1 ? 2 : (transitionState == 3 ? 3 : 1);
    }
    record.displayState = display;
    // Only these two displays have a countdown behind them.
    if (display == 2 || display == 3) {
        record.transitionTickTimer = static_cast<uint16_t>(transitionTickTimer);
        // A start was requested but no tick has handled it yet, so the timer sent is still 0.
        if (display == 2 && transitionState == 0) {
            logWarning("MinecartDepotEntity::populatePollingData: warning01");
        }
    }
    record.railMinerIsDrilling = railMiner_isDrilling;
    record.railMinerInternalInventoryFull = railMiner_internalInventoryFull;
    // The record has one byte for this value; outside 0 to 255 the cast would change it.
    if (transitionState < 0 || transitionState >= 256) {
        logError("transitionState is passed as uint8");
    }
    record.transitionState = static_cast<uint8_t>(transitionState);
    record.missingTracks = missingTracks;
}

// There is no position while the depot is off and at rest, nor between the start request and its
// first tick, because railMiner_slotPosition is only set in that tick.
bool MinecartDepotEntity::getRailMinerPositionData(Float3& position, Quaternion& rotation) const {
    if (connectedMinecartTracks == nullptr || (currentState == 0 && transitionInProgress == 0) ||
        (currentState == 1 && transitionInProgress == 1 && transitionState == 0)) {
        return false;
    }
    RailMinerTransform transform;
    if (!railMinerTransform(transform)) {
        return false;
    }
    position = transform.position;
    rotation = transform.rotation;
    return true;
}

// Folds the state in a fixed order, which is part of the result: peers agree only if they fold the
// same values in the same sequence. Without a segment, its part is skipped.
uint64_t MinecartDepotEntity::calculateHash_entitySpecific() {
    uint64_t h = 0;
    if (const MinecartTrackSegment* segment = depotTrackSegment) {
        h = hashFold(h, segment->id);
        h = hashFold(h, signExtended(segment->slotLength));
        h = hashFold(h, id);
        for (const MinecartTracksEntity* piece : segment->pieces) {
            h = hashFold(h, piece->id);
        }
        for (const uint64_t chunkId : segment->chunkIds) {
            h = hashFold(h, chunkId);
        }
    }
    h = hashFold(h, inventoryHash(inventory_output));
    h = hashFold(h, inventoryHash(inventory_output_total));
    h = hashFold(h, inventoryHash(inventory_depot_input));
    h = hashFold(h, inventoryHash(inventory_railMiner));
    // Only the first railMiner_targetBlockCount entries are in use; the rest of the array must not
    // affect the hash.
    for (int32_t i = 0; i < railMiner_targetBlockCount; ++i) {
        const RailMinerTargetBlock& block = railMiner_targetBlocks[static_cast<size_t>(i)];
        for (const uint64_t v : {block.chunkId, uint64_t{block.blockIdx}, signExtended(block.world.x),
                                 signExtended(block.world.y), signExtended(block.world.z), minecartTemplateId(block.blockTemplate),
                                 signExtended(block.remainingTime), signExtended(block.remainingHits),
                                 uint64_t{block.yieldsItems}}) {
            h = hashFold(h, v);
        }
    }
    // The count goes in ahead of the entries, so an empty set leaves its mark too.
    h = hashFold(h, signExtended(railMiner_inventoryItemSet.count));
    for (int32_t i = 0; i < railMiner_inventoryItemSet.count; ++i) {
        h = hashFold(h, minecartTemplateId(railMiner_inventoryItemSet.templates[static_cast<size_t>(i)]));
        h = hashFold(h, signExtended(railMiner_inventoryItemSet.counts[static_cast<size_t>(i)]));
    }
    for (const ReservedArea* area : reservedAreas) {
        h = reservedAreaFold(h, area);
    }
    // The depot's own counters, so that peers that differ in them part at once.
    for (const int64_t v : {int64_t{currentState}, int64_t{transitionInProgress}, int64_t{transitionState},
                            int64_t{transitionTickTimer}, int64_t{railMiner_state}, int64_t{railMiner_waitTimer},
                            int64_t{railMiner_drillOffset}, int64_t{railMiner_slotPosition},
                            int64_t{railMiner_inventoryItemSet_count}, int64_t{minecarts_timerForNextPossibleSpawn},
                            int64_t{minecartsToDepot_emptySlotsInFront}, int64_t{minecartsToMiner_emptySlotsInFront}}) {
        h = hashFold(h, signExtended(v));
    }
    // Both the order of the queues and that of the minecarts within them count, so equal minecarts
    // in another sequence give another hash.
    for (const std::vector<Minecart*>* queue : {&vec_minecartsToDepot, &vec_waitlistBeforeMovingBack,
                                                &vec_minecartsToMiner}) {
        for (const Minecart* minecart : *queue) {
            h = minecartFold(h, *minecart);
        }
    }
    return h;
}

// 0 stands for no template, so an empty minecart or block still folds a value.
uint64_t minecartTemplateId(const TemplateHeader* header) {
    return header != nullptr ? header->id : 0;
}
