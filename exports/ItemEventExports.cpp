/*
 * Turns player actions on items, sent by the host as plain ids, into calls on ItemEvents,
 * ItemBufferEvents and DroppedItems. An export resolves its ids to characters, inventories and
 * buildings and makes the call only when the ones it needs were found; otherwise it returns
 * without changing anything. Slots, counts, modes and directions are passed on unchecked, so their
 * validity is a matter for the called functions. Some exports take a character only as a
 * condition, others pass it on, and a few ignore the id.
 */
#include "exports/ItemEventExports.h"

#include <algorithm>
#include <limits>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/DroppedItem.h"
#include "items/InventoryRegistry.h"
#include "items/ItemBufferEvents.h"
#include "items/ItemEvents.h"
#include "items/QuorInventory.h"
#include "templates/TemplateManager.h"

namespace {

// Fixes the message variant for a missing character, so the exports here report it in the same
// words. The result is not const because picking up a dropped item needs to change the character.
Character* characterFor(const char* exportName, uint64_t characterNameHash) {
    return characterForExport(exportName, characterNameHash, MissingCharacterText::NOT_RETRIEVED);
}

// The registered inventory, or null after the critical line.
QuorInventory* inventoryFor(const char* exportName, uint64_t inventoryId) {
    InventoryRegistry* registry = inventoryRegistryForExport(exportName);
    return registry == nullptr ? nullptr : registry->getInventoryByEntityId(inventoryId);
}

// The inventory, or with useVisual its mirror (a missing mirror is logged).
QuorInventoryInternal* inventoryOrMirrorFor(const char* exportName, uint64_t inventoryId, bool useVisual) {
    InventoryRegistry* registry = inventoryRegistryForExport(exportName);
    return registry == nullptr ? nullptr : registry->_getInternalInventoryByEntityId(inventoryId, useVisual);
}

// A building that no longer stands is a normal outcome in lockstep (it was demolished
// after the player acted): the event does nothing, without a log. Without a game the
// export logs.
BuildableEntity* buildingFor(const char* exportName, uint64_t buildingId) {
    BuildingManager* manager = buildingManagerForExport(exportName);
    return manager == nullptr ? nullptr : manager->getEntityById(buildingId);
}

// Both inventories of a move-like event, or false.
bool bothInventories(const char* exportName, uint64_t firstId, uint64_t secondId, QuorInventory*& first,
                     QuorInventory*& second) {
    // Both lookups run even if the first one fails, so two unknown ids are both reported. The
    // references are assigned in any case; after a false result either may be null and must not be
    // used.
    first = inventoryFor(exportName, firstId);
    second = inventoryFor(exportName, secondId);
    return first != nullptr && second != nullptr;
}

}  // namespace

NATIVE_EXPORT bool itemMoveEvent_wrapper(uint64_t originInventoryId, uint32_t originSlot, uint64_t targetInventoryId,
                                         uint32_t targetSlot, uint64_t characterNameHash, uint32_t mode) {
    const char* name = "itemMoveEvent_wrapper";
    const Character* character = characterFor(name, characterNameHash);
    QuorInventory* origin = nullptr;
    QuorInventory* target = nullptr;
    // Without a character the inventories are not looked up at all. Nothing here rules out equal
    // ids: origin and target then refer to the same object, as when a stack is moved within one
    // inventory.
    if (character == nullptr || !bothInventories(name, originInventoryId, targetInventoryId, origin, target)) {
        return false;
    }
    return ItemEvents::move(*character, *origin, originSlot, *target, targetSlot, mode);
}

// The character must exist but is not passed on; splitting depends only on the inventories, slots
// and count. Any non-zero value of simulated counts as true.
NATIVE_EXPORT void itemSplitStackEvent_wrapper(uint64_t originInventoryId, uint32_t originSlot,
                                               uint64_t targetInventoryId, uint32_t targetSlot, uint32_t count,
                                               uint64_t characterNameHash, int32_t simulated) {
    const char* name = "itemSplitStackEvent_wrapper";
    QuorInventory* origin = nullptr;
    QuorInventory* target = nullptr;
    if (characterFor(name, characterNameHash) == nullptr ||
        !bothInventories(name, originInventoryId, targetInventoryId, origin, target)) {
        return;
    }
    ItemEvents::splitStack(*origin, originSlot, *target, targetSlot, count, simulated != 0);
}

