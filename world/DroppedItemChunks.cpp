/*
 * Keeps dropped items in their chunks' item maps and reports changes to the host as polling
 * events. Each operation looks the chunk up again by id and copes with a null chunkManager or a
 * chunk that is not loaded. findLoadedChunk turns a position into the chunk id, place files the
 * item under that id, and find, countChanged and remove work from it afterwards. Events go out
 * only while the chunk is visible.
 */
#include "world/DroppedItemChunks.h"

#include <limits>

#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

DroppedItemChunks droppedItemChunks;

namespace {

// The state byte of a dropped-item polling event.
namespace DroppedItemState {
constexpr uint8_t REMOVED = 0;
constexpr uint8_t DROPPED = 1;
constexpr uint8_t COUNT_CHANGED = 2;
}  // namespace DroppedItemState

chunk_t* visibleChunk(uint64_t chunkId) {
    chunk_t* chunk = chunkManager == nullptr ? nullptr : chunkManager->findChunk(chunkId);
    return chunk != nullptr && chunk->isVisible == 1 ? chunk : nullptr;
}

}  // namespace

bool blockOfPosition(fpm position, int32_t& block) {
    // Integer division truncates toward zero, so a negative remainder means the quotient came out
    // one too high. For -0.5 the quotient is 0 with a negative remainder, giving block -1; exactly
    // -1.0 leaves no remainder and stays at -1.
    fpm quotient = position / QZ_FPM_BASE;
    if (position % QZ_FPM_BASE < 0) {
        --quotient;
    }
    // Tested while still in the wide type, because the cast below could not show the loss. On
    // false, block keeps its old value.
    if (quotient < std::numeric_limits<int32_t>::min() || quotient > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    block = static_cast<int32_t>(quotient);
    return true;
}

bool DroppedItemChunks::findLoadedChunk(fpm x, fpm z, uint64_t& chunkId) const {
    // Filed with the chunk the position lies in. Truncating toward zero would file an item
    // half a block west of the origin with the chunk east of it; nothing relies on that:
    // every peer files alike, the savegame keeps each item's chunk, and the host takes the
    // chunk id from the polling event.
    int32_t blockX = 0;
    int32_t blockZ = 0;
    // Only x and z choose a chunk. A position out of range is logged, a chunk that is not loaded
    // is not, and chunkId is written only on success.
    if (!blockOfPosition(x, blockX) || !blockOfPosition(z, blockZ)) {
        logError("DroppedItemChunks: position ({}, {}) lies outside the world", x, z);
        return false;
    }
    const chunk_t* chunk = chunkManager == nullptr ? nullptr : chunks_getChunkByWorldCoords(blockX, blockZ);
    if (chunk == nullptr) {
        return false;
    }
    chunkId = chunk->id;
    return true;
}

void DroppedItemChunks::place(std::unique_ptr<DroppedItem> item) {
    chunk_t* chunk = chunkManager == nullptr ? nullptr : chunkManager->findChunk(item->chunkId);
    if (chunk == nullptr) {
        logError("DroppedItemChunks::place: chunk {} is not loaded, item {} dropped", item->chunkId, item->id);
        return;
    }
    // Ownership leaves the unique_ptr only once the chunk is known; the early return above still
    // frees the item. From here on it is a raw pointer that remove() deletes.
    DroppedItem* placed = item.release();
    chunk->registerDroppedItem(placed);
    if (chunk->isVisible == 1) {
        PollingManager::pushDroppedItemEvent(placed->id, placed->chunkId, placed->itemTemplateId, placed->x_fpm,
                                             placed->y_fpm, placed->z_fpm, static_cast<int32_t>(placed->itemCount),
                                             DroppedItemState::DROPPED);
    }
}

DroppedItem* DroppedItemChunks::find(uint64_t chunkId, uint64_t itemId) const {
    const chunk_t* chunk = chunkManager == nullptr ? nullptr : chunkManager->findChunk(chunkId);
    if (chunk == nullptr) {
        return nullptr;
    }
    const auto found = chunk->map_droppedItems.find(itemId);
    return found == chunk->map_droppedItems.end() ? nullptr : found->second;
}

void DroppedItemChunks::countChanged(const DroppedItem& item) {
    if (visibleChunk(item.chunkId) != nullptr) {
        PollingManager::pushDroppedItemEvent(item.id, item.chunkId, item.itemTemplateId, 0, 0, 0,
                                             static_cast<int32_t>(item.itemCount), DroppedItemState::COUNT_CHANGED);
    }
}

void DroppedItemChunks::remove(DroppedItem* item) {
    chunk_t* chunk = chunkManager == nullptr ? nullptr : chunkManager->findChunk(item->chunkId);
    if (chunk != nullptr) {
        if (chunk->isVisible == 1) {
            PollingManager::pushDroppedItemEvent(item->id, item->chunkId, 0, 0, 0, 0, 0, DroppedItemState::REMOVED);
        }
        // Taken out of the chunk before the delete, so that find() cannot return a freed item.
        chunk->deRegisterDroppedItem(item->id);
    }
    // Deleted even when its chunk is gone. The caller's pointer is dead afterwards.
    delete item;
}
