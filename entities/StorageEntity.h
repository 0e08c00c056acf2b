#pragma once
#include <cstdint>

#include "entities/BuildingParts.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "foundation/Prefetch.h"
#include "items/QuorInventory.h"
#include "items/QuorInventoryData.h"
#include "entities/KindProcs.h"

// A storage's record: the common record (its vec_lfb holds the loader states) and its
// inventory.
struct StorageEntityData : BuildableEntityData {
    QuorInventoryData inventory;
};

// A storage building: an inventory of the template's slot count inside the building,
// registered under an inventory id of its own (tag 0x02) from its initializeNew to its
// destruction, and the loader interface through which loaders fill and empty it (the belts
// make and free it). Its input loaders work while some unlocked slot has room, its output
// loaders while it holds items. Its refund is the container and its contents, so
// demolition refuses while they do not fit.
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
    // The inventory from a StorageEntityData, registered as a new one's; the loader states
    // from the record's first vec_lfb entry, or from the contents when it has none.
    void initFromSavegame(const BuildableEntityData& record) override;
    // The common record, the inventory and the loader states into the common record.
    void fillSavegameRecord(StorageEntityData& record);
    // The building's items, then the contents of every unlocked slot.
    bool populateDemolitionItems(ItemSet& items) override;
    // No loader keeps the storage once it is gone.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    // The inventory's hash, computed again only after the inventory changed.
    uint64_t calculateHash_entitySpecific() override;
    // Index 0: the inventory.
    bool getInventoryAccessors(int32_t accessorIdx, uint64_t* inventoryId, QuorInventory** inventory) override;

    // The inventory's owner callback after a change by the player: both loader states again
    // from the contents. userValue is the storage's id.
    static void cb_inventoryUpdate(uint64_t inventoryId, uint64_t storageId);
    // An input loader's item: one into any slot with room (true); refused when it has no
    // room for it, and when no unlocked slot has room for anything the input loaders park.
    bool tryAddItem(ItemTemplate* itemTemplate);
    // What its loader interface answers.
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    // The item of the first unlocked slot that holds one: a locked slot gives nothing away.
    ItemTemplate* loader_getRemovableItem();
    // One item out; the loader states follow.
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate* itemTemplate) { return tryAddItem(itemTemplate); }
    bool loader_isInputByDefault() { return true; }
    // The first slots and the counters, far apart in the inventory, and the mirror and
    // loader-interface pointers after the counters.
    void loader_prefetchMove() const {
        prefetchLine(&inventory.slots[0]);
        prefetchLine(reinterpret_cast<const char*>(&inventory.slots[0]) + 64);
        prefetchLine(&inventory.slotCount);
        prefetchLine(&loaderInterface);
    }
    // Some unlocked slot is empty or below its item's stack size.
    bool hasRoomInAnySlot() const;

    // The living storage at the address the host was handed for it, or null: host
    // pointers are checked before they are followed.
    static StorageEntity* findByAddress(uint64_t address);

    QuorInventory inventory;
    PartPtr<BuildingLoaderInterface> loaderInterface;
    // The hash at the inventory's update counter it was computed for; 0 when none is kept.
    uint64_t cachedInventoryHash = 0;
    uint32_t cachedInventoryHashCounter = 0;

private:
    // The id, the registry entry and the owner callback (new and restored alike).
    void registerInventory();
};

extern const RecordOps STORAGE_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs STORAGE_KIND = kindRow<StorageEntity>({
    .record = &STORAGE_RECORD,
    .sectionKey = {"vec_storages", SectionPart::MAIN, 3},
    .loadRank = 2,
});
