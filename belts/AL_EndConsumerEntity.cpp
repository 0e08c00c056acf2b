/*
 * Turns the items that reach the end of an assembly line into sell items for drones to fetch. The
 * tick works in stages: it reserves the column above the station, makes a first offer to the
 * logistics manager, and from then on takes at most one front item per tick into the slot and
 * offers the new count. The configured item, the slot and the standing offer describe the same
 * goods, so setItemTemplate withdraws the offer before it closes the slot, and emptyItems renews
 * it after taking items out. Saving and loading swap pointers for ids.
 */
#include "belts/AL_EndConsumerEntity.h"

#include <algorithm>

#include "belts/AL_Item.h"
#include "belts/AL_Segment.h"
#include "belts/AL_StationParts.h"
#include "belts/AssemblyLineSystem.h"
#include "belts/BeltPools.h"
#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "logistics/TakeOffColumn.h"
#include "progression/StatManager.h"
#include "templates/AssemblyLineObjectTemplate.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// The slot takes nothing from or into inventories (bits 0 and 1), and bit 7.
constexpr uint8_t END_CONSUMER_SLOT_FLAGS = 0x83;
constexpr int32_t END_CONSUMER_WORLD_TOP = 256;
constexpr int32_t END_CONSUMER_MESSAGE_NOT_EMPTY = 2107;
// What alEndConsumer_emptyItems takes at most.
constexpr int32_t END_CONSUMER_EMPTY_AT_MOST = 9999;
constexpr int32_t END_CONSUMER_IDLE_TICKS = 240;
constexpr int32_t END_CONSUMER_LANDING_TICKS = 600;

}  // namespace

// Read from the building's template at each call, so it is neither saved nor hashed.
uint32_t AL_EndConsumerEntity::capacity() const {
    return static_cast<uint32_t>(buildableObjectTemplate->typeSpecificData.alEndConsumerData.alValue1);
}

// Used while no item is configured; setItemTemplate opens the slot again by giving it an item and
// a fixed maximum.
void AL_EndConsumerEntity::closeSlot() {
    itemBufferSlot.setLockState(-1, nullptr, 0, END_CONSUMER_SLOT_FLAGS, 0);
}

void AL_EndConsumerEntity::initializeNew(uint64_t) {
    const auto& data = buildableObjectTemplate->typeSpecificData.alEndConsumerData;
    // A station at y 10 that is 6 high leaves 256 - 16 = 240 blocks. A station that reaches the
    // top gets 0, which hasTakeOffPath takes as needing no column.
    reservedAreaHeight = END_CONSUMER_WORLD_TOP - (aabb.y + aabb.wy);
    railLineTemplate.initializeNew(data.alValue2, data.alValue3, 0, orientationY, railBottomCenterOf(*this),
                                   anchoredChunk, data.sdc);
    railLineTemplate.ownerEndConsumer = this;
    railLineTemplate.connectionData_inputOriginPos = transformLocalToWorldPos(data.input.pointA);
    railLineTemplate.connectionData_inputTargetPos = transformLocalToWorldPos(data.input.pointB);
    // The line ends here, so the piece has an input side only.
    railLineTemplate.connectionData_outputOriginPos = ABSENT_RAIL_SIDE;
    railLineTemplate.connectionData_outputTargetPos = ABSENT_RAIL_SIDE;
    // Built once the piece has its owner and connection points. The pointer is not kept here:
    // later code reaches the segment through railLineTemplate.relatedSegment.
    new AL_Segment(&railLineTemplate);

    addLandingPoints(*this, logisticsEntityManager, data.vec_interactionPoints, END_CONSUMER_IDLE_TICKS,
                     END_CONSUMER_LANDING_TICKS);
    if (buildableObjectTemplate->energyDemand_kjPerTick_fpm > 0) {
        if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
            consumer->setPermanentPowerDemand(buildableObjectTemplate->energyDemand_kjPerTick_fpm);
        }
    }
    closeSlot();
}

