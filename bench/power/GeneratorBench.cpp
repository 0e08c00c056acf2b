#include <benchmark/benchmark.h>

#include <cstdint>

#include "tests/support/ProducerBenchWorld.h"
#include "bench/simulation/WholeTickBench.h"
#include "power/BurnerGeneratorEntity.h"
#include "power/PoleGrid.h"
#include "power/PoleGridManager.h"
#include "production/ProducerEntity.h"
#include "simulation/LockstepTick.h"

// Burner generators feeding pole grids. BM_BurnerGeneratorGrids: whole lockstep ticks over
// pole grids of ten burner generators and a hundred producers drawing from them
// (ProducerBenchWorld.h): the generators' producer and post-process steps, the producers'
// ticks and draws and the grids' settlement. Unit: time per building, generators and
// producers alike, and tick ("per_building", and "floor_ratio").
namespace {

constexpr int64_t GENERATORS_PER_GRID = 10;
constexpr int64_t CONSUMERS_PER_GRID = 100;

void BM_BurnerGeneratorGrids(benchmark::State& state) {
    const int64_t grids = state.range(0) / (GENERATORS_PER_GRID + CONSUMERS_PER_GRID);
    ProducerBenchWorld world(grids * CONSUMERS_PER_GRID, 0, ProducerPower::POLE_GRID, CONSUMERS_PER_GRID,
                             GENERATORS_PER_GRID);
    uint64_t tick = 0;
    for (int32_t i = 0; i < 4; ++i) {
        lockstepTickUpdate(++tick);
    }
    runWholeTicks(state, grids * (GENERATORS_PER_GRID + CONSUMERS_PER_GRID), sizeof(ProducerEntity), tick);
    state.counters["satisfaction"] = static_cast<double>(
        PoleGridManager::of(world.producers.front()->getPGM())->getPowerSatisfactionFPM());
}

}  // namespace

BENCHMARK(BM_BurnerGeneratorGrids)->Apply(wholeTickSizes)->Unit(benchmark::kMicrosecond);
