/*
 * Runs a storage building by keeping its inventory and the two loader states in step. A new or
 * loaded storage fills its inventory first and then registers it, which also ties the inventory's
 * change callback to the building's id. Loaders move single items through tryAddItem and
 * loader_removeItem, which adjust only the states that the move can affect, while the callback
 * works out both states again from the contents. The hash is kept between calls and follows the
 * inventory's update counter.
 */
#include "entities/StorageEntity.h"

#include "entities/BuildingRegistry.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "items/InventoryRegistry.h"
#include "items/ItemSet.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"

namespace {

PartPtr<BuildingLoaderInterface> makeLoaderInterface(BuildableEntity& owner) {
    return BuildingParts::makeOwned<BuildingLoaderInterface>(PartKind::LOADER_INTERFACE, owner);
}

}  // namespace

StorageEntity::StorageEntity(uint64_t entityId, const Int3& position, uint8_t orientation, const Quaternion& rotation,
                             const Int3& size, BuildableObjectTemplate* tmpl, int32_t mode, int32_t creationData)
    : InertBuildableEntity(entityId, position, orientation, rotation, size, tmpl, mode, creationData),
      loaderInterface(makeLoaderInterface(*this)) {}

StorageEntity::StorageEntity(const BuildableEntityData& record)
    : InertBuildableEntity(record), loaderInterface(makeLoaderInterface(*this)) {}

// Both ways of setting up a storage call this after the inventory has its contents and id, since
// the registry files it under that id.
void StorageEntity::registerInventory() {
    if (inventoryRegistry != nullptr) {
        inventoryRegistry->registerInventory(inventory);
    }
    inventory.changeCallback = &StorageEntity::cb_inventoryUpdate;
    // The callback gets the building's id rather than a pointer, so it has to look the storage up
    // again and can notice when it is gone.
    inventory.changeCallbackUserValue = id;
}

void StorageEntity::initializeNew(uint64_t) {
    const int32_t slotCount = buildableObjectTemplate->typeSpecificData.storageData.slotCount;
    // A negative slot count from the template becomes 0, as the cast to unsigned would otherwise
    // turn -1 into 4294967295 slots.
    inventory.addSlots(slotCount > 0 ? static_cast<uint32_t>(slotCount) : 0);
    inventory.categoryLock = CategoryLockKind::NONE;
    inventory.entityId = makeEntityId(EntityIdTag::INVENTORY);
    registerInventory();
    if (loaderInterface) {
        // A new storage is empty, so there is something to put in and nothing to take out.
        loaderInterface->setInputLoaderState(true);
        loaderInterface->setOutputLoaderState(false);
    }
    if (pluginManager.visualInventoriesEnabled) {
        inventory.createVisualInventory();
    }
}

void StorageEntity::initFromSavegame(const BuildableEntityData& record) {
    // The record arrives as the common base type. If it is not a storage's record, the inventory
    // is neither loaded nor registered, but the loader states are still set below.
    const auto* storageRecord = dynamic_cast<const StorageEntityData*>(&record);
    if (storageRecord != nullptr) {
        inventory.initFromSavegame(storageRecord->inventory, false);
        registerInventory();
    }
    if (loaderInterface) {
        // A record without loader states (as a new storage's) takes them from the contents.
        const bool hasStates = !record.vec_lfb.empty();
        loaderInterface->setInputLoaderState(hasStates ? record.vec_lfb.front().state_input : hasRoomInAnySlot());
        loaderInterface->setOutputLoaderState(hasStates ? record.vec_lfb.front().state_output
                                                        : inventory.totalItemCount > 0);
    }
    if (pluginManager.visualInventoriesEnabled) {
        inventory.createVisualInventory();
    }
}

void StorageEntity::fillSavegameRecord(StorageEntityData& record) {
    populateBuildableEntityData(record);
    inventory.toSavegame(record.inventory);
    if (loaderInterface) {
        record.vec_lfb.push_back({loaderInterface->inputLoaderState != 0, loaderInterface->outputLoaderState != 0});
    }
}

void StorageEntity::demolish(Character* character, QuorInventory* target, DemolitionFollowUp& followUp) {
    // Loaders are detached while the interface and the building still exist; the base class then
    // carries out the demolition.
    if (loaderInterface) {
        loaderInterface->disconnectAllLoaders();
    }
    BuildableEntity::demolish(character, target, followUp);
}