// A record of another type leaves the entity as it was. An item template that no longer exists is
// logged and the station comes back unconfigured.
void AL_EndConsumerEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* own = dynamic_cast<const AL_EndConsumerEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    restoreRailPiece(railLineTemplate, own->railLineTemplateData,
                     buildableObjectTemplate->typeSpecificData.alEndConsumerData.sdc);
    railLineTemplate.ownerEndConsumer = this;
    configuredItemTemplate = nullptr;
    if (own->configuredItemTemplateId != 0) {
        configuredItemTemplate = templateManager->umap_itemTemplates.find(own->configuredItemTemplateId);
        if (configuredItemTemplate == nullptr) {
            logError("AL_EndConsumerEntity::initFromSavegame: missing item template {}!", own->configuredItemTemplateId);
        }
    }
    itemBufferSlot.initFromSavegame(own->itemBuffer_content);
    // The registration flag comes back with the height and the timer, so a station saved after its
    // first offer does not repeat that offer in its first tick.
    AL_EndConsumerSaved::Fields::copy(*this, *own);
    takeOffArea = own->reservedAreaId_takeOffPath != 0 ? buildingManager->getReservedAreaById(own->reservedAreaId_takeOffPath)
                                                       : nullptr;
}

// The counterpart of initFromSavegame: what one writes the other must read, with id 0 standing for
// a null pointer.
void AL_EndConsumerEntity::fillSavegameRecord(AL_EndConsumerEntityData& record) {
    populateBuildableEntityData(record);
    record.railLineTemplateData = railLineTemplate.toSavegame();
    record.configuredItemTemplateId = configuredItemTemplate != nullptr ? configuredItemTemplate->id : 0;
    itemBufferSlot.toSavegame(record.itemBuffer_content);
    AL_EndConsumerSaved::Fields::copy(record, *this);
    record.reservedAreaId_takeOffPath = takeOffArea != nullptr ? takeOffArea->id : 0;
}

int32_t AL_EndConsumerEntity::lem_pickUpItems(ItemTemplate* itemTemplate, int32_t count) {
    // Nothing of another item is here to hand over: a carrier must not load it.
    if (itemTemplate != configuredItemTemplate) {
        logError(" AL_EndConsumerEntity::lem_pickUpItems: invalid call!");
        return 0;
    }
    // A null request to an unconfigured station passes the test above and ends here with 0,
    // without a log entry.
    if (itemTemplate == nullptr || count <= 0 || itemBufferSlot.itemTemplate != itemTemplate) {
        return 0;
    }
    // With 25 in the slot, a request for 40 takes 25 and a request for 10 leaves 15. The offer is
    // not changed here; emptyItems renews it itself after its call.
    const int32_t taken = std::min(count, static_cast<int32_t>(itemBufferSlot.itemCount));
    itemBufferSlot.removeItems(static_cast<uint32_t>(taken));
    return taken;
}

// Takes nothing: answering the count would drop the carried items, which stay aboard.
int32_t AL_EndConsumerEntity::lem_deliverItems(ItemTemplate*, int32_t) {
    logError("AL_EndConsumerEntity::lem_deliverItems: invalid call!");
    return 0;
}

// The answer depends on the slot alone; character and report decide only whether the player is
// told.
bool AL_EndConsumerEntity::validateCustomDemolitionConditions(Character* character, QuorInventory*, bool report) {
    if (itemBufferSlot.itemCount == 0) {
        return true;
    }
    if (character != nullptr && report) {
        character->sendPlayerMessage(END_CONSUMER_MESSAGE_NOT_EMPTY);
    }
    return false;
}

bool AL_EndConsumerEntity::populateDemolitionItems(ItemSet& items) {
    const bool allListed = BuildableEntity::populateDemolitionItems(items);
    // The call stands left of && so that the items on the belt are listed even when the base list
    // was refused something; the other way round, short-circuiting would skip them.
    return addItemPartsOnPieces({&railLineTemplate}, items) && allListed;
}

