#include <benchmark/benchmark.h>

#include <cstdint>

#include "foundation/platform/SpinLock.h"

// Lock and unlock pairs per second over all threads: one thread alone (the common case:
// the pools' and id generators' locks are rarely contended), and threads sharing one lock
// around a short critical section.
namespace {

SpinLock sharedLock;
int64_t sharedCounter = 0;

void BM_SpinLockPair(benchmark::State& state) {
    for (auto _ : state) {
        sharedLock.lock();
        ++sharedCounter;
        sharedLock.unlock();
    }
    benchmark::DoNotOptimize(sharedCounter);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SpinLockPair)->ThreadRange(1, 4)->UseRealTime();

}  // namespace
