// The chunk manager's housekeeping: giving idle terrain back, and the per-tick refreshes
// of what the window's inner rings show.
#include <algorithm>
#include <atomic>
#include <ctime>
#include <vector>

#include "foundation/IdOrder.h"
#include "foundation/Log.h"
#include "foundation/Profiler.h"
#include "world/ChunkLightInterface.h"
#include "world/ChunkManager.h"
#include "world/TerrainModification.h"

namespace {

constexpr int64_t TERRAIN_IDLE_SECONDS = 10;
constexpr int32_t LIGHT_REFRESH_LAST_RING = 9;
constexpr int32_t LOADER_REFRESH_LAST_RING = 1;
constexpr int32_t PIPE_FLOW_REFRESH_LAST_RING = 2;

// Compresses the chunk at the list position and gives its buffer back; the list's last
// entry takes the place. Under decompressedChunksLock.
void releaseListedTerrain(ChunkManager& manager, uint32_t position) {
    PointerArray& list = manager.list_decompressedChunks;
    auto* chunk = static_cast<chunk_t*>(list.items[position]);
    quor_assert(chunk != nullptr);
    quor_assert(chunk->terrainArrayCompressed != nullptr);
    list.items[position] = list.items[list.count - 1];
    --list.count;
    chunks_compressData(chunk);
    manager.pool_terrainArrays->release(chunk->terrainArrayDecompressed);
    chunk->terrainArrayDecompressed = nullptr;
}

// Advances a cursor and answers the chunk to visit, or null. An empty ring ends the light
// cycle; the other refreshes spend a call on it.
chunk_t* advanceCursor(ChunkManager& manager, RingCursor& cursor, int32_t lastRing, bool emptyRingEndsCycle) {
    const auto& rings = manager.vec_chunksByDistance;
    ++cursor.position;
    if (cursor.ring >= static_cast<int32_t>(rings.size()) ||
        cursor.position >= static_cast<int32_t>(rings[cursor.ring].size())) {
        ++cursor.ring;
        cursor.position = 0;
    }
    if (cursor.ring > lastRing || (emptyRingEndsCycle && rings[cursor.ring].empty())) {
        cursor = RingCursor{};
    }
    const std::vector<chunk_t*>& ring = rings[cursor.ring];
    if (ring.empty() || cursor.position >= static_cast<int32_t>(ring.size())) {
        return nullptr;
    }
    return ring[cursor.position];
}

}  // namespace

void ChunkManager::releaseUnusedTerrainArrays() {
    chunks_refreshTerrainClock();
    const int64_t now = terrainClockSeconds.load(std::memory_order_relaxed);
    decompressedChunksLock->lock();
    if (list_decompressedChunks.count > 0) {
        if (decompressedChunkCheckIdx >= list_decompressedChunks.count) {
            decompressedChunkCheckIdx = 0;
        }
        auto* chunk = static_cast<chunk_t*>(list_decompressedChunks.items[decompressedChunkCheckIdx]);
        quor_assert(chunk != nullptr);
        quor_assert(chunk->terrainArrayCompressed != nullptr);
        // Workers reading the terrain stamp it at the same time.
        const int64_t lastUse =
            std::atomic_ref<int64_t>(chunk->terrainArrayDecompressed->lastUseTime).load(std::memory_order_relaxed);
        if (lastUse + TERRAIN_IDLE_SECONDS < now) {
            releaseListedTerrain(*this, decompressedChunkCheckIdx);
        }
        ++decompressedChunkCheckIdx;
    }
    decompressedChunksLock->unlock();
    expireTerrainRemovalPlaceholders(static_cast<int64_t>(std::time(nullptr)));
}

void ChunkManager::flushCompressionQueue() {
    decompressedChunksLock->lock();
    while (list_decompressedChunks.count > 0) {
        releaseListedTerrain(*this, 0);
    }
    decompressedChunkCheckIdx = 0;
    decompressedChunksLock->unlock();
}

void ChunkManager::refreshChunkLightInterfaceStates() {
    NATIVE_PROFILE_SCOPE("ChunkManager_refreshChunkLightInterfaceStates");
    if (chunk_t* chunk = advanceCursor(*this, lightRefreshCursor, LIGHT_REFRESH_LAST_RING, true)) {
        for (ChunkLightInterface* lights : valuesInIdOrder(chunk->umap_lightInterfaces)) {
            lights->updateLightState();
        }
    }
}

chunk_t* ChunkManager::nextLoaderPanelChunk() {
    return advanceCursor(*this, loaderPanelRefreshCursor, LOADER_REFRESH_LAST_RING, false);
}

chunk_t* ChunkManager::nextPipeFlowChunk() {
    return advanceCursor(*this, pipeFlowRefreshCursor, PIPE_FLOW_REFRESH_LAST_RING, false);
}

int32_t ChunkManager::countChunksWithRemovedVegetation() {
    removedVegetationCountAnswered = static_cast<uint32_t>(uset_chunksWithRemovedVegetation.size());
    return static_cast<int32_t>(removedVegetationCountAnswered);
}

// The host's array has no size of its own: it was sized from the count answered last.
void ChunkManager::takeChunksWithRemovedVegetation(uint64_t* ids) {
    std::vector<uint64_t> sorted(uset_chunksWithRemovedVegetation.begin(), uset_chunksWithRemovedVegetation.end());
    std::sort(sorted.begin(), sorted.end());
    const size_t written = std::min<size_t>(sorted.size(), removedVegetationCountAnswered);
    for (size_t i = 0; i < written; ++i) {
        ids[i] = sorted[i];
        uset_chunksWithRemovedVegetation.erase(sorted[i]);
    }
    removedVegetationCountAnswered = 0;
}

void ChunkManager::updateLiquidMap(chunk_t& chunk, const int32_t* records, int32_t count) {
    bool changed = false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t column = records[i * 3];
        const int32_t type = records[i * 3 + 1];
        const int32_t amount = records[i * 3 + 2];
        // The mesh job later writes that cell of its terrain copy: a column outside the
        // chunk would write outside it.
        if (column < 0 || column >= static_cast<int32_t>(CHUNK_COLUMN_COUNT)) {
            logError("chunkManager_updateLiquidMap: column index {} outside 0..1023", column);
            continue;
        }
        if (chunk.mapLiquidType[column] != type) {
            chunk.mapLiquidType[column] = static_cast<uint8_t>(type);
            changed = true;
        }
        if (chunk.mapLiquidAmount[column] != amount) {
            chunk.mapLiquidAmount[column] = static_cast<uint8_t>(amount);
            changed = true;
        }
    }
    if (changed) {
        ++chunk.mapTerrainVersion;
    }
}
