/*
 * Keeps one buffer slot's contents within its locks and capacity and moves items between the slot
 * and a character's inventory. Adding runs through one chain: addItems asks roomFor, which asks
 * accepts about locks and the item held and capacityFor about the maximum. Transfers size their
 * amount beforehand by that room or by the inventory's free capacity. An empty slot has a null
 * template and a count of 0, a pairing that adding, removing and loading all keep. The rest turns
 * the slot into a hash, a polling record or a savegame record, and restores it from the latter.
 */
#include "items/ItemBufferSlot.h"

#include <algorithm>

#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemBufferSlotData.h"
#include "items/QuorInventory.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

// A cleared slot has a maximum of 0, which capacityFor reads as zero stacks, so it takes nothing
// until a maximum is set.
void ItemBufferSlot::clear() {
    *this = ItemBufferSlot{};
}

void ItemBufferSlot::setLockState(int16_t maxCount, ItemTemplate* lockTemplate, uint8_t lockCategory,
                                  uint8_t slotFlags, uint8_t categoryParameter) {
    if (lockTemplate != nullptr && lockCategory != 0) {
        logError("ItemBufferSlot::setLockState: invalid call, can only lock to template or category!");
        return;
    }
    if (maxCount == 0) {
        logError("ItemBufferSlot::setLockState: maxItemCount cannot be 0");
        // Left at 0, the slot would have room for nothing, since capacityFor would multiply the
        // stack size by zero.
        maxCount = -1;
    }
    flags = slotFlags;
    maxItemCount = maxCount;
    lockedTemplate = lockTemplate;
    lockedCategory = lockCategory;
    genericData01 = categoryParameter;
    // The contents go with the old lock, as they might not fit the new lock or maximum.
    itemTemplate = nullptr;
    itemCount = 0;
}

void ItemBufferSlot::setSlotStateWithFixedMaxItemCount(uint16_t maxCount, ItemTemplate* lockTemplate,
                                                       uint8_t lockCategory, uint8_t slotFlags) {
    // The cut must come before the cast: 40,000 cast to 16 signed bits is -25,536, which
    // capacityFor would read as 25,536 stacks.
    if (maxCount > ITEM_BUFFER_SLOT_MAX_FIXED_COUNT) {
        logError("ItemBufferSlot::setSlotStateWithFixedMaxItemCount: maxItemCount is too high, sint16::max() is limit.");
        maxCount = ITEM_BUFFER_SLOT_MAX_FIXED_COUNT;
    }
    setLockState(static_cast<int16_t>(maxCount), lockTemplate, lockCategory, slotFlags, 0);
}

uint32_t ItemBufferSlot::capacityFor(const ItemTemplate* item) const {
    // A positive maximum holds for whatever item is asked about, even null. A count of stacks
    // needs the item, because its stack size sets the result.
    if (maxItemCount > 0) {
        return static_cast<uint32_t>(maxItemCount);
    }
    if (item == nullptr) {
        return 0;
    }
    // Stacks times stack size in 64 bits, then capped: in 16 bits a few large stacks
    // would wrap to a small capacity, or to none.
    const uint64_t stacks = static_cast<uint64_t>(-static_cast<int32_t>(maxItemCount));
    // With a stack size of 100, a maximum of -3 gives 300, while -700 would give 70,000 and is
    // capped at 65,535. The maximum is widened before it is negated because -32,768 has no
    // positive 16-bit counterpart.
    return static_cast<uint32_t>(std::min<uint64_t>(stacks * itemStackSize(*item), ITEM_BUFFER_SLOT_MAX_CAPACITY));
}

bool ItemBufferSlot::accepts(const ItemTemplate* item) const {
    if (item == nullptr) {
        return false;
    }
    if (lockedTemplate != nullptr && lockedTemplate != item) {
        return false;
    }
    if (lockedCategory != CategoryLockKind::NONE &&
        !QuorInventoryInternal::_validateForCategoryLock(lockedCategory, item, genericData01)) {
        return false;
    }
    return itemTemplate == nullptr || itemTemplate == item;
}

uint32_t ItemBufferSlot::roomFor(const ItemTemplate* item) const {
    if (!accepts(item)) {
        return 0;
    }
    const uint32_t capacity = capacityFor(item);
    // Compared before subtracting, because a count loaded from a savegame is not measured against
    // the capacity and an unsigned difference would wrap. Holding 80 of 100 leaves 20; holding 120
    // of 100 leaves 0.
    return capacity > itemCount ? capacity - itemCount : 0;
}

uint32_t ItemBufferSlot::addItems(ItemTemplate* item, uint32_t count, bool allowPartial) {
    if (item == nullptr || count == 0) {
        return 0;
    }
    // With room for 20 and a count of 30, a partial add takes 20 and a whole one takes nothing.
    // The later cast to 16 bits loses nothing, since the room never lifts the count above 65,535.
    const uint32_t added = std::min(count, roomFor(item));
    if (added == 0 || (!allowPartial && added < count)) {
        return 0;
    }
    itemCount = static_cast<uint16_t>(itemCount + added);
    itemTemplate = item;
    return added;
}

void ItemBufferSlot::removeItems(uint32_t count) {
    // Cut to the number held, so a larger count empties the slot instead of wrapping. Clearing the
    // template at 0 is what lets the slot take another kind of item again.
    itemCount = static_cast<uint16_t>(itemCount - std::min<uint32_t>(count, itemCount));
    if (itemCount == 0) {
        itemTemplate = nullptr;
    }
}

