#include <benchmark/benchmark.h>

#include "bench/LockstepFloor.h"

// One lockstep tick over awake stand-in buildings (their own tick does nothing, their
// state hash is the common one of every building), spread over four containers, one of
// them walked through its snapshot. Unit: time per awake building and tick
// ("per_building"). Arguments: awake buildings, whether every building hashes every tick
// (else one in sixteen), sleeping buildings that exist outside every container.
namespace {

void BM_LockstepTick(benchmark::State& state) {
    const int64_t awake = state.range(0);
    LockstepFloorWorld world(awake, state.range(1) == 1, state.range(2));
    uint64_t tick = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lockstepTickUpdate(tick++));
    }
    state.counters["per_building"] = benchmark::Counter(
        static_cast<double>(awake), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LockstepTick)
    ->ArgNames({"awake", "hashAll", "sleeping"})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 0, 100000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
