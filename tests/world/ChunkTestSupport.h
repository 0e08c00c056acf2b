#pragma once
// A running plugin with chunks put straight into the chunk maps, as streaming and the
// savegame load will put them there, and the callbacks and events they produce.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "exports/FoundationExports.h"
#include "foundation/Callbacks.h"
#include "foundation/PollingManager.h"
#include "support/LibrarySettings.h"
#include "world/ChunkManager.h"
#include "world/WorldPools.h"

inline void initializePluginForChunks(uint64_t seed = 1337) {
    initializeLinkedLibrary({.seed = seed, .workerThreads = 1});
}

// Every flagChunkVisualsAsDirty call, in order.
inline std::vector<uint64_t>& flaggedChunks() {
    static std::vector<uint64_t> ids;
    return ids;
}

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

// Ground of stone (1) up to and including height 9.
inline uint8_t flatGround(uint32_t, uint32_t y, uint32_t) {
    return y <= 9 ? 1 : 0;
}

class ChunkWorld : public testing::Test {
protected:
    void SetUp() override {
        initializePluginForChunks();
        flaggedChunks().clear();
        managedCallbacks.flagChunkVisualsAsDirty = [](uint64_t chunkId, uint8_t fromBlockChange, uint8_t always) {
            EXPECT_EQ(fromBlockChange, 1);
            EXPECT_EQ(always, 1);
            flaggedChunks().push_back(chunkId);
        };
    }
    void TearDown() override {
        cleanupNativePlugin();
        managedCallbacks.flagChunkVisualsAsDirty = nullptr;
    }

    static std::vector<PollingEvent> takeEvents() {
        std::vector<PollingEvent> events;
        events.swap(*pollingEvents);
        return events;
    }
};
