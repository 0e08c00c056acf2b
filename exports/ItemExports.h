#pragma once
// The item layer's C interface. Inventories are named by their entity id or by the
// address that inventoryManager_getInventoryPtr handed out; a trailing useVisual of 1
// selects the inventory's visual mirror when it has one. An id, address, item template
// id, slot index, count or out-pointer that does not check out logs and answers false,
// 0 or null without changing anything. None of these exports calls an owner's change
// callback by itself (see inventoryManager_triggerManualChangeCallback).
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"

// One slot as the host's user interface reads it.
struct InventorySlotDataRecord {
    // Running index of the template lock; 0xFFFF when none.
    uint16_t lockedItemRunningIdx;
    // Running index of the item held; 0xFFFF when the slot is empty.
    uint16_t itemRunningIdx;
    uint32_t itemCount;
    uint8_t isLocked;
    // Never written.
    uint8_t unused[3];
};
static_assert(sizeof(InventorySlotDataRecord) == 12);

struct ElementalSlotDataRecord {
    uint64_t firstValue;
    uint64_t secondValue;
    // Running indices of the slot's element templates; 0xFFFF when none.
    uint16_t elementRunningIdx;
    uint16_t secondElementRunningIdx;
    uint8_t unused[4];
};
static_assert(sizeof(ElementalSlotDataRecord) == 24);

// Lookups
NATIVE_EXPORT bool inventoryManager_doesEntityInventoryExist(uint64_t entityId);
NATIVE_EXPORT uint64_t inventoryManager_getInventoryPtr(uint64_t entityId);
NATIVE_EXPORT bool inventoryManager_isVisualInventoryAvailable(uint64_t entityId);

// Queries
NATIVE_EXPORT bool inventoryManager_hasItem(uint64_t entityId, uint64_t itemTemplateId, uint32_t count,
                                            HostBool useVisual);
NATIVE_EXPORT uint32_t inventoryManager_countByItemTemplateById(uint64_t entityId, uint64_t itemTemplateId,
                                                                HostBool useVisual);
NATIVE_EXPORT uint32_t inventoryManager_countByItemTemplateByPtr(uint64_t inventoryPtr, uint64_t itemTemplateId,
                                                                 HostBool useVisual);
NATIVE_EXPORT uint32_t inventoryManager_getCapacityForItemTemplate(uint64_t entityId, uint64_t itemTemplateId,
                                                                   HostBool useVisual);
NATIVE_EXPORT uint32_t inventoryManager_getUpdateCounterById(uint64_t entityId, HostBool useVisual);
NATIVE_EXPORT uint32_t inventoryManager_getUpdateCounterByPtr(uint64_t inventoryPtr, HostBool useVisual);
NATIVE_EXPORT uint32_t inventoryManager_getInventorySlotCountByPtr(uint64_t inventoryPtr);
// Writes slot count, category lock and first soft-locked slot index and returns the
// latter; an unknown inventory reads as one without slots (0, 0, -1).
NATIVE_EXPORT int32_t inventoryManager_getAuxiliaryDataById(uint64_t entityId, uint32_t* slotCount,
                                                            uint32_t* categoryLock, int32_t* firstSoftLockedSlotIdx,
                                                            HostBool useVisual);
NATIVE_EXPORT int32_t inventoryManager_getAuxiliaryDataByPtr(uint64_t inventoryPtr, uint32_t* slotCount,
                                                             uint32_t* categoryLock, int32_t* firstSoftLockedSlotIdx,
                                                             HostBool useVisual);
// Fills one record per slot (the array holds at least slotCount, at most 256) and
// returns the slot count.
NATIVE_EXPORT uint32_t inventoryManager_accessSlotDataById(uint64_t entityId, InventorySlotDataRecord* records,
                                                           HostBool useVisual);
NATIVE_EXPORT uint32_t inventoryManager_accessSlotDataByPtr(uint64_t inventoryPtr, InventorySlotDataRecord* records,
                                                            HostBool useVisual);
NATIVE_EXPORT void inventoryManager_getSingleSlotDataByPtr(uint64_t inventoryPtr, int32_t slotIdx,
                                                           uint16_t* itemRunningIdx, uint32_t* itemCount,
                                                           uint16_t* lockedItemRunningIdx, bool* isLocked,
                                                           HostBool useVisual);

// Changes
NATIVE_EXPORT bool inventoryManager_tryAddItemAtAnyPosition(uint64_t entityId, uint64_t itemTemplateId,
                                                            int32_t count, HostBool useVisual);
NATIVE_EXPORT bool inventoryManager_tryRemoveItem(uint64_t entityId, uint64_t itemTemplateId, int32_t count,
                                                  HostBool useVisual);
// -1 = none; otherwise 0 to 256.
NATIVE_EXPORT void inventoryManager_setFirstSoftLockedSlotIdx(uint64_t entityId, int32_t slotIdx,
                                                              HostBool useVisual);
NATIVE_EXPORT void inventoryManager_enlargeInventory(uint64_t entityId, int32_t slotCount);
NATIVE_EXPORT void inventoryManager_sortInventoryWrapper(uint64_t entityId, HostBool useVisual);
NATIVE_EXPORT void inventoryManager_enableVisualInventory(uint64_t entityId);
NATIVE_EXPORT void inventoryManager_triggerManualChangeCallback(uint64_t entityId);

// Checks
NATIVE_EXPORT void inventoryManager_validateAllInventories();
NATIVE_EXPORT void inventoryManager_validateInventories(int32_t markerId, int32_t count);
NATIVE_EXPORT uint32_t inventoryManager_accessElementalSlotData(uint64_t entityId, ElementalSlotDataRecord* records);
