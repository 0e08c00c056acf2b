#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/LockstepFloor.h"
#include "bench/SampleContentGame.h"
#include "buildings/BuildingManager.h"
#include "exports/LockstepExports.h"
#include "foundation/PluginManager.h"
#include "tests/support/TestChunks.h"

// The project's yardstick: whole ticks (both tick calls) over the benchmark factory of 10 x 1
// x 10 cells of the sample content (5,100 buildings: a burner, two containers, four
// assemblers, ten loaders and 34 belts a cell), 600 ticks after its last cell, every cell at
// work. Units: time per building and tick ("per_building") and that over the bare tick's
// per building ("floor_ratio", the floor measured in this process first: 100,000 awake
// stand-ins hashing one in sixteen).
namespace {

constexpr int32_t CELLS_X = 10;
constexpr int32_t CELLS_Y = 1;
constexpr int32_t CELLS_Z = 10;
constexpr uint64_t SETTLING_TICKS = 600;

void BM_BenchmarkFactory(benchmark::State& state) {
    const double floorNs = measureLockstepFloorNsPerBuilding();
    SampleContentGame game(floorHashingSettings());
    // The lattice's chunks, empty: the cells stand in the air anyway.
    for (int32_t x = 0; x <= (30 * CELLS_X + 64) >> 5; ++x) {
        for (int32_t z = 0; z <= (15 * CELLS_Z + 64) >> 5; ++z) {
            insertTestChunk(x, z);
        }
    }
    _dbg_createBenchmarkFactory(0, CELLS_X, CELLS_Y, CELLS_Z);
    uint64_t tick = 0;
    uint64_t hash = 0;
    const auto runTick = [&] {
        uint64_t ignored = 0;
        lockstepTickUpdate_eventLevelActions(tick, &ignored);
        lockstep_tickUpdate(tick++, &hash);
    };
    while (pluginManager.benchmarkFactoryRequest.step != 4) {
        runTick();
    }
    for (uint64_t i = 0; i < SETTLING_TICKS; ++i) {
        runTick();
    }
    const auto buildings = static_cast<double>(buildingManager->map_buildableEntities.size());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        runTick();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(hash);
    state.counters["per_building"] = benchmark::Counter(
        buildings, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["floor_ratio"] =
        elapsed.count() / static_cast<double>(state.iterations()) / buildings / floorNs;
    state.counters["buildings"] = buildings;
}
// One run of a minute of game time: building the factory takes longer than measuring it, and
// a shorter run spreads widely on a loaded machine.
BENCHMARK(BM_BenchmarkFactory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3600);

}  // namespace
