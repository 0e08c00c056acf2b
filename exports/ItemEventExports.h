#pragma once
// The player's item events, as the host sends them between ticks: between inventories,
// between inventories and buildings' item-buffer slots, and onto and off the ground.
// Characters are named by their name hash, inventories by their entity id, buildings by
// theirs, dropped items by their id and chunk id. A character or inventory that does not
// exist is logged and the event does nothing (the move-like events answer false); a
// building that does not exist, or a slot, count or item that does not fit, changes
// nothing without a log. Positions are fixed point, 10000 to the block.
#include <cstdint>

#include "foundation/HostBool.h"
#include "exports/Export.h"

// Between inventories. mode: 0 the simulated inventories, 1 the same with messages to the
// local player, 2 the two visual mirrors, anything else nothing (answered true).
NATIVE_EXPORT bool itemMoveEvent_wrapper(uint64_t originInventoryId, uint32_t originSlot, uint64_t targetInventoryId,
                                         uint32_t targetSlot, uint64_t characterNameHash, uint32_t mode);
// simulated: non-zero the simulated inventories, 0 the two mirrors.
NATIVE_EXPORT void itemSplitStackEvent_wrapper(uint64_t originInventoryId, uint32_t originSlot,
                                               uint64_t targetInventoryId, uint32_t targetSlot, uint32_t count,
                                               uint64_t characterNameHash, int32_t simulated);
NATIVE_EXPORT bool itemQuickMoveEvent_wrapper(uint64_t targetInventoryId, uint64_t originInventoryId,
                                              uint32_t originSlot, uint64_t characterNameHash, uint32_t mode);
NATIVE_EXPORT bool itemQuickInsertEvent_wrapper(uint64_t targetInventoryId, uint64_t sourceInventoryId,
                                                uint64_t characterNameHash, uint32_t mode);
NATIVE_EXPORT bool itemQuickTakeEvent_wrapper(uint64_t takingInventoryId, uint64_t sourceInventoryId,
                                              uint64_t characterNameHash, uint32_t mode);
// The first argument is not read; useVisual 1 destroys in the mirror.
NATIVE_EXPORT void itemDestroyEvent_wrapper(uint64_t unused, uint64_t inventoryId, uint32_t slotIdx, uint32_t count,
                                            HostBool useVisual);
// simulated: non-zero the simulated inventory, 0 its mirror.
NATIVE_EXPORT void itemDestroyAllEvent_wrapper(uint64_t inventoryId, uint64_t itemTemplateId,
                                               uint64_t characterNameHash, int32_t simulated);

// Between inventories and item-buffer slots. direction 0: into the building; any other:
// out of it.
NATIVE_EXPORT void ItemMoveItemBufferEvent_processEvent(uint64_t characterNameHash, uint64_t inventoryId,
                                                        uint32_t inventorySlot, uint64_t buildingId,
                                                        uint32_t bufferSlot, int32_t direction, uint32_t count);
NATIVE_EXPORT void ItemMoveItemBuffer2BufferEvent_processEvent(uint64_t characterNameHash, uint64_t originBuildingId,
                                                               uint32_t originSlot, uint64_t targetBuildingId,
                                                               uint32_t targetSlot, uint32_t count);
// direction 0: the inventory slot slotIdx into the building; any other: the building's
// slot slotIdx into the inventory.
NATIVE_EXPORT void QuickMoveItemBufferEvent_processEvent(uint64_t characterNameHash, uint64_t inventoryId,
                                                         uint64_t buildingId, uint32_t slotIdx, int32_t direction);
NATIVE_EXPORT void ItemBufferDestroyEvent_processEvent(uint64_t characterNameHash, uint64_t buildingId,
                                                       uint64_t itemTemplateId, uint32_t slotIdx, uint32_t count,
                                                       HostBool destroyAll);
// The items of the template over the building's slots; 0 for an unknown building.
NATIVE_EXPORT uint32_t itemBuffer_countByItemTemplate(uint64_t buildingId, uint64_t itemTemplateId);

// Dropped items. The first argument of the two drops is not read; a drop takes the item
// of the slot, whatever itemTemplateId names (the buffer drop requires them to agree).
NATIVE_EXPORT void ItemDropEvent_processEvent(uint64_t unused, uint64_t inventoryId, uint32_t slotIdx, uint32_t count,
                                              uint64_t itemTemplateId, int64_t x_fpm, int64_t y_fpm, int64_t z_fpm,
                                              HostBool useVisual);
NATIVE_EXPORT void ItemBufferDropEvent_processEvent(uint64_t unused, uint64_t buildingId, uint32_t slotIdx,
                                                    uint32_t count, uint64_t itemTemplateId, int64_t x_fpm,
                                                    int64_t y_fpm, int64_t z_fpm);
NATIVE_EXPORT void DroppedItemInteractionEvent_processEvent(uint64_t characterNameHash, uint64_t droppedItemId,
                                                            uint64_t chunkId);
