#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "exports/FoundationExports.h"
#include "exports/WorldExports.h"
#include "foundation/PoolManager.h"
#include "tests/support/LibrarySettings.h"
#include "world/ChunkManager.h"

// The cost of terrain access on the chunk record: block reads on a resident chunk (blocks
// per second), the first read after the terrain went back to compressed only (chunks per
// second, each a full decompression), and recompressing a resident terrain (chunks per
// second).

namespace {

// A running plugin with one chunk of terrain shaped like a generated column: stone with
// scattered ore below a rolling surface of dirt and grass, air above.
class ChunkFixture {
public:
    ChunkFixture() {
        initializeLinkedLibrary({.workerThreads = 1});
        chunk = chunk_t::create(chunkIdOf(-3, 5), false, nullptr);
        poolManager->chunkGenerationData.release(chunk->generationData);
        chunk->generationData = nullptr;
        TerrainArrayBuffer* buffer = chunkManager->pool_terrainArrays->acquire();
        uint32_t random = 2463534242u;
        for (uint32_t idx = 0; idx < CHUNK_BLOCK_COUNT; ++idx) {
            random ^= random << 13;
            random ^= random >> 17;
            random ^= random << 5;
            const uint32_t x = blockIdxX(idx), y = blockIdxY(idx), z = blockIdxZ(idx);
            const uint32_t surface = 120 + (x * 3 + z * 5) % 11 + (x * z) % 7;
            buffer->terrainArray[idx] = y + 4 < surface ? (random % 97 == 0 ? 5 : 1)
                                        : y < surface   ? 2
                                        : y == surface  ? 3
                                                        : 0;
        }
        chunk->terrainArrayDecompressed = buffer;
        chunks_compressData(chunk);
        chunkManager->pool_terrainArrays->release(buffer);
        chunk->terrainArrayDecompressed = nullptr;
        chunkManager->map_renderChunks[chunk->id] = chunk;
        chunkManager->map_chunks[chunk->id] = chunk;
    }
    ~ChunkFixture() { cleanupNativePlugin(); }

    chunk_t* chunk = nullptr;
};

void BM_ChunkBlockReadResident(benchmark::State& state) {
    ChunkFixture fixture;
    chunks_getTerrainArray(fixture.chunk);
    uint32_t blockIdx = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chunks_getTerrainData(fixture.chunk->id, blockIdx));
        blockIdx = (blockIdx + 40503u) & (CHUNK_BLOCK_COUNT - 1);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("blocks");
}
BENCHMARK(BM_ChunkBlockReadResident);

void BM_ChunkFirstReadDecompresses(benchmark::State& state) {
    ChunkFixture fixture;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chunks_getTerrainData(fixture.chunk->id, 1000));
        state.PauseTiming();
        // Back to compressed only (compressing again is not part of the measurement).
        chunkManager->pool_terrainArrays->release(fixture.chunk->terrainArrayDecompressed);
        fixture.chunk->terrainArrayDecompressed = nullptr;
        chunkManager->list_decompressedChunks.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("chunks");
}
BENCHMARK(BM_ChunkFirstReadDecompresses);

void BM_ChunkRecompress(benchmark::State& state) {
    ChunkFixture fixture;
    chunks_getTerrainArray(fixture.chunk);
    for (auto _ : state) {
        chunks_compressData(fixture.chunk);
        benchmark::DoNotOptimize(fixture.chunk->terrainArrayCompressedDataSize);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * CHUNK_BLOCK_COUNT);
    state.SetLabel("chunks");
}
BENCHMARK(BM_ChunkRecompress);

}  // namespace
