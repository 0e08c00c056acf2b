#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/SampleContentGame.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "host/SampleContent.h"
#include "tests/support/LibrarySettings.h"
#include "world/ChunkManager.h"
#include "world/generation/BiomeMap.h"
#include "world/generation/TerrainColumn.h"
#include "world/generation/TerrainHeights.h"

// Terrain of the host's sample world in columns per second (items_per_second): the
// surface height with the biome of a column (what generation and the height exports ask
// per column), and the whole fill of a chunk's columns with the world layer heights, the
// biome map and the blocks, as a generation job does it. Columns walk chunks in a ring
// around the origin, so that sea, land and the origin's blend all take part.

namespace {

constexpr int32_t RING = 6;

// The chunk after (chunkX, chunkZ) in the square of chunks -RING to RING - 1.
void nextChunk(int32_t& chunkX, int32_t& chunkZ) {
    if (++chunkX == RING) {
        chunkX = -RING;
        chunkZ = chunkZ + 1 == RING ? -RING : chunkZ + 1;
    }
}

void BM_SurfaceHeightAndBiome(benchmark::State& state) {
    SampleContentGame world({.seed = 20240611, .workerThreads = 1});
    int32_t chunkX = -RING;
    int32_t chunkZ = -RING;
    int32_t column = 0;
    for (auto _ : state) {
        ColumnNoise noise(chunkX, chunkZ, column & 31, column >> 5);
        const int32_t height = getSurfaceHeight(noise);
        benchmark::DoNotOptimize(getBiomeIndex(noise, height));
        if (++column == static_cast<int32_t>(CHUNK_COLUMN_COUNT)) {
            column = 0;
            nextChunk(chunkX, chunkZ);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("columns");
}
BENCHMARK(BM_SurfaceHeightAndBiome);

void BM_ColumnFillWithLayers(benchmark::State& state) {
    SampleContentGame world({.seed = 20240611, .workerThreads = 1});
    std::vector<int32_t> layerHeights(static_cast<size_t>(MAX_WORLD_LAYERS) * CHUNK_COLUMN_COUNT);
    std::vector<uint8_t> terrain(CHUNK_BLOCK_COUNT);
    std::vector<uint8_t> liquidTypes(CHUNK_BLOCK_COUNT);
    std::vector<uint8_t> liquidLevels(CHUNK_BLOCK_COUNT);
    std::vector<int32_t> surfaceHeight(CHUNK_COLUMN_COUNT);
    std::vector<int32_t> surfaceBlockType(CHUNK_COLUMN_COUNT);
    std::vector<uint8_t> mapTopBlockType(CHUNK_COLUMN_COUNT);
    std::vector<TerrainColumnPlan> plans;
    plans.reserve(CHUNK_COLUMN_COUNT);
    int32_t chunkX = -RING;
    int32_t chunkZ = -RING;
    for (auto _ : state) {
        // A generation starts each chunk's top records at 0, plans every column and fills
        // them level by level, as here.
        std::fill(surfaceHeight.begin(), surfaceHeight.end(), 0);
        computeLayerHeights(layerHeights.data(), chunkX, chunkZ);
        plans.clear();
        for (int32_t localZ = 0; localZ < CHUNKSIZE_XZ; ++localZ) {
            for (int32_t localX = 0; localX < CHUNKSIZE_XZ; ++localX) {
                const int32_t biome = getBiomeIndex(chunkX, chunkZ, localX, localZ);
                const TerrainColumnSource source{
                    chunkX, chunkZ, localX, localZ, biome, layerHeights.data(), nullptr, 1};
                ColumnNoise noise(chunkX, chunkZ, localX, localZ);
                plans.push_back(planTerrainColumn(source, noise, getSurfaceHeight(noise)));
            }
        }
        fillTerrainColumns(plans, {terrain.data(), liquidTypes.data(), liquidLevels.data(), surfaceHeight.data(),
                                   surfaceBlockType.data(), mapTopBlockType.data()});
        benchmark::DoNotOptimize(terrain.data());
        nextChunk(chunkX, chunkZ);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * CHUNK_COLUMN_COUNT);
    state.SetLabel("columns");
}
BENCHMARK(BM_ColumnFillWithLayers);

}  // namespace
