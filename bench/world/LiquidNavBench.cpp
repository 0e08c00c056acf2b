#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "world/LiquidSystem.h"
#include "world/NavGrid.h"

namespace {

struct CountingObserver : LiquidObserver {
    void OnLiquidChanged(LiquidSystem*) override { ++calls; }
    int64_t calls = 0;
};

// Chunk-sized regions reported per second among pipe intakes (1 x 1 x 1 boxes) spread one
// per 32 x 32 columns over the area; the cost should follow the intakes near the regions,
// not their number.
void BM_LiquidNotifyRegions(benchmark::State& state) {
    const auto intakes = static_cast<int32_t>(state.range(0));
    LiquidSystem system;
    CountingObserver observer;
    std::mt19937 random(11);
    const int32_t side = 32 * static_cast<int32_t>(std::sqrt(static_cast<double>(intakes)));
    std::uniform_int_distribution<int32_t> position(-side / 2, side / 2);
    for (int32_t i = 0; i < intakes; ++i) {
        system.registerObserver(&observer, position(random), 40, position(random), 1, 1, 1);
    }
    std::vector<LiquidActiveRegion> regions;
    for (int32_t i = 0; i < 64; ++i) {
        regions.push_back({position(random), 0, position(random), 32, 256, 32});
    }
    for (auto _ : state) {
        system.postProcessActiveRegions(regions.data(), static_cast<int32_t>(regions.size()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(regions.size()));
}
BENCHMARK(BM_LiquidNotifyRegions)->Arg(100)->Arg(10000);

// Cells searched per second: a drone miner's area of 33 x 17 x 33 cells with the only
// target in the far corner, so that the whole array is walked.
void BM_NavGridSearch(benchmark::State& state) {
    navGrid_initialize();
    const Int3 dims{33, 17, 33};
    std::vector<uint8_t> cells(static_cast<size_t>(dims.x * dims.y * dims.z), 0);
    cells.back() = NAV_CELL_TARGET;
    int32_t pathLength = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(navGrid_dijkstra(cells.data(), dims, {0, 0, 0}, &pathLength));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells.size()));
    navGrid_cleanup();
}
BENCHMARK(BM_NavGridSearch);

}  // namespace
