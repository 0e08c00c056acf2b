#pragma once
// The player's item events between a character's inventory and a building's item-buffer
// slots, and between two buildings' slots. Every condition is tested before the first
// change, so a refused event changes nothing; a transfer puts into one side exactly what
// it takes from the other. The building learns of every change through
// itemBufferManualModificationCallback, the inventory's owner through its change
// callback. Simulation thread only.
#include <cstdint>

class Character;
class ItemBufferOwner;
class QuorInventory;

namespace ItemBufferEvents {

// Direction 0: from the inventory slot into the buffer slot; any other: back.
constexpr int32_t INVENTORY_TO_BUILDING = 0;

// At most count items between one inventory slot and one buffer slot.
void move(const Character& character, QuorInventory& inventory, uint32_t inventorySlot, ItemBufferOwner& building,
          uint32_t bufferSlot, int32_t direction, uint32_t count);
// At most count items from one buffer slot to another; two different items swap whole.
void moveBufferToBuffer(const Character& character, ItemBufferOwner& origin, uint32_t originSlot,
                        ItemBufferOwner& target, uint32_t targetSlot, uint32_t count);
// Direction 0: the inventory slot of that index into every slot of the building that
// takes it; any other: the building slot of that index into the inventory.
void quickMove(QuorInventory& inventory, ItemBufferOwner& building, uint32_t slotIdx, int32_t direction);
// destroyAll empties every slot holding the item; otherwise at most count from one slot.
// The item's removal rule plays no part in a building's slots.
void destroy(ItemBufferOwner& building, uint64_t itemTemplateId, uint32_t slotIdx, uint32_t count, bool destroyAll);

// The items of the template over the building's slots.
uint64_t countByItemTemplate(ItemBufferOwner& building, uint64_t itemTemplateId);

}  // namespace ItemBufferEvents
