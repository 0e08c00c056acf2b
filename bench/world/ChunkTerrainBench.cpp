#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "exports/FoundationExports.h"
#include "exports/WorldExports.h"
#include "tests/support/LibrarySettings.h"
#include "world/ChunkManager.h"
#include "world/WorldPools.h"

// The cost of terrain access on the chunk record: block reads by chunk id on resident
// chunks (blocks per second) against the same reads from plain arrays, the first read
// after the terrain went back to compressed only (chunks per second, each a full
// decompression), and recompressing a resident terrain (chunks per second).

namespace {

// Stone with scattered ore below a rolling surface of dirt and grass, air above.
void fillGeneratedColumn(uint8_t* terrain, uint32_t seed) {
    uint32_t random = 2463534242u ^ seed;
    for (uint32_t idx = 0; idx < CHUNK_BLOCK_COUNT; ++idx) {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        const uint32_t x = blockIdxX(idx), y = blockIdxY(idx), z = blockIdxZ(idx);
        const uint32_t surface = 120 + (x * 3 + z * 5) % 11 + (x * z) % 7;
        terrain[idx] = y + 4 < surface ? (random % 97 == 0 ? 5 : 1) : y < surface ? 2 : y == surface ? 3 : 0;
    }
}

// A running plugin with a square of side x side chunks of generated-looking terrain,
// registered with rendering and simulation, compressed only.
class ChunkFixture {
public:
    explicit ChunkFixture(int32_t side = 1) {
        initializeLinkedLibrary({.workerThreads = 1});
        for (int32_t z = 0; z < side; ++z) {
            for (int32_t x = 0; x < side; ++x) {
                chunk_t* chunk = chunk_t::create(chunkIdOf(x - 3, z + 5), false, nullptr);
                worldPools->chunkGenerationData.release(chunk->generationData);
                chunk->generationData = nullptr;
                TerrainArrayBuffer* buffer = chunkManager->pool_terrainArrays->acquire();
                fillGeneratedColumn(buffer->terrainArray, static_cast<uint32_t>(x * 131 + z));
                chunk->terrainArrayDecompressed = buffer;
                chunks_compressData(chunk);
                chunkManager->pool_terrainArrays->release(buffer);
                chunk->terrainArrayDecompressed = nullptr;
                chunkManager->map_renderChunks[chunk->id] = chunk;
                chunkManager->map_chunks[chunk->id] = chunk;
                chunks.push_back(chunk);
            }
        }
        chunk = chunks.front();
    }
    ~ChunkFixture() { cleanupNativePlugin(); }

    std::vector<chunk_t*> chunks;
    chunk_t* chunk = nullptr;
};

// Reads walk the whole terrain with a large odd stride.
constexpr uint32_t READ_STRIDE = 40503u;

// Reads on one resident chunk while a square of chunks is loaded (arg: its side, 1 to 19
// = 361 chunks, all resident): the cost must not grow with the chunks loaded.
void BM_ChunkBlockReadResident(benchmark::State& state) {
    const auto side = static_cast<int32_t>(state.range(0));
    ChunkFixture fixture(side);
    for (chunk_t* chunk : fixture.chunks) {
        chunks_getTerrainArray(chunk);
    }
    const uint64_t id = fixture.chunks[fixture.chunks.size() / 2]->id;
    uint32_t blockIdx = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chunks_getTerrainData(id, blockIdx));
        blockIdx = (blockIdx + READ_STRIDE) & (CHUNK_BLOCK_COUNT - 1);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("blocks");
}
BENCHMARK(BM_ChunkBlockReadResident)->ArgName("side")->Arg(1)->Arg(3)->Arg(7)->Arg(19);

// The same reads from the same resident terrain through its pointer: the bound for the
// block read above.
void BM_ArrayBlockRead(benchmark::State& state) {
    ChunkFixture fixture;
    const uint8_t* terrain = chunks_getTerrainArray(fixture.chunk);
    uint32_t blockIdx = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(terrain[blockIdx]);
        blockIdx = (blockIdx + READ_STRIDE) & (CHUNK_BLOCK_COUNT - 1);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("blocks");
}
BENCHMARK(BM_ArrayBlockRead);

// Reads that move to another chunk every time, over a square of resident chunks (arg:
// its side), in a window of 512 blocks per chunk so that the blocks themselves stay in
// the cache: what grows here is the way to the chunk.
constexpr uint32_t SPREAD_WINDOW = 512;

void BM_ChunkBlockReadSpread(benchmark::State& state) {
    ChunkFixture fixture(static_cast<int32_t>(state.range(0)));
    std::vector<uint64_t> ids;
    for (chunk_t* chunk : fixture.chunks) {
        chunks_getTerrainArray(chunk);
        ids.push_back(chunk->id);
    }
    size_t next = 0;
    uint32_t blockIdx = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chunks_getTerrainData(ids[next], blockIdx));
        next = next + 1 == ids.size() ? 0 : next + 1;
        blockIdx = (blockIdx + READ_STRIDE) & (SPREAD_WINDOW - 1);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("blocks");
}
BENCHMARK(BM_ChunkBlockReadSpread)->ArgName("side")->Arg(1)->Arg(3)->Arg(7)->Arg(19);

void BM_ArrayBlockReadSpread(benchmark::State& state) {
    ChunkFixture fixture(static_cast<int32_t>(state.range(0)));
    std::vector<const uint8_t*> terrains;
    for (chunk_t* chunk : fixture.chunks) {
        terrains.push_back(chunks_getTerrainArray(chunk));
    }
    size_t next = 0;
    uint32_t blockIdx = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(terrains[next][blockIdx]);
        next = next + 1 == terrains.size() ? 0 : next + 1;
        blockIdx = (blockIdx + READ_STRIDE) & (SPREAD_WINDOW - 1);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("blocks");
}
BENCHMARK(BM_ArrayBlockReadSpread)->ArgName("side")->Arg(1)->Arg(3)->Arg(7)->Arg(19);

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

// A streaming window of 19 x 19 resident chunks compressed again, as the compression
// flush does; windows per second.
void BM_ChunkRecompressWindow(benchmark::State& state) {
    ChunkFixture fixture(19);
    for (chunk_t* chunk : fixture.chunks) {
        chunks_getTerrainArray(chunk);
    }
    for (auto _ : state) {
        for (chunk_t* chunk : fixture.chunks) {
            chunks_compressData(chunk);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("windows");
}
BENCHMARK(BM_ChunkRecompressWindow)->Unit(benchmark::kMillisecond);

}  // namespace