// The station's own holdings, the rail piece and the column, are given up before the base class
// demolishes the entity.
void AL_EndConsumerEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    demolishRailPiece(railLineTemplate, "railLineTemplate.relatedSegment->cll_railLineTemplates.nodeCount == 1");
    if (takeOffArea != nullptr) {
        buildingManager->releaseReservedArea(takeOffArea);
        takeOffArea = nullptr;
    }
    BuildableEntity::demolish(character, inventory, followUp);
}

// Pointers enter the hash as ids, with 0 for null, because addresses differ between machines in
// lockstep. New state that steers the tick belongs here too.
uint64_t AL_EndConsumerEntity::calculateHash_entitySpecific() {
    const uint64_t slotHash = foldItemBufferSlot(0, itemBufferSlot);
    uint64_t hash = hashFold(railLineTemplate.calculateHash(),
                             configuredItemTemplate != nullptr ? configuredItemTemplate->id : 0);
    hash = hashFold(hash, slotHash + signExtended(reservedAreaHeight));
    hash = hashFold(hash, takeOffArea != nullptr ? takeOffArea->id : 0);
    hash = hashFold(hash, signExtended(reserveTakeOffPathTimer));
    return hashFold(hash, hasRegisteredLogisticsSystemData ? 1 : 0);
}

// Setting the item already configured succeeds even with a full slot. Any other change, clearing
// included, needs an empty one.
uint32_t AL_EndConsumerEntity::setItemTemplate(ItemTemplate* itemTemplate) {
    if (itemTemplate == configuredItemTemplate) {
        return AlEndConsumerResult::DONE;
    }
    if (configuredItemTemplate != nullptr) {
        if (itemBufferSlot.itemCount > 0) {
            return AlEndConsumerResult::NOT_EMPTY;
        }
        // Must run while configuredItemTemplate still names the old item, since the offer is
        // withdrawn under that item.
        logisticsEntityManager.updateProviderInfo(configuredItemTemplate, 0);
        closeSlot();
        configuredItemTemplate = nullptr;
    }
    if (itemTemplate == nullptr) {
        return AlEndConsumerResult::DONE;
    }
    // The old configuration is gone by now, so a template refused here leaves the station
    // unconfigured.
    if ((itemTemplate->flags & ItemFlag::SALES_ITEM_2) == 0) {
        return AlEndConsumerResult::NOT_ALLOWED;
    }
    configuredItemTemplate = itemTemplate;
    // The limit is applied before the cast: a capacity of 70000 narrowed directly to 16 bits would
    // become 4464. No offer is needed yet, as the slot starts empty and the first consumed item
    // makes one.
    itemBufferSlot.setSlotStateWithFixedMaxItemCount(
        static_cast<uint16_t>(std::min(capacity(), uint32_t{ITEM_BUFFER_SLOT_MAX_FIXED_COUNT})), itemTemplate, 0,
        END_CONSUMER_SLOT_FLAGS);
    return AlEndConsumerResult::DONE;
}

int32_t AL_EndConsumerEntity::emptyItems() {
    if (configuredItemTemplate == nullptr) {
        return 0;
    }
    const int32_t taken = lem_pickUpItems(configuredItemTemplate, END_CONSUMER_EMPTY_AT_MOST);
    // The offer follows at once: a carrier on its way must not load frames that are gone.
    if (taken > 0) {
        offerSlot();
    }
    return taken;
}

void AL_EndConsumerEntity::offerSlot() {
    // An empty slot offers nothing: an offer left standing would send carriers for items
    // that are gone.
    if (hasTakeOffPath()) {
        // Passes the whole count now in the slot, not the change since the last offer.
        logisticsEntityManager.updateProviderInfo(configuredItemTemplate,
                                                  itemBufferSlot.itemTemplate != nullptr ? itemBufferSlot.itemCount : 0);
    }
}

