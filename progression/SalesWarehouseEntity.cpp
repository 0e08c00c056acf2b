/*
 * Runs both sales warehouses with one class: the tag in the entity id picks the template data, the
 * accepted item flag and the direction in which goods flow. Ticks wait for the air column until
 * isReady holds, then announce the warehouse to logistics once. After that, changes by players and
 * loaders reach logistics through updateOffer or refreshLogisticsRequest. Both do nothing before
 * isReady, so the first ready tick has to make up for whatever was configured or filled in
 * earlier. The slot must be empty before its item can change.
 */
#include "progression/SalesWarehouseEntity.h"

#include <algorithm>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/EntityIdTags.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "logistics/LogisticsTask.h"
#include "logistics/TakeOffColumn.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

const BuildingTypeSpecificData::SalesWarehouse& salesWarehouseData(const SalesWarehouseEntity& warehouse) {
    const BuildingTypeSpecificData& data = warehouse.buildableObjectTemplate->typeSpecificData;
    return warehouse.isCurrencyWarehouse() ? data.salesCurrencyWarehouseData : data.salesItemWarehouseData;
}

}  // namespace

// The kind is not stored but read from the id's tag, so the id must be set before any method that
// branches on the kind is called.
bool SalesWarehouseEntity::isCurrencyWarehouse() const {
    return entityIdTag(id) == EntityIdTag::SALES_CURRENCY_WAREHOUSE;
}

const char* SalesWarehouseEntity::className() const {
    return isCurrencyWarehouse() ? "SalesCurrencyWarehouseEntity" : "SalesItemWarehouseEntity";
}

// --- the building ---

void SalesWarehouseEntity::onStateChange(bool) {
    logError("{}::onStateChange: this isn't allowed!", className());
}

void SalesWarehouseEntity::initializeNew(uint64_t) {
    // The free height above the roof: with the world's top at 256, a warehouse at y 100 that is 8
    // high gets 148. One that reaches the top gets 0 and is ready without a column.
    reservedAreaHeight = TAKE_OFF_WORLD_TOP - aabb.y - aabb.wy;
    loaderInterface.setInputLoaderState(true);
    loaderInterface.setOutputLoaderState(true);
    addLandingPoints(*this, logisticsEntityManager, salesWarehouseData(*this).vec_interactionPoints, 240, 600);
    if (buildableObjectTemplate->energyDemand_kjPerTick_fpm > 0) {
        if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
            consumer->setPermanentPowerDemand(buildableObjectTemplate->energyDemand_kjPerTick_fpm);
        }
    }
    // The slot stays locked until setItemTemplate gives it an item.
    itemBuffer_content.setLockState(-1, nullptr, 0, UNCONFIGURED_SLOT_FLAGS, 0);
}

void SalesWarehouseEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    if (isReady()) {
        // The flag makes this a one-time announcement. It is needed because an item configured, or
        // a slot filled, while the column was still missing was passed over by both helpers.
        if (hasRegisteredLogisticsSystemData == 0) {
            hasRegisteredLogisticsSystemData = 1;
            if (isCurrencyWarehouse()) {
                refreshLogisticsRequest();
            } else {
                updateOffer();
            }
        }
        return;
    }
    waitForTakeOffColumn(*this, reservedAreaHeight, reservedArea_takeOffPath, reserveTakeOffPathTimer);
}

// Hands over the slot's full count, not the change since the last call. An empty slot is not
// announced here; setItemTemplate withdraws the offer itself when the item is cleared.
void SalesWarehouseEntity::updateOffer() {
    if (isReady() && configuredItemTemplate != nullptr && itemBuffer_content.itemCount > 0) {
        logisticsEntityManager.updateProviderInfo(configuredItemTemplate, itemBuffer_content.itemCount);
    }
}

