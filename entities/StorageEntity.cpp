#include "entities/StorageEntity.h"

#include "entities/BuildingRegistry.h"
#include "foundation/EntityRegistry.h"
#include "foundation/PluginManager.h"
#include "items/InventoryRegistry.h"
#include "items/ItemSet.h"
#include "templates/BuildableObjectTemplate.h"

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

void StorageEntity::initializeNew(uint64_t) {
    const int32_t slotCount = buildableObjectTemplate->typeSpecificData.storageData.slotCount;
    inventory.addSlots(slotCount > 0 ? static_cast<uint32_t>(slotCount) : 0);
    inventory.categoryLock = CategoryLockKind::NONE;
    inventory.entityId = makeEntityId(EntityIdTag::INVENTORY);
    if (inventoryRegistry != nullptr) {
        inventoryRegistry->registerInventory(inventory);
    }
    if (pluginManager.visualInventoriesEnabled) {
        inventory.createVisualInventory();
    }
}

bool StorageEntity::populateDemolitionItems(ItemSet& items) {
    const bool buildingListed = BuildableEntity::populateDemolitionItems(items);
    return ItemSets::addInventory(items, inventory) && buildingListed;
}

bool StorageEntity::getInventoryAccessors(int32_t accessorIdx, uint64_t* inventoryId, QuorInventory** found) {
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
    const uint64_t endId = static_cast<uint64_t>(TYPE_TAG + 1) << 56;
    for (auto it = buildingRegistry.lower_bound(firstId); it != buildingRegistry.end() && it->first < endId; ++it) {
        if (reinterpret_cast<uint64_t>(it->second) == address) {
            return static_cast<StorageEntity*>(it->second);
        }
    }
    return nullptr;
}