// The target id comes before the origin id, the reverse of itemMoveEvent_wrapper. Both are 64-bit
// numbers, so a swapped pair would compile and move items the wrong way.
NATIVE_EXPORT bool itemQuickMoveEvent_wrapper(uint64_t targetInventoryId, uint64_t originInventoryId,
                                              uint32_t originSlot, uint64_t characterNameHash, uint32_t mode) {
    const char* name = "itemQuickMoveEvent_wrapper";
    const Character* character = characterFor(name, characterNameHash);
    QuorInventory* target = nullptr;
    QuorInventory* origin = nullptr;
    if (character == nullptr || !bothInventories(name, targetInventoryId, originInventoryId, target, origin)) {
        return false;
    }
    return ItemEvents::quickMove(*character, *target, *origin, originSlot, mode);
}

// Names no slot: quickInsert gets the whole source and selects by mode. As in the quick move, the
// target id stands first.
NATIVE_EXPORT bool itemQuickInsertEvent_wrapper(uint64_t targetInventoryId, uint64_t sourceInventoryId,
                                                uint64_t characterNameHash, uint32_t mode) {
    const char* name = "itemQuickInsertEvent_wrapper";
    const Character* character = characterFor(name, characterNameHash);
    QuorInventory* target = nullptr;
    QuorInventory* source = nullptr;
    if (character == nullptr || !bothInventories(name, targetInventoryId, sourceInventoryId, target, source)) {
        return false;
    }
    return ItemEvents::quickInsert(*character, *target, *source, mode);
}

// The receiving inventory comes first and the one being emptied second, and the same order is kept
// in the call to quickTake.
NATIVE_EXPORT bool itemQuickTakeEvent_wrapper(uint64_t takingInventoryId, uint64_t sourceInventoryId,
                                              uint64_t characterNameHash, uint32_t mode) {
    const char* name = "itemQuickTakeEvent_wrapper";
    const Character* character = characterFor(name, characterNameHash);
    QuorInventory* taker = nullptr;
    QuorInventory* source = nullptr;
    if (character == nullptr || !bothInventories(name, takingInventoryId, sourceInventoryId, taker, source)) {
        return false;
    }
    return ItemEvents::quickTake(*character, *taker, *source, mode);
}

// The unnamed first argument is ignored but has to stay in the list, since the host passes it. No
// character is looked up, so the event takes effect without one.
NATIVE_EXPORT void itemDestroyEvent_wrapper(uint64_t, uint64_t inventoryId, uint32_t slotIdx, uint32_t count,
                                            HostBool useVisual) {
    QuorInventoryInternal* inventory =
        inventoryOrMirrorFor("itemDestroyEvent_wrapper", inventoryId, hostBool(useVisual));
    if (inventory != nullptr) {
        ItemEvents::destroy(*inventory, slotIdx, count);
    }
}

NATIVE_EXPORT void itemDestroyAllEvent_wrapper(uint64_t inventoryId, uint64_t itemTemplateId,
                                               uint64_t characterNameHash, int32_t simulated) {
    const char* name = "itemDestroyAllEvent_wrapper";
    if (characterFor(name, characterNameHash) == nullptr) {
        return;
    }
    const ItemTemplate* itemTemplate = itemTemplateFor(name, itemTemplateId);
    if (itemTemplate == nullptr) {
        return;
    }
    // The flag works the other way round from useVisual elsewhere: simulated 0 selects the mirror,
    // and any other value selects the registered inventory.
    QuorInventoryInternal* inventory = inventoryOrMirrorFor(name, inventoryId, simulated == 0);
    if (inventory != nullptr) {
        ItemEvents::destroyAll(*inventory, *itemTemplate);
    }
}

NATIVE_EXPORT void ItemMoveItemBufferEvent_processEvent(uint64_t characterNameHash, uint64_t inventoryId,
                                                        uint32_t inventorySlot, uint64_t buildingId,
                                                        uint32_t bufferSlot, int32_t direction, uint32_t count) {
    const char* name = "ItemMoveItemBufferEvent_processEvent";
    const Character* character = characterFor(name, characterNameHash);
    // A missing character leaves the inventory null, so the test below covers all three objects
    // and the character can be dereferenced there.
    QuorInventory* inventory = character == nullptr ? nullptr : inventoryFor(name, inventoryId);
    BuildableEntity* building = buildingFor(name, buildingId);
    if (inventory != nullptr && building != nullptr) {
        ItemBufferEvents::move(*character, *inventory, inventorySlot, *building, bufferSlot, direction, count);
    }
}

// All three lookups run before the test. If one of the two buildings has been demolished
// meanwhile, nothing is moved, and the other building keeps its items.
NATIVE_EXPORT void ItemMoveItemBuffer2BufferEvent_processEvent(uint64_t characterNameHash, uint64_t originBuildingId,
                                                               uint32_t originSlot, uint64_t targetBuildingId,
                                                               uint32_t targetSlot, uint32_t count) {
    const char* name = "ItemMoveItemBuffer2BufferEvent_processEvent";
    const Character* character = characterFor(name, characterNameHash);
    BuildableEntity* origin = buildingFor(name, originBuildingId);
    BuildableEntity* target = buildingFor(name, targetBuildingId);
    if (character != nullptr && origin != nullptr && target != nullptr) {
        ItemBufferEvents::moveBufferToBuffer(*character, *origin, originSlot, *target, targetSlot, count);
    }
}

