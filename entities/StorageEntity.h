#pragma once
#include <cstdint>

#include "entities/BuildingParts.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "items/QuorInventory.h"

// A storage building: an inventory of the template's slot count inside the building,
// registered under an inventory id of its own (tag 0x02) from its initializeNew to its
// destruction, and the loader interface through which loaders fill and empty it (the belts
// make and free it). Its refund is the container and its contents, so demolition
// refuses while they do not fit.
class StorageEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::STORAGE;

    StorageEntity(uint64_t id, const Int3& position, uint8_t orientationY, const Quaternion& orientationUnlocked,
                  const Int3& size, BuildableObjectTemplate* buildableObjectTemplate, int32_t itemMode,
                  int32_t managedCreationData);
    explicit StorageEntity(const BuildableEntityData& record);

    BuildingLoaderInterface* getLI() override { return loaderInterface.get(); }
    // Sizes the inventory, gives it its id, registers it and, with visual inventories, its
    // mirror.
    void initializeNew(uint64_t additionalData01) override;
    // The building's items, then the contents of every unlocked slot.
    bool populateDemolitionItems(ItemSet& items) override;
    // Index 0: the inventory.
    bool getInventoryAccessors(int32_t accessorIdx, uint64_t* inventoryId, QuorInventory** inventory) override;

    // The living storage at the address the host was handed for it, or null: host
    // pointers are checked before they are followed.
    static StorageEntity* findByAddress(uint64_t address);

    QuorInventory inventory;
    PartPtr<BuildingLoaderInterface> loaderInterface;
};