// A failed try sets the timer to 300; the next 300 calls only count it down, and the one after
// them tries again.
void AL_EndConsumerEntity::tryReserveTakeOffPath() {
    if (reserveTakeOffPathTimer > 0) {
        --reserveTakeOffPathTimer;
        return;
    }
    AABB column;
    // Starts right above the station: with a height of 240 the column runs from y 16 up to 256.
    column.set(aabb.x, END_CONSUMER_WORLD_TOP - reservedAreaHeight, aabb.z, aabb.wx, reservedAreaHeight, aabb.wz);
    if (buildingManager->getOccupancyFlagsForAABB(column, nullptr) == 0) {
        takeOffArea = buildingManager->reserveArea(column);
    }
    // Covers both an occupied column and a reservation that returned nothing.
    if (takeOffArea == nullptr) {
        reserveTakeOffPathTimer = TAKE_OFF_RETRY_TICKS;
    }
}

// True means an item left the line, even if the slot did not take its sell item, so the caller
// then renews the offer.
bool AL_EndConsumerEntity::consumeFrontItem() {
    AL_Segment* segment = railLineTemplate.relatedSegment;
    if (segment == nullptr) {
        return false;
    }
    const AL_ItemData* front = segment->loader_peekAvailableFrontItem(&railLineTemplate);
    // The front item is due once its gap to the end is smaller than one tick's travel. At 2 slots
    // per tick a gap of 0 or 1 is taken, while a gap of 2 waits.
    if (front == nullptr || segment->railLine.emptySlotsInFront >= segment->railLine.railSpeed_slotsPerTick ||
        front->alItem == nullptr) {
        return false;
    }
    AL_Item* item = segment->loader_takeAvailableFrontItem(&railLineTemplate);
    if (item == nullptr) {
        logError("AL_EndConsumerEntity::tickUpdate: removal mismatch");
        return false;
    }
    ItemTemplate* startItem = item->al_objectTemplate != nullptr ? item->al_objectTemplate->itemTemplate : nullptr;
    ItemTemplate* sellItem = startItem != nullptr ? startItem->al_sellItemTemplate : nullptr;
    // The item is off the belt by now, so a refusal is logged and the item is still counted and
    // released below.
    if (sellItem != nullptr && itemBufferSlot.accepts(sellItem) && itemBufferSlot.itemCount < capacity() &&
        itemBufferSlot.roomFor(sellItem) > 0) {
        itemBufferSlot.addItems(sellItem, 1, false);
    } else {
        logError("AL_EndConsumerEntity::tickUpdate: could not add consumed item!");
    }
    // Statistics count the start item, not the sell item that went into the slot.
    if (statManager != nullptr && startItem != nullptr) {
        statManager->producerCreatedItemCB(startItem, 1);
    }
    // Leaves the item map before it returns to the pool, or the map would still point to an item
    // that the pool may hand out again.
    assemblyLineSystem->deRegisterAssemblyLineItem(item);
    beltPools->alItems.release(item);
    return true;
}

void AL_EndConsumerEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    // Returns even in the tick that gains the column, so the first offer comes one tick later.
    if (reservedAreaHeight > 0 && takeOffArea == nullptr) {
        tryReserveTakeOffPath();
        return;
    }
    if (!hasRegisteredLogisticsSystemData) {
        offerSlot();
        hasRegisteredLogisticsSystemData = true;
    }
    // A full slot stops the station before it touches the belt, so the front item stays where it
    // is.
    if (isEnabled != 1 || configuredItemTemplate == nullptr || itemBufferSlot.itemCount >= capacity()) {
        return;
    }
    if (consumeFrontItem()) {
        offerSlot();
    }
}

void AL_EndConsumerEntity::queryPollingData(AL_EndConsumerPollingData& data) {
    // Starts from a fresh record so that the host reads zeros in the unused bytes, not leftovers.
    data = AL_EndConsumerPollingData{};
    fillAlPollingHeader(*this, powerConsumerManager.powerConsumer.get(), data.header);
    data.configuredItemTemplateId = configuredItemTemplate != nullptr ? configuredItemTemplate->id : 0;
    data.slot = itemBufferSlot.toPollingData();
    data.hasTakeOffPath = hasTakeOffPath() ? 1 : 0;
}
