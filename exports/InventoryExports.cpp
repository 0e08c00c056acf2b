/*
 * Lets the host query and change inventories by entity id or by a pointer it obtained earlier. An
 * export first resolves its inventory through the registry, then, where a flag asks for it, picks
 * the regular or the visual internal inventory, and only then resolves templates or checks output
 * pointers. Failed lookups end in a neutral answer such as false, 0 or -1, so the host cannot
 * always tell a failure from an empty result. Templates leave as 16-bit running indices, not as
 * pointers. The bulk slot exports receive no buffer size: the caller must provide one record per
 * slot.
 */
#include <algorithm>
#include <limits>

#include "exports/ExportChecks.h"
#include "exports/ItemExports.h"
#include "foundation/Log.h"
#include "items/InventoryRegistry.h"
#include "items/QuorInventory.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// Marks "no template" in the slot records. A real running index therefore has to stay below 65535,
// also because the casts below keep only the low 16 bits.
constexpr uint16_t NO_RUNNING_IDX = 0xFFFF;

// The registered inventory, or null after the critical line. The exports that require
// an inventory add the assertion text, but an unknown id from the host does not stop
// the process: they answer false or 0.
QuorInventory* inventoryById(const char* exportName, uint64_t entityId, bool requiresInventory) {
    // Without a registry the function returns before the assertion text, so that text appears only
    // for an id the registry does not know.
    InventoryRegistry* registry = inventoryRegistryForExport(exportName);
    if (registry == nullptr) {
        return nullptr;
    }
    QuorInventory* inventory = registry->getInventoryByEntityId(entityId);
    if (inventory == nullptr && requiresInventory) {
        logError("quor_assert failed: inventory != nullptr");
    }
    return inventory;
}

// Folds a missing registry and an unknown id into one null, so callers need a single test. The
// assertion text depends on requiresInventory, the choice of the inner inventory on useVisual.
QuorInventoryInternal* selectedById(const char* exportName, uint64_t entityId, HostBool useVisual,
                                    bool requiresInventory) {
    QuorInventory* inventory = inventoryById(exportName, entityId, requiresInventory);
    return inventory == nullptr ? nullptr : selectInventory(*inventory, hostBool(useVisual));
}

// The number from the host is not dereferenced here; the registry turns it into an internal
// inventory or null. There is no assertion text on this path.
QuorInventoryInternal* selectedByPtr(const char* exportName, uint64_t inventoryPtr, HostBool useVisual) {
    InventoryRegistry* registry = inventoryRegistryForExport(exportName);
    return registry == nullptr ? nullptr : registry->_getInternalInventoryByPtr(inventoryPtr, hostBool(useVisual));
}

// An empty slot has no item template and a slot without an item lock no locked template; both come
// out as 65535.
uint16_t runningIdxOf(const ItemTemplate* itemTemplate) {
    return itemTemplate == nullptr ? NO_RUNNING_IDX : static_cast<uint16_t>(itemTemplate->runningIdx);
}

uint16_t runningIdxOf(const ElementTemplate* elementTemplate) {
    return elementTemplate == nullptr ? NO_RUNNING_IDX : static_cast<uint16_t>(elementTemplate->runningIdx);
}

