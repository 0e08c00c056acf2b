#include <benchmark/benchmark.h>

#include "tests/support/ProducerBenchWorld.h"
#include "bench/simulation/WholeTickBench.h"
#include "production/ProducerEntity.h"
#include "simulation/LockstepTick.h"

// Whole lockstep ticks over producers burning solid fuel (ProducerBenchWorld.h). Unit:
// time per awake producer and tick ("per_building", the whole tick, fuel step included,
// divided by the awake producers, and "floor_ratio"). Arguments: awake producers, asleep
// producers; the asleep ones should cost nothing per tick, so {0, 0} and {0, 100000} lie
// within each other's spread.
namespace {

void BM_ProducersTick(benchmark::State& state) {
    const int64_t awake = state.range(0);
    ProducerBenchWorld world(awake, state.range(1), ProducerPower::SOLID_FUEL);
    uint64_t tick = 0;
    // Every producer has started its first craft and burnt its fuel.
    for (int32_t i = 0; i < 4; ++i) {
        lockstepTickUpdate(++tick);
    }
    runWholeTicks(state, awake, sizeof(ProducerEntity), tick);
}

}  // namespace

BENCHMARK(BM_ProducersTick)
    ->ArgNames({"awake", "asleep"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({0, 0})
    ->Args({0, 100000})
    ->Unit(benchmark::kMicrosecond);
