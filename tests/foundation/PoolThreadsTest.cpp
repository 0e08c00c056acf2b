// Concurrent acquire and release on a locked pool, the way job workers and the
// simulation thread share the generation, meshing and job pools. Also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "foundation/ObjectPool.h"
#include "foundation/PoolManager.h"

namespace {

struct Slot {
    std::atomic<int32_t> holder{0};
    int64_t payload = 0;
};

TEST(ObjectPoolThreads, ConcurrentAcquireAndReleaseHandOutEachObjectOnce) {
    // A small chunk so that threads grow the pool while others take and return objects.
    ObjectPool<Slot> pool(8, true);
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 1000;
    constexpr int HELD = 5;
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 1; t <= THREADS; ++t) {
        threads.emplace_back([&pool, &faults, t] {
            Slot* held[HELD];
            for (int round = 0; round < ROUNDS; ++round) {
                for (Slot*& slot : held) {
                    slot = pool.acquire();
                    int32_t expected = 0;
                    if (!slot->holder.compare_exchange_strong(expected, t)) {
                        faults.fetch_add(1);
                    }
                    // Plain writes: the pool's lock must order them against the next holder.
                    slot->payload = static_cast<int64_t>(t) * 1000000 + round;
                }
                for (Slot* slot : held) {
                    if (slot->payload != static_cast<int64_t>(t) * 1000000 + round || slot->holder.load() != t) {
                        faults.fetch_add(1);
                    }
                    slot->holder.store(0);
                    pool.release(slot);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(faults.load(), 0);
    // Every object is back, none twice.
    EXPECT_EQ(pool.freeCount(), pool.chunkCount() * pool.chunkSize());
    std::set<Slot*> distinct;
    const uint32_t total = pool.freeCount();
    for (uint32_t i = 0; i < total; ++i) {
        distinct.insert(pool.acquire());
    }
    EXPECT_EQ(distinct.size(), pool.chunkCount() * pool.chunkSize());
    EXPECT_LE(pool.chunkCount() * pool.chunkSize(), static_cast<uint32_t>(THREADS * HELD + 8));
}

TEST(ObjectPoolThreads, QueryMapsFromManyThreads) {
    PoolManager pools;
    std::vector<std::thread> threads;
    std::atomic<int> faults{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pools, &faults, t] {
            for (int round = 0; round < 2000; ++round) {
                QueryResultMap* map = pools.queryResultMaps.acquireMap();
                if (!map->empty()) {
                    faults.fetch_add(1);
                }
                map->emplace(static_cast<uint64_t>(t), nullptr);
                pools.queryResultMaps.releaseMap(map);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(pools.queryResultMaps.freeCount(), pools.queryResultMaps.chunkCount() * 128);
}

}  // namespace