// Saturates instead of wrapping: 4294967300 becomes 4294967295, where a bare cast would give 4 and
// make a huge stock look almost empty.
uint32_t clampToU32(uint64_t value) {
    return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

// A missing inventory, an unknown template and a true count of zero all give 0. The inventory is
// tested first, so the template is not looked up when there is nothing to count in.
uint32_t countOf(const QuorInventoryInternal* inventory, const char* exportName, uint64_t itemTemplateId) {
    if (inventory == nullptr) {
        return 0;
    }
    const ItemTemplate* itemTemplate = itemTemplateFor(exportName, itemTemplateId);
    return itemTemplate == nullptr ? 0 : clampToU32(inventory->countItemsOfTemplate(itemTemplate));
}

// An unknown inventory reads as one without slots.
int32_t writeAuxiliaryData(const char* exportName, const QuorInventoryInternal* inventory, uint32_t* slotCount,
                           uint32_t* categoryLock, int32_t* firstSoftLockedSlotIdx) {
    // All three outputs are checked before the first write, so the host gets either all values or
    // none. The chain stops at the first missing pointer, and only that one is examined.
    if (!pointerGiven(exportName, slotCount, "slot count") ||
        !pointerGiven(exportName, categoryLock, "category lock") ||
        !pointerGiven(exportName, firstSoftLockedSlotIdx, "first soft-locked slot")) {
        // The same -1 is returned for an unknown inventory and for an inventory whose soft lock
        // index is -1. Only in this branch are the outputs left unwritten.
        return -1;
    }
    *slotCount = inventory == nullptr ? 0 : inventory->slotCount;
    *categoryLock = inventory == nullptr ? 0 : inventory->categoryLock;
    *firstSoftLockedSlotIdx = inventory == nullptr ? -1 : inventory->firstSoftLockedSlotIdx;
    return *firstSoftLockedSlotIdx;
}

// Fills records[0] to records[slotCount - 1] and returns how many were written. The caller must
// size the array beforehand, for instance from the slot count of the auxiliary data export, asked
// with the same useVisual, and no slots may be added in between.
uint32_t writeSlotData(const char* exportName, const QuorInventoryInternal* inventory,
                       InventorySlotDataRecord* records) {
    // The inventory is tested first, so a null record pointer is not examined when the inventory
    // is unknown. Both cases read as zero slots.
    if (inventory == nullptr || !pointerGiven(exportName, records, "slot data")) {
        return 0;
    }
    for (uint32_t i = 0; i < inventory->slotCount; ++i) {
        const QuorInventorySlot& slot = inventory->slots[i];
        InventorySlotDataRecord& record = records[i];
        // The locked item is independent of the content: a slot can hold nothing, with
        // itemRunningIdx 65535, and still name the item it is reserved for.
        record.lockedItemRunningIdx = runningIdxOf(slot.lockedItemTemplate);
        record.itemRunningIdx = runningIdxOf(slot.itemTemplate);
        record.itemCount = slot.itemCount;
        // Any non-zero value is reduced to 1, so the host may compare with 1.
        record.isLocked = slot.isLocked != 0 ? 1 : 0;
    }
    return inventory->slotCount;
}

}  // namespace

// An unknown id is a regular answer to this question, so it uses findInventory and not
// getInventoryByEntityId, which goes with the critical line.
NATIVE_EXPORT bool inventoryManager_doesEntityInventoryExist(uint64_t entityId) {
    InventoryRegistry* registry = inventoryRegistryForExport("inventoryManager_doesEntityInventoryExist");
    return registry != nullptr && registry->findInventory(entityId) != nullptr;
}

// Gives the address of the outer QuorInventory, 0 for an unknown id. As it is not the address of
// an inner inventory, the exports ending in ByPtr can still choose the visual one by flag.
NATIVE_EXPORT uint64_t inventoryManager_getInventoryPtr(uint64_t entityId) {
    QuorInventory* inventory = inventoryById("inventoryManager_getInventoryPtr", entityId, true);
    return reinterpret_cast<uint64_t>(inventory);
}

NATIVE_EXPORT bool inventoryManager_isVisualInventoryAvailable(uint64_t entityId) {
    InventoryRegistry* registry = inventoryRegistryForExport("inventoryManager_isVisualInventoryAvailable");
    QuorInventory* inventory = registry == nullptr ? nullptr : registry->findInventory(entityId);
    // A missing registry and an unknown id both arrive here as null, so the entity id is logged as
    // invalid in either case.
    if (inventory == nullptr) {
        logError("inventoryManager_isVisualInventoryAvailable: invalid entity id {}", entityId);
        return false;
    }
    return inventory->visualInventory != nullptr;
}

// True when the inventory holds at least count items of the template. An unknown inventory or
// template gives false even for count 0.
NATIVE_EXPORT bool inventoryManager_hasItem(uint64_t entityId, uint64_t itemTemplateId, uint32_t count,
                                            HostBool useVisual) {
    const char* name = "inventoryManager_hasItem";
    const QuorInventoryInternal* inventory = selectedById(name, entityId, useVisual, true);
    if (inventory == nullptr) {
        return false;
    }
    const ItemTemplate* itemTemplate = itemTemplateFor(name, itemTemplateId);
    if (itemTemplate == nullptr) {
        return false;
    }
    // An inventory without items is answered without a search: a request for 0 is met, a request
    // for 1 is not. This is the result the comparison below would give for a count of zero.
    if (inventory->totalItemCount < 1) {
        return count == 0;
    }
    return inventory->countItemsOfTemplate(itemTemplate) >= count;
}

