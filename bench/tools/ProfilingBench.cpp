#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/LockstepFloor.h"
#include "bench/SampleContentGame.h"
#include "exports/ToolExports.h"
#include "foundation/PluginManager.h"
#include "tests/support/TestChunks.h"
#include "world/ChunkProfilingSystem.h"
#include "world/generation/BiomeMap.h"
#include "world/generation/TerrainColumn.h"
#include "world/generation/TerrainHeights.h"

// The profiling tools' own costs. BM_BuildableObjectProfilingUpdate: one update of the bare
// tick's 100,000 do-nothing buildings (their tick, and their hash one in sixteen); units:
// time per building ("per_building") and that over the lockstep tick's floor of 100,000
// awake stand-ins hashing one in sixteen, measured in this process first ("floor_ratio").
// BM_TerrainRunLengthRoundTrip: encoding a generated chunk of the sample world into runs and
// decoding it back, bytes of terrain per second (bytes_per_second).
namespace {

constexpr int32_t PROFILED_BUILDINGS = 100000;

void BM_BuildableObjectProfilingUpdate(benchmark::State& state) {
    const double floorNs = measureLockstepFloorNsPerBuilding();
    SampleContentGame game(floorHashingSettings());
    // The entities' anchor chunk.
    insertTestChunk(0, 0);
    BuildableObjectProfilingSystem_init(PROFILED_BUILDINGS);
    // One in sixteen hashes, as in the floor's ticks.
    lockstep_updateTickHashSelection(1);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        BuildableObjectProfilingSystem_update();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["per_building"] = benchmark::Counter(
        PROFILED_BUILDINGS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["floor_ratio"] =
        elapsed.count() / static_cast<double>(state.iterations()) / PROFILED_BUILDINGS / floorNs;
}
// One run: the floor and the 100,000 entities are made once.
BENCHMARK(BM_BuildableObjectProfilingUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

// Chunk (0, 0) of the sample world as generation fills it: stone, layers, surface and air.
std::vector<uint8_t> generatedTerrain() {
    std::vector<int32_t> layerHeights(static_cast<size_t>(MAX_WORLD_LAYERS) * CHUNK_COLUMN_COUNT);
    std::vector<uint8_t> terrain(CHUNK_BLOCK_COUNT);
    std::vector<uint8_t> liquidTypes(CHUNK_BLOCK_COUNT);
    std::vector<uint8_t> liquidLevels(CHUNK_BLOCK_COUNT);
    std::vector<int32_t> surfaceHeight(CHUNK_COLUMN_COUNT);
    std::vector<int32_t> surfaceBlockType(CHUNK_COLUMN_COUNT);
    std::vector<uint8_t> mapTopBlockType(CHUNK_COLUMN_COUNT);
    computeLayerHeights(layerHeights.data(), 0, 0);
    for (int32_t localZ = 0; localZ < CHUNKSIZE_XZ; ++localZ) {
        for (int32_t localX = 0; localX < CHUNKSIZE_XZ; ++localX) {
            fillTerrainColumn({0, 0, localX, localZ, getBiomeIndex(0, 0, localX, localZ), layerHeights.data(), nullptr, 1},
                              {terrain.data(), liquidTypes.data(), liquidLevels.data(), surfaceHeight.data(),
                               surfaceBlockType.data(), mapTopBlockType.data()});
        }
    }
    return terrain;
}

void BM_TerrainRunLengthRoundTrip(benchmark::State& state) {
    std::vector<uint8_t> terrain;
    {
        SampleContentGame world(firstVersionSettings(1));
        terrain = generatedTerrain();
    }
    std::vector<TerrainRun> runs(TERRAIN_RUNS_MAX);
    std::vector<uint8_t> decoded(CHUNK_BLOCK_COUNT);
    uint32_t count = 0;
    for (auto _ : state) {
        count = encodeTerrainRuns(terrain.data(), runs.data());
        decodeTerrainRuns(runs.data(), count, decoded.data());
        benchmark::DoNotOptimize(decoded.data());
    }
    if (decoded != terrain) {
        state.SkipWithError("the runs did not give the terrain back");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * CHUNK_BLOCK_COUNT);
    state.counters["runs"] = count;
}
BENCHMARK(BM_TerrainRunLengthRoundTrip);

}  // namespace