// Moves the open request by the difference between what the slot lacks and what is already
// requested. With capacity 100, 30 held and 50 requested, 20 more are requested; with 60 held and
// 50 requested, the result is -10 and the request shrinks by 10.
void SalesWarehouseEntity::refreshLogisticsRequest() {
    if (!isReady()) {
        return;
    }
    if (configuredItemTemplate == nullptr) {
        // The loop walks a copy of the map, so a decrease that erases its entry from the member
        // map can't invalidate the iterator. Only the pointers are copied, not the requests.
        const std::map<uint64_t, DeliveryRequest*> requests = logisticsEntityManager.map_deliveryRequestsPerItemTemplateId;
        for (const auto& [itemId, request] : requests) {
            logisticsEntityManager.decreaseItemRequest(request->itemTemplate, request->requestedAmount);
        }
        return;
    }
    // Calculated in 64 bits, since the result may be negative; its sign chooses the branch below.
    const int64_t missing = static_cast<int64_t>(salesWarehouseData(*this).slotCapacity) - itemBuffer_content.itemCount -
                            logisticsEntityManager.getItemRequest(configuredItemTemplate->id);
    if (missing > 0) {
        logisticsEntityManager.increaseItemRequest(configuredItemTemplate, static_cast<int32_t>(missing));
    } else if (missing < 0) {
        logisticsEntityManager.decreaseItemRequest(configuredItemTemplate, static_cast<int32_t>(-missing));
    }
}

// Switching from one item to another clears the old one completely before the new one is checked.
// A WRONG_KIND answer therefore leaves the warehouse unconfigured, while SLOT_NOT_EMPTY leaves
// everything as it was.
int32_t SalesWarehouseEntity::setItemTemplate(ItemTemplate* itemTemplate) {
    // Also covers clearing a warehouse that has no item: both pointers are null and nothing needs
    // doing.
    if (itemTemplate == configuredItemTemplate) {
        return SalesWarehouseConfiguration::DONE;
    }
    if (configuredItemTemplate != nullptr) {
        if (itemBuffer_content.itemCount > 0) {
            return SalesWarehouseConfiguration::SLOT_NOT_EMPTY;
        }
        // Must run while configuredItemTemplate still names the old item, because the offer of 0
        // is made for that item.
        if (!isCurrencyWarehouse()) {
            logisticsEntityManager.updateProviderInfo(configuredItemTemplate, 0);
        }
        itemBuffer_content.setLockState(-1, nullptr, 0, UNCONFIGURED_SLOT_FLAGS, 0);
        configuredItemTemplate = nullptr;
        // Must run after the pointer is cleared: only with a null item does
        // refreshLogisticsRequest take the branch that withdraws every open request.
        if (isCurrencyWarehouse()) {
            refreshLogisticsRequest();
        }
    }
    if (itemTemplate == nullptr) {
        return SalesWarehouseConfiguration::DONE;
    }
    if (!itemTemplate->hasFlag(isCurrencyWarehouse() ? ItemFlag::SALES_CURRENCY : ItemFlag::SALES_ITEM)) {
        return SalesWarehouseConfiguration::WRONG_KIND;
    }
    configuredItemTemplate = itemTemplate;
    // Clamped before it is narrowed to 16 bits, where a negative or too large capacity would wrap
    // to an unrelated number.
    const int32_t capacity = std::clamp<int32_t>(salesWarehouseData(*this).slotCapacity, 0, ITEM_BUFFER_SLOT_MAX_CAPACITY);
    itemBuffer_content.setSlotStateWithFixedMaxItemCount(static_cast<uint16_t>(capacity), itemTemplate, 0, 0);
    if (isCurrencyWarehouse()) {
        refreshLogisticsRequest();
    }
    return SalesWarehouseConfiguration::DONE;
}

bool SalesWarehouseEntity::populateDemolitionItems(ItemSet& items) {
    bool listed = true;
    if (itemBuffer_content.itemTemplate != nullptr && itemBuffer_content.itemCount > 0) {
        listed = ItemSets::addItem(items, itemBuffer_content.itemTemplate, itemBuffer_content.itemCount);
    }
    // The base call stands on the left of the && so that it runs even when the slot's items could
    // not be listed; the other way round, a failure would skip the building's own items.
    return BuildableEntity::populateDemolitionItems(items) && listed;
}

void SalesWarehouseEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    // The column has to be given back here, or the air above would stay reserved after the
    // building is gone. The pointer is cleared in any case, so isReady and the hash no longer look
    // at the released area.
    if (reservedArea_takeOffPath != nullptr && buildingManager != nullptr) {
        buildingManager->releaseReservedArea(reservedArea_takeOffPath);
    }
    reservedArea_takeOffPath = nullptr;
    loaderInterface.disconnectAllLoaders();
    BuildableEntity::demolish(character, inventory, followUp);
}

// The order of the folds is part of the result, so machines that compare hashes must all use the
// same one. The item and the column enter by id, with 0 for none, because their addresses differ
// from one process to the next.
uint64_t SalesWarehouseEntity::calculateHash_entitySpecific() {
    uint64_t hash = hashFold(itemBuffer_content.calculateHash() + signExtended(reservedAreaHeight) +
                                 hashFold(0, idOrZero(configuredItemTemplate)),
                             0);
    hash = hashFold(hash, reservedArea_takeOffPath != nullptr ? reservedArea_takeOffPath->id : 0) +
           signExtended(reserveTakeOffPathTimer);
    hash = hashFold(hash, 0) + hasRegisteredLogisticsSystemData;
    return hashFold(hash, 0);
}

// --- item buffer ---

void SalesWarehouseEntity::populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) {
    const std::vector<uint8_t>& kinds = buildableObjectTemplate->vec_itemBufferMap;
    // A negative capacity counts as 0; cast directly to size_t it would become a huge number and
    // lift the limit on the caller's array.
    const size_t count = std::min(kinds.size(), static_cast<size_t>(std::max(capacity, 0)));
    for (size_t i = 0; i < count; ++i) {
        // The warehouse has one slot, so just a first entry of kind 0 is written. For other
        // entries the caller's record stays untouched and an error is logged.
        if (kinds[i] == 0 && i == 0) {
            records[i] = itemBuffer_content.toPollingData();
        } else {
            logError("{}::populateItemBufferData: MISSING IMPLEMENTATION", className());
        }
    }
}

// Every id whose entry is of kind 0 leads to the same slot; an id past the end of the map gives
// null.
ItemBufferSlot* SalesWarehouseEntity::getItemBufferSlotById(uint32_t slotId) {
    const std::vector<uint8_t>& kinds = buildableObjectTemplate->vec_itemBufferMap;
    return slotId < kinds.size() && kinds[slotId] == 0 ? &itemBuffer_content : nullptr;
}

void SalesWarehouseEntity::itemBufferManualModificationCallback() {
    if (isCurrencyWarehouse()) {
        refreshLogisticsRequest();
    } else {
        updateOffer();
    }
}

bool SalesWarehouseEntity::eventHandler_quickInsert(Character* character) {
    if (character == nullptr || configuredItemTemplate == nullptr) {
        return false;
    }
    const bool moved = itemBuffer_content.takeItemsFromInventory(*character);
    // Logistics is told only when items really moved.
    if (moved) {
        itemBufferManualModificationCallback();
    }
    return moved;
}

bool SalesWarehouseEntity::eventHandler_quickTake(Character* character, bool* inventoryFull) {
    if (character == nullptr || configuredItemTemplate == nullptr) {
        return false;
    }
    // A local flag is used because the caller's pointer may be null. The caller's flag is raised
    // but never lowered here, so it must start out false.
    uint8_t full = 0;
    const bool moved = itemBuffer_content.moveItemsToInventory(*character, &full);
    if (inventoryFull != nullptr && full != 0) {
        *inventoryFull = true;
    }
    if (moved) {
        itemBufferManualModificationCallback();
    }
    return moved;
}

void SalesWarehouseEntity::populatePollingData(SalesWarehousePollingData* record) {
    populateBuildingPollingHeader(*this, powerConsumerManager.powerConsumer.get(), record->header);
    record->configuredItemTemplateId = idOrZero(configuredItemTemplate);
    record->slot = itemBuffer_content.toPollingData();
    record->isReady = isReady() ? 1 : 0;
}

