#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/ObjectPool.h"

namespace {

struct Node {
    uint64_t id = 0;
    Node* previous = nullptr;
    Node* next = nullptr;
    int64_t value = 0;
};

// One acquire and one release per item; arg 1 = locked pool, 0 = unlocked.
void BM_PoolAcquireRelease(benchmark::State& state) {
    ObjectPool<Node> pool(1024, state.range(0) != 0);
    pool.release(pool.acquire());
    for (auto _ : state) {
        Node* node = pool.acquire();
        benchmark::DoNotOptimize(node);
        pool.release(node);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PoolAcquireRelease)->Arg(1)->Arg(0);

// A burst of acquires then releases, as when a belt fills and empties; items = objects.
void BM_PoolAcquireReleaseBurst(benchmark::State& state) {
    const auto burst = static_cast<size_t>(state.range(0));
    ObjectPool<Node> pool(16384, true);
    std::vector<Node*> held(burst);
    for (auto _ : state) {
        for (Node*& node : held) {
            node = pool.acquire();
        }
        for (Node* node : held) {
            pool.release(node);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(burst));
}
BENCHMARK(BM_PoolAcquireReleaseBurst)->Arg(1000)->Arg(100000);

}  // namespace