bool ItemBufferSlot::takeItemsFromInventory(Character& character) {
    if (isPlayerInsertBlocked()) {
        return false;
    }
    QuorInventory& inventory = character.inventory;
    // Every transfer takes from the inventory only what the slot has room for, so the
    // add after the removal cannot fail.
    if (itemTemplate != nullptr) {
        ItemTemplate* item = itemTemplate;
        const uint32_t room = roomFor(item);
        // Counted over the whole inventory, so one call can draw on several inventory slots. With
        // 500 held and room for 120, 120 move.
        const uint64_t held = inventory.countItemsOfTemplate(item);
        if (room == 0 || held == 0) {
            return false;
        }
        const auto moved = static_cast<uint32_t>(std::min<uint64_t>(held, room));
        if (!inventory.tryRemoveItem(item, moved)) {
            return false;
        }
        addItems(item, moved, false);
        return true;
    }
    bool movedAny = false;
    // An empty slot is filled in inventory order: the first kind that its locks accept and that
    // can be removed decides what the slot holds.
    for (uint32_t i = 0; i < inventory.slotCount; ++i) {
        const QuorInventorySlot& slot = inventory.slots[i];
        if (slot.itemTemplate == nullptr || slot.itemCount == 0 || slot.isLocked != 0) {
            continue;
        }
        // After the first transfer the slot holds that item, so later kinds must match it.
        ItemTemplate* item = slot.itemTemplate;
        // Each inventory slot sizes one transfer. Further slots of the same item keep adding until
        // roomFor reaches 0, and other kinds get 0 from it.
        const uint32_t moved = std::min(slot.itemCount, roomFor(item));
        if (moved == 0 || !inventory.tryRemoveItem(item, moved)) {
            continue;
        }
        addItems(item, moved, false);
        movedAny = true;
    }
    return movedAny;
}

bool ItemBufferSlot::moveItemsToInventory(Character& character, uint8_t* inventoryFull) {
    if (isPlayerTakeBlocked() || itemTemplate == nullptr) {
        return false;
    }
    QuorInventory& inventory = character.inventory;
    const uint32_t capacity = inventory.getFreeCapacityForItem(itemTemplate);
    if (capacity == 0) {
        // The flag is only ever set here, so the caller has to clear it beforehand.
        if (inventoryFull != nullptr) {
            *inventoryFull = 1;
        }
        return false;
    }
    // Items beyond the free capacity stay in the slot, and the answer is still true.
    const uint32_t moved = std::min<uint32_t>(capacity, itemCount);
    // Added before the slot is reduced, so a failed add leaves the slot as it was.
    if (!inventory._addItemAtAnyPosition(itemTemplate, moved)) {
        return false;
    }
    inventory.markModified();
    removeItems(moved);
    return true;
}

uint64_t ItemBufferSlot::calculateHash() const {
    uint64_t hash = 0;
    // Templates enter by id instead of by address, so the result does not depend on where they lie
    // in memory.
    for (const uint64_t value : {idOrZero(lockedTemplate), idOrZero(itemTemplate), signExtended(maxItemCount),
                                 uint64_t{itemCount}, uint64_t{lockedCategory}, uint64_t{flags}}) {
        hash = hashFold(hash, value);
    }
    return hash;
}

ItemBufferPollingData ItemBufferSlot::toPollingData() const {
    ItemBufferPollingData record;
    record.itemRunningIdx = itemTemplate != nullptr ? static_cast<int16_t>(itemTemplate->runningIdx) : int16_t{-1};
    record.itemCount = itemCount;
    // One field carries two meanings, so a reader must look at lockedCategory before it interprets
    // lockedRunningIdx.
    if (lockedCategory == CategoryLockKind::AUTO_PRODUCER_TAG) {
        record.lockedRunningIdx = genericData01;
    } else {
        record.lockedRunningIdx =
            lockedTemplate != nullptr ? static_cast<int16_t>(lockedTemplate->runningIdx) : int16_t{-1};
    }
    record.lockedCategory = lockedCategory;
    record.flags = flags;
    return record;
}

void ItemBufferSlot::toSavegame(ItemBufferSlotData& record) const {
    record.lockedTemplateId = idOrZero(lockedTemplate);
    record.itemTemplateId = idOrZero(itemTemplate);
    record._maxItemCountData = maxItemCount;
    record.itemCount = itemTemplate != nullptr ? itemCount : 0;
    record.lockedCategory = lockedCategory;
    record.flags = flags;
    record.genericData01 = genericData01;
}

void ItemBufferSlot::initFromSavegame(const ItemBufferSlotData& record) {
    // Clearing first means that the early return for a missing item leaves a properly empty slot,
    // with its lock, flags and maximum already restored.
    clear();
    maxItemCount = record._maxItemCountData;
    lockedCategory = record.lockedCategory;
    flags = record.flags;
    genericData01 = record.genericData01;
    if (record.lockedTemplateId != 0) {
        lockedTemplate = templateManager_getItemTemplate(record.lockedTemplateId);
        if (lockedTemplate == nullptr) {
            logWarning("ItemBufferSlot::initFromSavegame: lock on missing item {} removed", record.lockedTemplateId);
        }
    }
    // Both values must be set; a record with only one of them loads as an empty slot.
    if (record.itemTemplateId != 0 && record.itemCount != 0) {
        itemTemplate = templateManager_getItemTemplate(record.itemTemplateId);
        if (itemTemplate == nullptr) {
            logError("ItemBufferSlot::initFromSavegame: {} items of missing item {} dropped", record.itemCount,
                     record.itemTemplateId);
            return;
        }
        itemCount = record.itemCount;
    }
}