// --- drones ---

int32_t SalesWarehouseEntity::lem_pickUpItems(ItemTemplate* itemTemplate, int32_t count) {
    if (isCurrencyWarehouse()) {
        logError("SalesCurrencyWarehouseEntity::lem_deliverItems: invalid call!");
        return count;
    }
    if (itemTemplate == nullptr) {
        return 0;
    }
    if (configuredItemTemplate == nullptr || !isSameItem(itemTemplate, configuredItemTemplate)) {
        logError(" SalesItemWarehouseEntity::lem_pickUpItems: invalid call!");
        return count;
    }
    // A count of zero or less ends here, so the cast to unsigned below never sees a negative
    // number.
    if (count <= 0 || !isSameItem(itemBuffer_content.itemTemplate, itemTemplate)) {
        return 0;
    }
    // A drone asking for more than the slot holds gets what is there: of 50 wanted with 30 held,
    // 30 leave and 30 is the answer.
    const int32_t taken = std::min<int32_t>(count, itemBuffer_content.itemCount);
    itemBuffer_content.removeItems(static_cast<uint32_t>(taken));
    return taken;
}

int32_t SalesWarehouseEntity::lem_deliverItems(ItemTemplate* itemTemplate, int32_t count) {
    if (!isCurrencyWarehouse()) {
        logError("SalesItemWarehouseEntity::lem_deliverItems: invalid call!");
        return count;
    }
    if (itemTemplate == nullptr) {
        return 0;
    }
    if (itemBuffer_content.itemTemplate != nullptr && !isSameItem(itemBuffer_content.itemTemplate, itemTemplate)) {
        // Nothing of another currency enters; the carrier keeps it.
        logError("SalesCurrencyWarehouseEntity::lem_deliverItems: item template mismatch");
        return 0;
    }
    const int32_t space = static_cast<int32_t>(itemBuffer_content.roomFor(itemTemplate));
    if (space < count) {
        logError("SalesCurrencyWarehouseEntity::lem_deliverItems: not enough space");
    }
    // Takes what fits and answers that amount: 40 delivered into room for 25 logs the shortage,
    // adds 25 and leaves 15 to the caller. A negative count becomes 0.
    const int32_t accepted = std::clamp(count, 0, space);
    if (accepted > 0) {
        itemBuffer_content.addItems(itemTemplate, static_cast<uint32_t>(accepted), true);
    }
    // Runs even when nothing was accepted, so the open request is matched to the slot after each
    // delivery that gets this far.
    refreshLogisticsRequest();
    return accepted;
}

// --- loaders ---

bool SalesWarehouseEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    // Loaders don't ask for isReady: they can move items while the column is still missing, and
    // the first ready tick then announces the result.
    return configuredItemTemplate != nullptr && isSameItem(itemTemplate, configuredItemTemplate) &&
           itemBuffer_content.itemCount > 0;
}

ItemTemplate* SalesWarehouseEntity::loader_getRemovableItem() {
    return configuredItemTemplate != nullptr && itemBuffer_content.itemCount > 0 ? itemBuffer_content.itemTemplate
                                                                                 : nullptr;
}

void SalesWarehouseEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    if (configuredItemTemplate == nullptr || !isSameItem(itemTemplate, configuredItemTemplate)) {
        return;
    }
    if (itemBuffer_content.itemCount == 0 || !isSameItem(itemBuffer_content.itemTemplate, itemTemplate)) {
        logError("{}::loader_removeItem: invalid call!", className());
    } else {
        itemBuffer_content.removeItems(1);
    }
    // Removing an item from a currency slot makes room: a full slot of 100 with nothing requested
    // drops to 99, and one more is requested.
    itemBufferManualModificationCallback();
}

