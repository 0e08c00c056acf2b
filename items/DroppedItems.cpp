/*
 * Moves items between slots and stacks lying in the world. A drop finds the loaded chunk under the
 * position first, then checks the slot, then takes the items out, and hands the new stack to
 * droppedItemWorld last. Picking up runs the other way: the free capacity of the inventory caps
 * the amount, and the stack shrinks by that amount or is removed. The chunks are reached only
 * through the droppedItemWorld pointer, so each entry point has to deal with it being null.
 */
#include <algorithm>

#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/DroppedItem.h"
#include "items/ItemBufferEvents.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemEvents.h"
#include "items/QuorInventory.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

DroppedItemWorld* droppedItemWorld = nullptr;

namespace {

// The loaded chunk under the position, or false; outside a game there is no world.
bool chunkUnder(fpm x, fpm z, uint64_t& chunkId) {
    if (droppedItemWorld == nullptr) {
        logError("DroppedItems: no world to drop into (initializeNativePlugin was not called)");
        return false;
    }
    return droppedItemWorld->findLoadedChunk(x, z, chunkId);
}

// Uses droppedItemWorld without a null test: callers must have got chunkId from chunkUnder, which
// succeeds only when a world is set.
void placeNewStack(uint64_t chunkId, uint64_t itemTemplateId, uint32_t count, fpm x, fpm y, fpm z) {
    auto item = std::make_unique<DroppedItem>();
    item->id = makeEntityId(DROPPED_ITEM_ID_TAG);
    item->itemTemplateId = itemTemplateId;
    item->itemCount = count;
    item->x_fpm = x;
    item->y_fpm = y;
    item->z_fpm = z;
    item->chunkId = chunkId;
    droppedItemWorld->place(std::move(item));
}

}  // namespace

void DroppedItems::dropNewStack(const ItemTemplate& item, uint32_t count, fpm x, fpm y, fpm z) {
    uint64_t chunkId = 0;
    // Zero is tested first, so an empty drop returns without the error that chunkUnder logs
    // outside a game.
    if (count == 0 || !chunkUnder(x, z, chunkId)) {
        return;
    }
    placeNewStack(chunkId, item.id, count, x, y, z);
}

void DroppedItems::dropFromInventory(QuorInventoryInternal& inventory, uint32_t slotIdx, uint32_t count, fpm x,
                                     fpm y, fpm z) {
    uint64_t chunkId = 0;
    if (!chunkUnder(x, z, chunkId) || slotIdx >= inventory.slotCount) {
        return;
    }
    const QuorInventorySlot& slot = inventory.slots[slotIdx];
    // The stack is of the slot's own item, whatever item the caller names; and a drop of
    // nothing would lie in the world as a stack that no pick-up can ever clear.
    ItemTemplate* item = slot.itemTemplate;
    if (item == nullptr || slot.itemCount == 0 || count == 0 ||
        !isRemovalAllowed(*item, inventory.countItemsOfTemplate(item))) {
        return;
    }
    // All or nothing: asking for 8 from a slot of 5 is refused here, while dropFromItemBuffer
    // would drop the 5.
    if (slot.itemCount < count || slot.isLocked != 0) {
        return;
    }
    inventory._revalidateTotalItemCount(true);
    inventory.removeItemsFromSlot(slotIdx, count);
    inventory._revalidateTotalItemCount(true);
    // A mirror only predicts the drop: the world gets the stack from the simulated event.
    auto* simulated = dynamic_cast<QuorInventory*>(&inventory);
    if (simulated == nullptr) {
        return;
    }
    // The template pointer was copied out of the slot before the removal, so the id does not
    // depend on what the slot holds now.
    placeNewStack(chunkId, item->id, count, x, y, z);
    ItemEvents::notifyOwner(*simulated);
}

void DroppedItems::dropFromItemBuffer(ItemBufferOwner& building, uint32_t slotIdx, uint32_t count,
                                      uint64_t itemTemplateId, fpm x, fpm y, fpm z) {
    uint64_t chunkId = 0;
    if (!chunkUnder(x, z, chunkId) || slotIdx >= building.itemBufferSlotCount()) {
        return;
    }
    ItemBufferSlot* slot = building.getItemBufferSlotById(slotIdx);
    // Unlike the inventory drop, the caller's item must match the slot's, so a request made for an
    // earlier content of the slot is refused.
    if (slot == nullptr || slot->itemTemplate == nullptr || slot->itemTemplate->id != itemTemplateId ||
        slot->itemCount == 0) {
        return;
    }
    if (!isRemovalAllowed(*slot->itemTemplate, ItemBufferEvents::countByItemTemplate(building, itemTemplateId))) {
        return;
    }
    // Asking for 10 from a slot of 4 drops 4; a count of 0 gives 0 and ends below with the slot
    // untouched.
    const uint32_t dropped = std::min<uint32_t>(count, slot->itemCount);
    if (dropped == 0) {
        return;
    }
    slot->removeItems(dropped);
    placeNewStack(chunkId, itemTemplateId, dropped, x, y, z);
    building.itemBufferManualModificationCallback();
}

void DroppedItems::pickUp(Character& character, uint64_t chunkId, uint64_t droppedItemId) {
    if (droppedItemWorld == nullptr) {
        logError("DroppedItems: no world to pick up from (initializeNativePlugin was not called)");
        return;
    }
    DroppedItem* dropped = droppedItemWorld->find(chunkId, droppedItemId);
    if (dropped == nullptr) {
        return;
    }
    ItemTemplate* item = templateManager_getItemTemplate(dropped->itemTemplateId);
    if (item == nullptr) {
        return;
    }
    QuorInventory& inventory = character.inventory;
    // With 30 in the stack and room for 12, 12 are taken and 18 stay on the ground.
    const uint32_t taken = std::min(dropped->itemCount, inventory.getFreeCapacityForItem(item));
    if (taken == 0) {
        character.sendPlayerMessage(PlayerMessage::PICK_UP_INVENTORY_FULL);
        return;
    }
    inventory._addItemAtAnyPosition(item, taken);
    inventory.markModified();
    // Since taken is at most itemCount, the subtraction cannot wrap, and an equal amount goes to
    // the other branch, so no stack of 0 is left lying.
    if (dropped->itemCount > taken) {
        dropped->itemCount -= taken;
        droppedItemWorld->countChanged(*dropped);
    } else {
        // This frees the stack, so dropped must not be used after it.
        droppedItemWorld->remove(dropped);
    }
}