NATIVE_EXPORT uint32_t inventoryManager_countByItemTemplateById(uint64_t entityId, uint64_t itemTemplateId,
                                                                HostBool useVisual) {
    const char* name = "inventoryManager_countByItemTemplateById";
    // Passes false for requiresInventory, so asking for an inventory that is gone yields 0 without
    // the assertion text.
    return countOf(selectedById(name, entityId, useVisual, false), name, itemTemplateId);
}

NATIVE_EXPORT uint32_t inventoryManager_countByItemTemplateByPtr(uint64_t inventoryPtr, uint64_t itemTemplateId,
                                                                 HostBool useVisual) {
    const char* name = "inventoryManager_countByItemTemplateByPtr";
    return countOf(selectedByPtr(name, inventoryPtr, useVisual), name, itemTemplateId);
}

// Answers how many more items of the template would fit. 0 stands for a full inventory as well as
// for an unknown inventory or template.
NATIVE_EXPORT uint32_t inventoryManager_getCapacityForItemTemplate(uint64_t entityId, uint64_t itemTemplateId,
                                                                   HostBool useVisual) {
    const char* name = "inventoryManager_getCapacityForItemTemplate";
    const QuorInventoryInternal* inventory = selectedById(name, entityId, useVisual, true);
    if (inventory == nullptr) {
        return 0;
    }
    const ItemTemplate* itemTemplate = itemTemplateFor(name, itemTemplateId);
    return itemTemplate == nullptr ? 0 : inventory->getFreeCapacityForItem(itemTemplate);
}

NATIVE_EXPORT uint32_t inventoryManager_getUpdateCounterById(uint64_t entityId, HostBool useVisual) {
    const QuorInventoryInternal* inventory =
        selectedById("inventoryManager_getUpdateCounterById", entityId, useVisual, false);
    // A missing inventory reads as counter 0, which cannot be told from a counter that stands at
    // 0. A caller watching for changes should not take 0 as proof that the inventory exists.
    return inventory == nullptr ? 0 : inventory->updateCounter;
}

NATIVE_EXPORT uint32_t inventoryManager_getUpdateCounterByPtr(uint64_t inventoryPtr, HostBool useVisual) {
    const QuorInventoryInternal* inventory =
        selectedByPtr("inventoryManager_getUpdateCounterByPtr", inventoryPtr, useVisual);
    return inventory == nullptr ? 0 : inventory->updateCounter;
}

// The visual flag is fixed to 0, so the count is that of the regular inventory and there is no way
// to ask for the visual one here.
NATIVE_EXPORT uint32_t inventoryManager_getInventorySlotCountByPtr(uint64_t inventoryPtr) {
    const QuorInventoryInternal* inventory =
        selectedByPtr("inventoryManager_getInventorySlotCountByPtr", inventoryPtr, 0);
    return inventory == nullptr ? 0 : inventory->slotCount;
}

NATIVE_EXPORT int32_t inventoryManager_getAuxiliaryDataById(uint64_t entityId, uint32_t* slotCount,
                                                            uint32_t* categoryLock, int32_t* firstSoftLockedSlotIdx,
                                                            HostBool useVisual) {
    const char* name = "inventoryManager_getAuxiliaryDataById";
    return writeAuxiliaryData(name, selectedById(name, entityId, useVisual, false), slotCount, categoryLock,
                              firstSoftLockedSlotIdx);
}

NATIVE_EXPORT int32_t inventoryManager_getAuxiliaryDataByPtr(uint64_t inventoryPtr, uint32_t* slotCount,
                                                             uint32_t* categoryLock, int32_t* firstSoftLockedSlotIdx,
                                                             HostBool useVisual) {
    const char* name = "inventoryManager_getAuxiliaryDataByPtr";
    return writeAuxiliaryData(name, selectedByPtr(name, inventoryPtr, useVisual), slotCount, categoryLock,
                              firstSoftLockedSlotIdx);
}

NATIVE_EXPORT uint32_t inventoryManager_accessSlotDataById(uint64_t entityId, InventorySlotDataRecord* records,
                                                           HostBool useVisual) {
    const char* name = "inventoryManager_accessSlotDataById";
    return writeSlotData(name, selectedById(name, entityId, useVisual, false), records);
}

NATIVE_EXPORT uint32_t inventoryManager_accessSlotDataByPtr(uint64_t inventoryPtr, InventorySlotDataRecord* records,
                                                            HostBool useVisual) {
    const char* name = "inventoryManager_accessSlotDataByPtr";
    return writeSlotData(name, selectedByPtr(name, inventoryPtr, useVisual), records);
}