bool SalesWarehouseEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    // addItems stands last because it changes the slot; the earlier conditions must have ruled out
    // a currency warehouse, a missing configuration and a foreign item before it runs. If it adds
    // nothing, the offer is left alone.
    if (isCurrencyWarehouse() || configuredItemTemplate == nullptr || !isSameItem(itemTemplate, configuredItemTemplate) ||
        itemBuffer_content.addItems(itemTemplate, 1, false) != 1) {
        return false;
    }
    updateOffer();
    return true;
}

bool SalesWarehouseEntity::loader_isInputByDefault() const {
    return !isCurrencyWarehouse();
}

// --- savegame ---

void SalesWarehouseEntity::fillSavegameRecord(SalesWarehouseEntityData& record) {
    populateBuildableEntityData(record);
    record.configuredItemTemplateId = idOrZero(configuredItemTemplate);
    // One entry is written for the single slot, and loading reads just the first.
    record.itemBuffer_content.vec_slots.resize(1);
    itemBuffer_content.toSavegame(record.itemBuffer_content.vec_slots.front());
    record.reservedAreaHeight = reservedAreaHeight;
    record.reservedAreaId_takeOffPath = reservedArea_takeOffPath != nullptr ? reservedArea_takeOffPath->id : 0;
    SalesWarehouseSaved::Fields::copy(record, *this);
    record.hasRegisteredLogisticsSystemData = hasRegisteredLogisticsSystemData != 0;
    // Only a state of exactly 1 is saved as true.
    record.vec_loaderStates = {{loaderInterface.inputLoaderState == 1, loaderInterface.outputLoaderState == 1}};
}

// Reads aabb to check the saved height, so the building's box must be in place before the call. A
// record of another type changes nothing.
void SalesWarehouseEntity::initFromSavegame(const BuildableEntityData& common) {
    const auto* record = dynamic_cast<const SalesWarehouseEntityData*>(&common);
    if (record == nullptr) {
        return;
    }
    configuredItemTemplate = nullptr;
    if (record->configuredItemTemplateId != 0) {
        configuredItemTemplate = templateManager != nullptr
                                     ? templateManager->umap_itemTemplates.find(record->configuredItemTemplateId)
                                     : nullptr;
        // A missing item is logged and leaves the warehouse unconfigured; the rest of the record
        // is still loaded.
        if (configuredItemTemplate == nullptr) {
            logError("SalesItemWarehouseEntity::initFromSavegame: missing item template {}!",
                     record->configuredItemTemplateId);
        }
    }
    if (!record->itemBuffer_content.vec_slots.empty()) {
        itemBuffer_content.initFromSavegame(record->itemBuffer_content.vec_slots.front());
    }
    // The column box is built from the height: one that no building of the world has
    // is taken from the box instead.
    const int32_t height = TAKE_OFF_WORLD_TOP - aabb.y - aabb.wy;
    reservedAreaHeight = record->reservedAreaHeight;
    if (reservedAreaHeight != height) {
        logError("{}::initFromSavegame: reserved area height {} does not fit the building", className(),
                 record->reservedAreaHeight);
        reservedAreaHeight = height;
    }
    reservedArea_takeOffPath =
        savedTakeOffColumn(record->reservedAreaId_takeOffPath, "SalesItemWarehouseEntity::initFromSavegame: invalid RA");
    // The target comes first, as in fillSavegameRecord, where the record is the target.
    SalesWarehouseSaved::Fields::copy(*this, *record);
    // A saved true keeps the loaded warehouse from announcing itself again; with false it does so
    // on its first ready tick.
    hasRegisteredLogisticsSystemData = record->hasRegisteredLogisticsSystemData ? 1 : 0;
    // Without a saved pair both loader directions are switched off, unlike in a new warehouse,
    // where both start on.
    if (record->vec_loaderStates.empty()) {
        logError("{}::initFromSavegame: loader states missing", className());
        loaderInterface.inputLoaderState = 0;
        loaderInterface.outputLoaderState = 0;
    } else {
        loaderInterface.inputLoaderState = record->vec_loaderStates.front().state_input ? 1 : 0;
        loaderInterface.outputLoaderState = record->vec_loaderStates.front().state_output ? 1 : 0;
    }
}
