#pragma once
#include <cstdint>
#include <memory>

#include "foundation/FixedPoint.h"

class Character;
class ItemBufferOwner;
class QuorInventoryInternal;
struct ItemTemplate;

// Kind tag of a dropped item's entity id.
constexpr uint8_t DROPPED_ITEM_ID_TAG = 0x27;

// A stack lying in the world; the chunk it lies in owns it and saves it.
struct DroppedItem {
    // Id tag 0x27.
    uint64_t id = 0;
    // By id: the stack outlives a game start that replaces the templates.
    uint64_t itemTemplateId = 0;
    uint32_t itemCount = 0;
    // Fixed point, 10000 = one block.
    fpm x_fpm = 0;
    fpm y_fpm = 0;
    fpm z_fpm = 0;
    uint64_t chunkId = 0;
};

// Where dropped items lie: the world's chunks. The world implements it and the life
// cycle hands it over, so that the item events reach the chunks without this layer
// knowing them. The chunk shows its items to the host only while it is visible.
class DroppedItemWorld {
public:
    virtual ~DroppedItemWorld() = default;

    // The id of the loaded chunk under a position (fixed point; the block column is the
    // one the position lies in), or false when none is loaded there.
    virtual bool findLoadedChunk(fpm x, fpm z, uint64_t& chunkId) const = 0;
    // Hands a new stack to its chunk (item->chunkId), which owns it from then on, and shows
    // it when the chunk is visible.
    virtual void place(std::unique_ptr<DroppedItem> item) = 0;
    // The stack with the id lying in the loaded chunk with the id, or null.
    virtual DroppedItem* find(uint64_t chunkId, uint64_t itemId) const = 0;
    // After a stack's count fell: shows the new count when the chunk is visible.
    virtual void countChanged(const DroppedItem& item) = 0;
    // Takes a used-up stack out of its chunk (hidden when the chunk is visible) and frees it.
    virtual void remove(DroppedItem* item) = 0;
};

// The world's chunks between initialisation and cleanup; null outside a game.
extern DroppedItemWorld* droppedItemWorld;

// Dropping items from an inventory slot or an item-buffer slot onto the ground and
// picking them up into a character's inventory. Items leave a slot only when the stack
// is sure to be placed, so a refused drop changes nothing. Simulation thread only.
namespace DroppedItems {
// A drop from the inventory the host named; a mirror (the client's prediction) only
// loses the items, the world gets nothing.
void dropFromInventory(QuorInventoryInternal& inventory, uint32_t slotIdx, uint32_t count, fpm x, fpm y, fpm z);
void dropFromItemBuffer(ItemBufferOwner& building, uint32_t slotIdx, uint32_t count, uint64_t itemTemplateId,
                        fpm x, fpm y, fpm z);
// A new stack at a position (the caller's items, already taken from wherever they were);
// nothing happens without a loaded chunk there.
void dropNewStack(const ItemTemplate& item, uint32_t count, fpm x, fpm y, fpm z);
// As much of the stack as fits; nothing fitting tells the local player.
void pickUp(Character& character, uint64_t chunkId, uint64_t droppedItemId);
}  // namespace DroppedItems
