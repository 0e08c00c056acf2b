/*
 * Carries out the player's transfers between an inventory and a building's buffer slots or between
 * two buffer slots, and also destroys and counts buffered items. A transfer looks its slots up by
 * index, tests player flags, locks and room, and bounds the amount by what the source holds and
 * the target can take before it writes. Paths that touch an inventory read its update counter
 * first and tell its owner only if the counter has changed. Buildings hear of changes through
 * their modification callback, which must come after the slots are written.
 */
#include "items/ItemBufferEvents.h"

#include <algorithm>

#include "items/Character.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemEvents.h"
#include "items/QuorInventory.h"
#include "templates/ItemTemplate.h"

namespace {

// A swap both inserts into and takes from each of its two slots, so either bit on either slot is
// enough to rule it out.
constexpr uint8_t PLAYER_FLAGS = ItemBufferSlotFlag::NO_PLAYER_INSERT | ItemBufferSlotFlag::NO_PLAYER_TAKE;

// The slot of a building by an index the host passed, or null.
ItemBufferSlot* slotOf(ItemBufferOwner& building, uint32_t slotIdx) {
    // The index is compared before the lookup because getItemBufferSlotById is defined only below
    // the slot count. Even a valid index may give null, so callers still test the result.
    return slotIdx < building.itemBufferSlotCount() ? building.getItemBufferSlotById(slotIdx) : nullptr;
}

// Accepts null, so quickMove can pass a lookup result straight in and test existence and contents
// together.
bool holdsItem(const ItemBufferSlot* slot) {
    return slot != nullptr && slot->itemTemplate != nullptr && slot->itemCount != 0;
}

// A slot's category lock, with its own parameter, lets the item in.
bool categoryAccepts(const ItemBufferSlot& slot, const ItemTemplate* item) {
    // ItemBufferSlot::accepts would not do for a swap: it also looks at the item held, and each
    // slot still holds the item that is about to leave. Template locks are tested separately by
    // the swap.
    return slot.lockedCategory == CategoryLockKind::NONE ||
           QuorInventoryInternal::_validateForCategoryLock(slot.lockedCategory, item, slot.genericData01);
}

// Moves up to count items from the buffer slot into the inventory slot; the slot must be
// free for the item (empty or holding it, unlocked, its template lock and the
// inventory's category lock agreeing). Answers whether anything moved.
bool moveIntoInventorySlot(QuorInventory& inventory, uint32_t inventorySlot, ItemBufferSlot& slot, uint32_t count) {
    // Only the buffer side is tested here; move has already checked inventorySlot against
    // slotCount and refused a locked inventory slot.
    if (slot.isPlayerTakeBlocked() || !holdsItem(&slot)) {
        return false;
    }
    ItemTemplate* item = slot.itemTemplate;
    QuorInventorySlot& target = inventory.slots[inventorySlot];
    const uint32_t stackSize = itemStackSize(*item);
    // With a stack size of 100, a target holding 80 of the item has room for 20, and one holding
    // 120 has 0 instead of a wrapped difference. A target holding another item also gets a full
    // stack here, but the template test below refuses it.
    const uint32_t room =
        target.itemTemplate != item ? stackSize : (target.itemCount < stackSize ? stackSize - target.itemCount : 0);
    // With room for 20, 50 in the buffer slot and 30 asked for, 20 move and 30 stay in the buffer.
    const uint32_t moved = std::min({room, static_cast<uint32_t>(slot.itemCount), count});
    if (moved == 0 ||
        !QuorInventoryInternal::_validateForCategoryLock(inventory.categoryLock, item,
                                                         INVENTORY_CATEGORY_LOCK_PARAMETER) ||
        (target.lockedItemTemplate != nullptr && target.lockedItemTemplate != item) ||
        (target.itemTemplate != nullptr && target.itemTemplate != item)) {
        return false;
    }
    inventory._revalidateTotalItemCount(true);
    target.itemTemplate = item;
    target.itemCount += moved;
    target.isDirty = 1;
    // The inventory slot was written directly, so the total has to rise by the same amount or it
    // no longer matches the sum of the slots.
    inventory.totalItemCount += static_cast<int32_t>(moved);
    inventory._revalidateTotalItemCount(true);
    inventory.markModified();
    slot.removeItems(moved);
    return true;
}

}  // namespace