uint64_t StorageEntity::calculateHash_entitySpecific() {
    // 0 marks an empty cache, so an inventory whose hash really is 0 is simply hashed again on
    // each call. Otherwise an unchanged update counter returns the kept value.
    if (cachedInventoryHash == 0 || cachedInventoryHashCounter != inventory.updateCounter) {
        cachedInventoryHashCounter = inventory.updateCounter;
        cachedInventoryHash = inventory.calculateHash();
    }
    return cachedInventoryHash;
}

bool StorageEntity::populateDemolitionItems(ItemSet& items) {
    // The building's own items are listed before the result is combined, so the contents are added
    // even when this step returns false. The result is true only if both steps succeed.
    const bool buildingListed = BuildableEntity::populateDemolitionItems(items);
    return ItemSets::addInventory(items, inventory) && buildingListed;
}

void StorageEntity::cb_inventoryUpdate(uint64_t, uint64_t storageId) {
    const auto found = buildingRegistry.find(storageId);
    // The tag is compared before the cast below, because the registry holds buildings of other
    // kinds too and static_cast checks nothing.
    if (found == buildingRegistry.end() || entityIdTag(storageId) != TYPE_TAG) {
        logInfo("StorageEntity::cb_inventoryUpdate: entity is null ({}).", storageId);
        return;
    }
    auto* storage = static_cast<StorageEntity*>(found->second);
    if (storage->loaderInterface) {
        storage->loaderInterface->setOutputLoaderState(storage->inventory.totalItemCount > 0);
        storage->loaderInterface->setInputLoaderState(storage->hasRoomInAnySlot());
    }
}

bool StorageEntity::hasRoomInAnySlot() const {
    for (uint32_t i = 0; i < inventory.slotCount; ++i) {
        const QuorInventorySlot& slot = inventory.slots[i];
        // A slot holding 99 of an item with stack size 100 still counts as room, one holding 100
        // does not. The room may suit only that one item, so true does not promise that a given
        // item fits.
        if (slot.isLocked == 0 &&
            (slot.itemTemplate == nullptr || slot.itemCount < static_cast<uint32_t>(slot.itemTemplate->stackSize))) {
            return true;
        }
    }
    return false;
}

bool StorageEntity::tryAddItem(ItemTemplate* itemTemplate) {
    // A successful add leaves the input state as it is, even if it took the last place. The next
    // item that finds no room ends up below, where the input loaders are stopped once no unlocked
    // slot has room.
    if (inventory.getFreeCapacityForItem(itemTemplate) > 0) {
        inventory._addItemAtAnyPosition(itemTemplate, 1);
        inventory.markModified();
        if (loaderInterface) {
            loaderInterface->setOutputLoaderState(true);
        }
        return true;
    }
    // With room for other items the input loaders keep working.
    if (!hasRoomInAnySlot() && loaderInterface) {
        loaderInterface->setInputLoaderState(false);
    }
    return false;
}

bool StorageEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    return inventory.countItemsOfTemplate(itemTemplate) > 0;
}

ItemTemplate* StorageEntity::loader_getRemovableItem() {
    return inventory.firstUnlockedItemTemplate();
}

void StorageEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    inventory.tryRemoveItem(itemTemplate, 1);
    if (loaderInterface) {
        // The output loaders stop only when the last item has left; the input loaders are switched
        // on because a removal frees a place.
        if (inventory.totalItemCount <= 0) {
            loaderInterface->setOutputLoaderState(false);
        }
        loaderInterface->setInputLoaderState(true);
    }
}

bool StorageEntity::getInventoryAccessors(int32_t accessorIdx, uint64_t* inventoryId, QuorInventory** found) {
    // For any other index the output parameters stay untouched, so the caller has to look at the
    // result before using them.
    if (accessorIdx != 0) {
        return false;
    }
    *inventoryId = inventory.entityId;
    *found = &inventory;
    return true;
}

StorageEntity* StorageEntity::findByAddress(uint64_t address) {
    // Only the ids of the storage tag can name a storage.
    const uint64_t firstId = static_cast<uint64_t>(TYPE_TAG) << 56;
    // The tag is the top byte of an id, so one kind's ids form a single run in the ordered
    // registry: tag 0x02, for example, covers 0x0200000000000000 up to but not including
    // 0x0300000000000000.
    const uint64_t endId = static_cast<uint64_t>(TYPE_TAG + 1) << 56;
    for (auto it = buildingRegistry.lower_bound(firstId); it != buildingRegistry.end() && it->first < endId; ++it) {
        // The given address is only compared, never followed, so a stale one just finds no match.
        // The search walks through all storages, so its cost grows with their number.
        if (reinterpret_cast<uint64_t>(it->second) == address) {
            return static_cast<StorageEntity*>(it->second);
        }
    }
    return nullptr;
}