NATIVE_EXPORT void QuickMoveItemBufferEvent_processEvent(uint64_t characterNameHash, uint64_t inventoryId,
                                                         uint64_t buildingId, uint32_t slotIdx, int32_t direction) {
    const char* name = "QuickMoveItemBufferEvent_processEvent";
    // The character serves only as a condition. If it is missing, the inventory lookup is skipped
    // and the null result stops the event below.
    QuorInventory* inventory = characterFor(name, characterNameHash) == nullptr ? nullptr : inventoryFor(name, inventoryId);
    BuildableEntity* building = buildingFor(name, buildingId);
    if (inventory != nullptr && building != nullptr) {
        ItemBufferEvents::quickMove(*inventory, *building, slotIdx, direction);
    }
}

// The item template id is handed over as a number, not resolved as in itemDestroyAllEvent_wrapper,
// so an unknown id gets no message from this export.
NATIVE_EXPORT void ItemBufferDestroyEvent_processEvent(uint64_t characterNameHash, uint64_t buildingId,
                                                       uint64_t itemTemplateId, uint32_t slotIdx, uint32_t count,
                                                       HostBool destroyAll) {
    BuildableEntity* building = buildingFor("ItemBufferDestroyEvent_processEvent", buildingId);
    // The building was looked up before the character, yet a missing one does not hide a missing
    // character: the character is tested first here and reported either way.
    if (characterFor("ItemBufferDestroyEvent_processEvent", characterNameHash) != nullptr && building != nullptr) {
        ItemBufferEvents::destroy(*building, itemTemplateId, slotIdx, count, hostBool(destroyAll));
    }
}

// A read-only question without a character. A building that no longer stands counts as holding 0
// items.
NATIVE_EXPORT uint32_t itemBuffer_countByItemTemplate(uint64_t buildingId, uint64_t itemTemplateId) {
    BuildableEntity* building = buildingFor("itemBuffer_countByItemTemplate", buildingId);
    if (building == nullptr) {
        return 0;
    }
    const uint64_t count = ItemBufferEvents::countByItemTemplate(*building, itemTemplateId);
    // The 64-bit sum is capped instead of cut: 4294967297 is reported as 4294967295, not as 1.
    return static_cast<uint32_t>(std::min<uint64_t>(count, std::numeric_limits<uint32_t>::max()));
}

// The first and the fifth argument are ignored and only keep the positions of the others in line
// with the host's call. The drop position arrives as three 64-bit integers and is passed on
// unconverted.
NATIVE_EXPORT void ItemDropEvent_processEvent(uint64_t, uint64_t inventoryId, uint32_t slotIdx, uint32_t count,
                                              uint64_t, int64_t x_fpm, int64_t y_fpm, int64_t z_fpm,
                                              HostBool useVisual) {
    QuorInventoryInternal* inventory =
        inventoryOrMirrorFor("ItemDropEvent_processEvent", inventoryId, hostBool(useVisual));
    if (inventory != nullptr) {
        DroppedItems::dropFromInventory(*inventory, slotIdx, count, x_fpm, y_fpm, z_fpm);
    }
}

// The buffer counterpart of the drop above, working on a building instead of an inventory. It
// passes the item template id along with the slot, and a demolished building makes the drop do
// nothing.
NATIVE_EXPORT void ItemBufferDropEvent_processEvent(uint64_t, uint64_t buildingId, uint32_t slotIdx, uint32_t count,
                                                    uint64_t itemTemplateId, int64_t x_fpm, int64_t y_fpm,
                                                    int64_t z_fpm) {
    BuildableEntity* building = buildingFor("ItemBufferDropEvent_processEvent", buildingId);
    if (building != nullptr) {
        DroppedItems::dropFromItemBuffer(*building, slotIdx, count, itemTemplateId, x_fpm, y_fpm, z_fpm);
    }
}

NATIVE_EXPORT void DroppedItemInteractionEvent_processEvent(uint64_t characterNameHash, uint64_t droppedItemId,
                                                            uint64_t chunkId) {
    Character* character = characterFor("DroppedItemInteractionEvent_processEvent", characterNameHash);
    if (character != nullptr) {
        // The order changes here: the export receives the item id before the chunk id, while
        // pickUp wants the chunk first. Both have the same type, so the compiler would not notice
        // a swap.
        DroppedItems::pickUp(*character, chunkId, droppedItemId);
    }
}
