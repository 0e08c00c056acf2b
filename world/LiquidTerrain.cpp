// The terrain reads of the host's liquid simulation. It asks LiquidSystem_doesTerrainChunkExist
// first, so a missing chunk is logged and answered empty.
#include <cstring>

#include "foundation/Log.h"
#include "world/ChunkManager.h"
#include "world/LiquidSystem.h"

namespace {

// What the host's buffer must hold for the chunk's terrain as it is now: 0 stands for the
// resident array.
int32_t currentTerrainSize(const chunk_t& chunk) {
    return chunk.terrainArrayDecompressed != nullptr ? 0 : static_cast<int32_t>(chunk.terrainArrayCompressedDataSize);
}

}  // namespace

uint8_t* LiquidSystem::terrainArrayForChunk(uint64_t chunkId) {
    chunk_t* chunk = chunkManager->findRenderChunkOrLog(chunkId);
    if (chunk == nullptr) {
        return nullptr;
    }
    // The host keeps the pointer: stamped with the time of now, not of the last tick, so
    // that the per-frame release does not free it under the host.
    chunks_refreshTerrainClock();
    return chunks_getTerrainArray(chunk);
}

bool LiquidSystem::terrainChunkExists(uint64_t chunkId) {
    return chunkManager->findChunk(chunkId) != nullptr;
}

int32_t LiquidSystem::chunkCompressedSize(uint64_t chunkId) {
    chunk_t* chunk = chunkManager->findRenderChunkOrLog(chunkId);
    if (chunk == nullptr) {
        return 0;
    }
    const int32_t size = currentTerrainSize(*chunk);
    chunk->liquidAnnouncedTerrainSize.store(size);
    return size;
}

// The host sizes its buffer from chunkCompressedSize, so writing anything else (the chunk
// was made resident or compressed again in between) would overrun or short it.
int32_t LiquidSystem::fillTerrainArray(uint64_t chunkId, uint8_t* destination) {
    chunk_t* chunk = chunkManager->findRenderChunkOrLog(chunkId);
    if (chunk == nullptr) {
        return -1;
    }
    const int32_t announced = chunk->liquidAnnouncedTerrainSize.load();
    const int32_t size = currentTerrainSize(*chunk);
    if (announced == -1) {
        logError("LiquidSystem_fillTerrainArray: the size of chunk {} was not asked first; nothing written", chunkId);
        return -1;
    }
    if (announced != size) {
        logError("LiquidSystem_fillTerrainArray: chunk {} changed since its size was asked ({} announced, {} now); "
                 "nothing written",
                 chunkId, announced, size);
        return -1;
    }
    if (size == 0) {
        std::memcpy(destination, chunk->terrainArrayDecompressed->terrainArray, CHUNK_BLOCK_COUNT);
        return 0;
    }
    std::memcpy(destination, chunk->terrainArrayCompressed, static_cast<size_t>(size));
    return size;
}