void ItemBufferEvents::move(const Character& character, QuorInventory& inventory, uint32_t inventorySlot,
                            ItemBufferOwner& building, uint32_t bufferSlot, int32_t direction, uint32_t count) {
    // The bounds test must come first, as it guards the array access. The lock counts in both
    // directions: a locked inventory slot neither gives nor receives.
    if (inventorySlot >= inventory.slotCount || inventory.slots[inventorySlot].isLocked != 0) {
        return;
    }
    ItemBufferSlot* slot = slotOf(building, bufferSlot);
    if (slot == nullptr || count == 0) {
        return;
    }
    // Read before either direction changes anything, so that the comparison at the end can see the
    // change.
    const uint32_t counter = inventory.updateCounter;
    if (direction == INVENTORY_TO_BUILDING) {
        // This refusal sends the player a message; a slot that blocks taking is refused silently
        // by moveIntoInventorySlot.
        if (slot->isPlayerInsertBlocked()) {
            character.sendPlayerMessage(PlayerMessage::SLOT_REFUSES_PLAYER_ITEMS);
            return;
        }
        const QuorInventorySlot& from = inventory.slots[inventorySlot];
        ItemTemplate* item = from.itemTemplate;
        if (item == nullptr || from.itemCount == 0) {
            return;
        }
        // roomFor answers 0 for a wrong lock, a different item held or a full slot, so the zero
        // test covers all three. With 40 in the inventory slot, room for 25 and 30 asked for, 25
        // move.
        const uint32_t moved = std::min({from.itemCount, slot->roomFor(item), count});
        if (moved == 0) {
            return;
        }
        // The slot has room for them and the unlocked inventory slot holds them: both
        // halves are sure.
        slot->addItems(item, moved, false);
        inventory.removeItemsFromSlot(inventorySlot, moved);
    } else if (!moveIntoInventorySlot(inventory, inventorySlot, *slot, count)) {
        return;
    }
    if (inventory.updateCounter != counter) {
        ItemEvents::notifyOwner(inventory);
    }
    // Reached only after items have moved, since each refusal above returns first.
    building.itemBufferManualModificationCallback();
}

void ItemBufferEvents::moveBufferToBuffer(const Character& character, ItemBufferOwner& origin, uint32_t originSlot,
                                          ItemBufferOwner& target, uint32_t targetSlot, uint32_t count) {
    ItemBufferSlot* from = slotOf(origin, originSlot);
    ItemBufferSlot* to = slotOf(target, targetSlot);
    if (from == nullptr || to == nullptr || from->isPlayerTakeBlocked()) {
        return;
    }
    // Tested before the count and the contents, so the player gets the message even when the
    // request would have moved nothing.
    if (to->isPlayerInsertBlocked()) {
        character.sendPlayerMessage(PlayerMessage::SLOT_REFUSES_PLAYER_ITEMS);
        return;
    }
    if (count == 0 || !holdsItem(from)) {
        return;
    }
    // Template and count are copied because removeItems changes the origin slot, and clears its
    // template at 0, before the target receives them.
    ItemTemplate* moving = from->itemTemplate;
    const uint16_t movingCount = from->itemCount;
    if (to->itemTemplate != nullptr && to->itemTemplate != moving) {
        // Two different items swap whole, only between free slots that take each other's.
        ItemTemplate* held = to->itemTemplate;
        const uint16_t heldCount = to->itemCount;
        // capacityFor is used instead of roomFor, which is 0 while the slot holds the other item.
        // If the origin holds 30 of one item and the target 50 of another, the origin must have
        // capacity for 50 and the target for 30. The requested count plays no part.
        if ((from->flags & PLAYER_FLAGS) != 0 || (to->flags & PLAYER_FLAGS) != 0 || from->lockedTemplate != nullptr ||
            to->lockedTemplate != nullptr || !categoryAccepts(*from, held) || !categoryAccepts(*to, moving) ||
            from->capacityFor(held) < heldCount || to->capacityFor(moving) < movingCount) {
            return;
        }
        // Both slots must be emptied before either is filled, because addItems refuses an item
        // that differs from the one held. The tests above make sure both adds fit in full, which
        // matters since their results are not read.
        from->removeItems(movingCount);
        to->removeItems(heldCount);
        from->addItems(held, heldCount, false);
        to->addItems(moving, movingCount, false);
    } else {
        // Covers an empty target as well as one with the same item. A target with capacity 200
        // that holds 180 takes 20, however many more are asked for; a lock that refuses the item
        // gives 0.
        const uint32_t moved = std::min({to->roomFor(moving), static_cast<uint32_t>(movingCount), count});
        if (moved == 0) {
            return;
        }
        from->removeItems(moved);
        to->addItems(moving, moved, false);
    }
    origin.itemBufferManualModificationCallback();
    // A move within one building calls its callback once, not twice.
    if (&target != &origin) {
        target.itemBufferManualModificationCallback();
    }
}