// Reads one slot without copying the rest. On any failure nothing is written and nothing is
// returned, so the host's variables keep the values they had before the call.
NATIVE_EXPORT void inventoryManager_getSingleSlotDataByPtr(uint64_t inventoryPtr, int32_t slotIdx,
                                                           uint16_t* itemRunningIdx, uint32_t* itemCount,
                                                           uint16_t* lockedItemRunningIdx, bool* isLocked,
                                                           HostBool useVisual) {
    const char* name = "inventoryManager_getSingleSlotDataByPtr";
    const QuorInventoryInternal* inventory = selectedByPtr(name, inventoryPtr, useVisual);
    if (inventory == nullptr || !pointerGiven(name, itemRunningIdx, "item running index") ||
        !pointerGiven(name, itemCount, "item count") ||
        !pointerGiven(name, lockedItemRunningIdx, "locked item running index") ||
        !pointerGiven(name, isLocked, "locked state")) {
        return;
    }
    // The negative test comes before the cast to unsigned. With 10 slots the indices 0 to 9 pass,
    // while -1 and 10 are logged and refused.
    if (slotIdx < 0 || static_cast<uint32_t>(slotIdx) >= inventory->slotCount) {
        logError("{}: slot index {} outside {} slots", name, slotIdx, inventory->slotCount);
        return;
    }
    const QuorInventorySlot& slot = inventory->slots[slotIdx];
    *itemRunningIdx = runningIdxOf(slot.itemTemplate);
    *itemCount = slot.itemCount;
    *lockedItemRunningIdx = runningIdxOf(slot.lockedItemTemplate);
    *isLocked = slot.isLocked != 0;
}

// Adds the full count or nothing. With room for 30 items a request for 50 returns false and leaves
// the inventory as it was.
NATIVE_EXPORT bool inventoryManager_tryAddItemAtAnyPosition(uint64_t entityId, uint64_t itemTemplateId,
                                                            int32_t count, HostBool useVisual) {
    const char* name = "inventoryManager_tryAddItemAtAnyPosition";
    QuorInventoryInternal* inventory = selectedById(name, entityId, useVisual, false);
    // The count is checked while still signed, because the casts below would turn a -1 into
    // 4294967295.
    if (inventory == nullptr || !countValid(name, count)) {
        return false;
    }
    ItemTemplate* itemTemplate = itemTemplateFor(name, itemTemplateId);
    if (itemTemplate == nullptr ||
        inventory->getFreeCapacityForItem(itemTemplate) < static_cast<uint32_t>(count)) {
        return false;
    }
    // The capacity test above must stay in front of this call, whose result is not examined.
    // markModified has to follow, as the add is a direct change to the internal inventory.
    inventory->_addItemAtAnyPosition(itemTemplate, static_cast<uint32_t>(count));
    inventory->markModified();
    return true;
}

NATIVE_EXPORT bool inventoryManager_tryRemoveItem(uint64_t entityId, uint64_t itemTemplateId, int32_t count,
                                                  HostBool useVisual) {
    const char* name = "inventoryManager_tryRemoveItem";
    QuorInventoryInternal* inventory = selectedById(name, entityId, useVisual, false);
    if (inventory == nullptr || !countValid(name, count)) {
        return false;
    }
    const ItemTemplate* itemTemplate = itemTemplateFor(name, itemTemplateId);
    // An unknown template ends the expression before the removal is tried. Whether the items could
    // be taken is decided by tryRemoveItem, and its answer is passed on unchanged.
    return itemTemplate != nullptr && inventory->tryRemoveItem(itemTemplate, static_cast<uint32_t>(count));
}

NATIVE_EXPORT void inventoryManager_setFirstSoftLockedSlotIdx(uint64_t entityId, int32_t slotIdx,
                                                              HostBool useVisual) {
    const char* name = "inventoryManager_setFirstSoftLockedSlotIdx";
    QuorInventoryInternal* inventory = selectedById(name, entityId, useVisual, true);
    if (inventory == nullptr) {
        return;
    }
    // The limit is the general maximum and not this inventory's slotCount, so an index behind the
    // present slots is accepted. -1 is allowed too. The cast keeps the comparison signed, which a
    // negative index needs.
    if (slotIdx < -1 || slotIdx > static_cast<int32_t>(INVENTORY_MAX_SLOTS)) {
        logError("{}: invalid slot index {}", name, slotIdx);
        return;
    }
    inventory->firstSoftLockedSlotIdx = slotIdx;
    inventory->markModified();
}

