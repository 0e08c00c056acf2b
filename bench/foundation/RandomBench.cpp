#include <benchmark/benchmark.h>

#include <cstdint>

#include "exports/FoundationExports.h"
#include "foundation/DeterministicRandom.h"

// Draws per second over all threads, each thread drawing from its own generator: through
// DeterministicRandomWrapper_next as the host calls it (1, 2, 4 and 8 threads), and
// straight from a generator object. The handle check of every draw must not make the
// threads wait on each other.
namespace {

void BM_RandomExportNext(benchmark::State& state) {
    void* handle = DeterministicRandomWrapper_createRandomNumberGenerator(5489 + state.thread_index());
    for (auto _ : state) {
        benchmark::DoNotOptimize(DeterministicRandomWrapper_next(handle));
    }
    DeterministicRandomWrapper_destroyRandomNumberGenerator(handle);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RandomExportNext)->ThreadRange(1, 8)->UseRealTime();

void BM_RandomDirectNext(benchmark::State& state) {
    DeterministicRandomWrapper random(5489 + state.thread_index());
    for (auto _ : state) {
        benchmark::DoNotOptimize(random.next());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RandomDirectNext)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