void ItemBufferEvents::quickMove(QuorInventory& inventory, ItemBufferOwner& building, uint32_t slotIdx,
                                 int32_t direction) {
    const uint32_t counter = inventory.updateCounter;
    if (direction != INVENTORY_TO_BUILDING) {
        ItemBufferSlot* slot = slotOf(building, slotIdx);
        if (!holdsItem(slot) || slot->isPlayerTakeBlocked()) {
            return;
        }
        ItemTemplate* item = slot->itemTemplate;
        const uint32_t moved = std::min<uint32_t>(slot->itemCount, inventory.getFreeCapacityForItem(item));
        // The inventory is filled first, so if the add fails the buffer slot is still untouched
        // and nothing has to be undone.
        if (moved == 0 || !inventory._addItemAtAnyPosition(item, moved)) {
            return;
        }
        inventory.markModified();
        slot->removeItems(moved);
        building.itemBufferManualModificationCallback();
    } else {
        if (slotIdx >= inventory.slotCount) {
            return;
        }
        const QuorInventorySlot& from = inventory.slots[slotIdx];
        ItemTemplate* item = from.itemTemplate;
        if (from.isLocked != 0 || item == nullptr || from.itemCount == 0) {
            return;
        }
        // Kept as a separate number because from refers to the live slot, which the loop drains.
        uint32_t left = from.itemCount;
        // Slots are filled in index order. With 100 items and rooms of 60, 0 and 70, the first
        // slot takes 60, the second is skipped and the third takes 40.
        for (uint32_t i = 0; i < building.itemBufferSlotCount() && left > 0; ++i) {
            ItemBufferSlot* slot = building.getItemBufferSlotById(i);
            if (slot == nullptr || slot->isPlayerInsertBlocked()) {
                continue;
            }
            const uint32_t moved = std::min(left, slot->roomFor(item));
            if (moved == 0) {
                continue;
            }
            slot->addItems(item, moved, false);
            inventory.removeItemsFromSlot(slotIdx, moved);
            // Runs once per slot filled, while the inventory's owner is told once after the loop.
            building.itemBufferManualModificationCallback();
            left -= moved;
        }
    }
    if (inventory.updateCounter != counter) {
        ItemEvents::notifyOwner(inventory);
    }
}

void ItemBufferEvents::destroy(ItemBufferOwner& building, uint64_t itemTemplateId, uint32_t slotIdx, uint32_t count,
                               bool destroyAll) {
    // The request names the item by id, so a slot that holds something else by now is left alone.
    auto holdsTheItem = [itemTemplateId](const ItemBufferSlot* slot) {
        return holdsItem(slot) && slot->itemTemplate->id == itemTemplateId;
    };
    if (destroyAll) {
        for (uint32_t i = 0; i < building.itemBufferSlotCount(); ++i) {
            ItemBufferSlot* slot = building.getItemBufferSlotById(i);
            if (holdsTheItem(slot)) {
                slot->removeItems(slot->itemCount);
            }
        }
    } else {
        if (slotIdx >= building.itemBufferSlotCount()) {
            return;
        }
        ItemBufferSlot* slot = building.getItemBufferSlotById(slotIdx);
        if (holdsTheItem(slot)) {
            // A count above what the slot holds empties it.
            slot->removeItems(std::min<uint32_t>(count, slot->itemCount));
        }
    }
    // Also called when no slot matched; only an index out of range returns before it.
    building.itemBufferManualModificationCallback();
}

uint64_t ItemBufferEvents::countByItemTemplate(ItemBufferOwner& building, uint64_t itemTemplateId) {
    // Summed in 64 bits, as one slot alone can hold up to 65,535.
    uint64_t count = 0;
    for (uint32_t i = 0; i < building.itemBufferSlotCount(); ++i) {
        const ItemBufferSlot* slot = building.getItemBufferSlotById(i);
        if (slot != nullptr && slot->itemTemplate != nullptr && slot->itemTemplate->id == itemTemplateId) {
            count += slot->itemCount;
        }
    }
    return count;
}
