#pragma once
#include "items/DroppedItem.h"

// The chunks as the item events see them: dropped items are filed with the loaded chunk
// they lie in and shown to the host (polling events of kind 7) while it is visible.
class DroppedItemChunks final : public DroppedItemWorld {
public:
    bool findLoadedChunk(fpm x, fpm z, uint64_t& chunkId) const override;
    void place(std::unique_ptr<DroppedItem> item) override;
    DroppedItem* find(uint64_t chunkId, uint64_t itemId) const override;
    void countChanged(const DroppedItem& item) override;
    void remove(DroppedItem* item) override;
};

// The one instance, handed to the item events by the life cycle.
extern DroppedItemChunks droppedItemChunks;

// The block a fixed-point coordinate lies in (rounded down, so that -0.5 lies in block -1),
// or false when that block is outside the world's 32-bit block coordinates.
bool blockOfPosition(fpm position, int32_t& block);