// The number is passed to addSlots, so it means additional slots and not a new total: 10 asks for
// ten more, whatever the inventory has now. It acts on the outer inventory, hence no visual flag.
NATIVE_EXPORT void inventoryManager_enlargeInventory(uint64_t entityId, int32_t slotCount) {
    const char* name = "inventoryManager_enlargeInventory";
    QuorInventory* inventory = inventoryById(name, entityId, true);
    if (inventory == nullptr || !countValid(name, slotCount)) {
        return;
    }
    inventory->addSlots(static_cast<uint32_t>(slotCount));
}

// Asks the registry directly for the internal inventory instead of going through selectedById, so
// an unknown id adds no assertion text here.
NATIVE_EXPORT void inventoryManager_sortInventoryWrapper(uint64_t entityId, HostBool useVisual) {
    InventoryRegistry* registry = inventoryRegistryForExport("inventoryManager_sortInventoryWrapper");
    QuorInventoryInternal* inventory =
        registry == nullptr ? nullptr : registry->_getInternalInventoryByEntityId(entityId, hostBool(useVisual));
    if (inventory != nullptr) {
        inventory->sortInventory();
    }
}

// Visual access by flag depends on this having been done for the entity;
// isVisualInventoryAvailable shows whether the visual inventory exists.
NATIVE_EXPORT void inventoryManager_enableVisualInventory(uint64_t entityId) {
    InventoryRegistry* registry = inventoryRegistryForExport("inventoryManager_enableVisualInventory");
    QuorInventory* inventory = registry == nullptr ? nullptr : registry->findInventory(entityId);
    if (inventory == nullptr) {
        logError("inventoryManager_enableVisualInventory: invalid entity id {}", entityId);
        return;
    }
    inventory->createVisualInventory();
}

NATIVE_EXPORT void inventoryManager_triggerManualChangeCallback(uint64_t entityId) {
    InventoryRegistry* registry = inventoryRegistryForExport("inventoryManager_triggerManualChangeCallback");
    QuorInventory* inventory = registry == nullptr ? nullptr : registry->findInventory(entityId);
    if (inventory == nullptr) {
        logError("inventoryManager_triggerManualChangeCallback: invalid entity id {}", entityId);
        return;
    }
    // The callback is optional. It runs before this export returns and gets the user value stored
    // beside it; the inventory's content is not touched here.
    if (inventory->changeCallback != nullptr) {
        inventory->changeCallback(inventory->entityId, inventory->changeCallbackUserValue);
    }
}

NATIVE_EXPORT void inventoryManager_validateAllInventories() {
    // Goes through the logging lookup, unlike validateInventories below, since a request to check
    // everything makes sense only while a registry exists.
    if (InventoryRegistry* registry = inventoryRegistryForExport("inventoryManager_validateAllInventories")) {
        registry->validateAllInventories();
    }
}

NATIVE_EXPORT void inventoryManager_validateInventories(int32_t markerId, int32_t count) {
    // Silent without a registry: the host calls it at fixed points whether or not a game runs.
    if (inventoryRegistry != nullptr) {
        inventoryRegistry->validateInventories(markerId, count);
    }
}

// Elemental inventories have their own lookup and slot type, so ids of ordinary inventories are
// not served here. The return value is the number of records written, and the caller must provide
// that many.
NATIVE_EXPORT uint32_t inventoryManager_accessElementalSlotData(uint64_t entityId, ElementalSlotDataRecord* records) {
    const char* name = "inventoryManager_accessElementalSlotData";
    InventoryRegistry* registry = inventoryRegistryForExport(name);
    const ElementalInventory* inventory =
        registry == nullptr ? nullptr : registry->getElementalInventoryByEntityId(entityId);
    if (inventory == nullptr) {
        logError("quor_assert failed: elementalInventory != nullptr");
        return 0;
    }
    if (!pointerGiven(name, records, "slot data")) {
        return 0;
    }
    const uint32_t slotCount = static_cast<uint32_t>(inventory->slots.size());
    for (uint32_t i = 0; i < slotCount; ++i) {
        const ElementalInventorySlot& slot = inventory->slots[i];
        ElementalSlotDataRecord& record = records[i];
        record.firstValue = slot.firstValue;
        record.secondValue = slot.secondValue;
        // A slot can refer to two elements, each with its own index; 65535 stands for the one that
        // is absent.
        record.elementRunningIdx = runningIdxOf(slot.elementTemplate);
        record.secondElementRunningIdx = runningIdxOf(slot.secondElementTemplate);
    }
    return slotCount;
}
