#pragma once
// Chunks put straight into the chunk maps of a running library, as streaming and the
// savegame load will put them there: for the tests and the benchmarks.
#include <cstdint>
#include <cstring>
#include <functional>

#include "world/ChunkManager.h"
#include "world/WorldPools.h"

using ChunkTerrain = std::function<uint8_t(uint32_t x, uint32_t y, uint32_t z)>;

// A chunk as generation leaves it: terrain compressed, nothing resident, generation data
// consumed; registered with rendering and, unless renderOnly, with simulation.
inline chunk_t* insertTestChunk(int32_t chunkX, int32_t chunkZ, const ChunkTerrain& terrain = {},
                                bool renderOnly = false) {
    chunk_t* chunk = chunk_t::create(chunkIdOf(chunkX, chunkZ), false, nullptr);
    worldPools->chunkGenerationData.release(chunk->generationData);
    chunk->generationData = nullptr;
    TerrainArrayBuffer* buffer = chunkManager->pool_terrainArrays->acquire();
    std::memset(buffer->terrainArray, 0, sizeof(buffer->terrainArray));
    if (terrain) {
        for (uint32_t y = 0; y < 256; ++y) {
            for (uint32_t z = 0; z < 32; ++z) {
                for (uint32_t x = 0; x < 32; ++x) {
                    buffer->terrainArray[x + z * 32 + y * 1024] = terrain(x, y, z);
                }
            }
        }
    }
    chunk->terrainArrayDecompressed = buffer;
    chunks_compressData(chunk);
    chunkManager->pool_terrainArrays->release(buffer);
    chunk->terrainArrayDecompressed = nullptr;
    chunkManager->map_renderChunks[chunk->id] = chunk;
    if (!renderOnly) {
        chunkManager->map_chunks[chunk->id] = chunk;
    }
    return chunk;
}
