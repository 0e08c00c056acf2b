/*
 * Gives the host the function-pointer types it names when it looks up an export. The caller picks
 * the type next to the export's name, so the compiler checks calls against the type alone, and a
 * parameter of the wrong width or order shows up only at run time. Argument order is not uniform:
 * move and split take the origin inventory first, while quick move, quick insert and quick take
 * start with the receiving one. Inventories, characters and templates are all plain 64-bit ids, so
 * swapped arguments still compile.
 */
#pragma once
#include <cstdint>

// Signatures of the character, inventory and item-event exports, as the host calls them
// by name. Host booleans are passed as 32-bit values (1 true, 0 false).
struct InventorySlotDataRecord;
// A declaration is enough for the pointers below, but code that creates a record needs its full
// definition. It stands outside the namespace, which is why the polling signature writes it with a
// leading "::".
struct CraftingQueuePollingData;

namespace native {
using CreateCharacterFn = void (*)(uint64_t characterNameHash, const char* name, uint64_t* inventoryEntityId);
using AddItemFn = bool (*)(uint64_t inventoryId, uint64_t itemTemplateId, int32_t count, uint32_t useVisual);
using RemoveItemFn = bool (*)(uint64_t inventoryId, uint64_t itemTemplateId, int32_t count, uint32_t useVisual);
using CountItemFn = uint32_t (*)(uint64_t inventoryId, uint64_t itemTemplateId, uint32_t useVisual);
using TriggerChangeCallbackFn = void (*)(uint64_t inventoryId);
using SlotDataFn = uint32_t (*)(uint64_t inventoryId, InventorySlotDataRecord* records, uint32_t useVisual);
using ErrorMessageCallbackFn = void (*)(int32_t code);
using RegisterErrorMessageFn = void (*)(ErrorMessageCallbackFn callback);
using ItemMoveFn = bool (*)(uint64_t originInventoryId, uint32_t originSlot, uint64_t targetInventoryId,
                            uint32_t targetSlot, uint64_t characterNameHash, uint32_t mode);
using ItemSplitFn = void (*)(uint64_t originInventoryId, uint32_t originSlot, uint64_t targetInventoryId,
                             uint32_t targetSlot, uint32_t count, uint64_t characterNameHash, int32_t simulated);
using ItemQuickMoveFn = bool (*)(uint64_t targetInventoryId, uint64_t originInventoryId, uint32_t originSlot,
                                 uint64_t characterNameHash, uint32_t mode);
// Quick insert and quick take: (receiving inventory, giving inventory, character, mode).
using ItemQuickAllFn = bool (*)(uint64_t receivingInventoryId, uint64_t givingInventoryId,
                                uint64_t characterNameHash, uint32_t mode);
using ItemDestroyFn = void (*)(uint64_t unused, uint64_t inventoryId, uint32_t slotIdx, uint32_t count,
                               uint32_t useVisual);
using ItemDropFn = void (*)(uint64_t unused, uint64_t inventoryId, uint32_t slotIdx, uint32_t count,
                            uint64_t itemTemplateId, int64_t x_fpm, int64_t y_fpm, int64_t z_fpm, uint32_t useVisual);
using CraftingQueuePollingFn = bool (*)(uint64_t characterNameHash, ::CraftingQueuePollingData* record);
using DroppedItemPickUpFn = void (*)(uint64_t characterNameHash, uint64_t droppedItemId, uint64_t chunkId);
}  // namespace native
