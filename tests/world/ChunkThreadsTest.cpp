// What generation and mesh workers share with the simulation thread: the id generators,
// the resident-terrain list and the mesh buffer pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "exports/WorldExports.h"
#include "tests/world/ChunkTestSupport.h"

namespace {

constexpr int THREADS = 4;

using ChunkThreads = ChunkWorld;

TEST_F(ChunkThreads, IdsAreUniqueAcrossThreads) {
    constexpr int PER_THREAD = 2000;
    std::vector<std::vector<uint64_t>> taken(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < PER_THREAD; ++i) {
                // The outer vector has its final size before the threads start and each thread
                // appends only to its own taken[t], so the id generator is the only object they
                // change together.
                taken[t].push_back(chunkManager->idGen_energySystems->next());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<uint64_t> all;
    for (const auto& ids : taken) {
        all.insert(all.end(), ids.begin(), ids.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<size_t>(THREADS * PER_THREAD));
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // The 8000 sorted ids are already known to differ. With 1 as the smallest and 8000 as the
    // largest there is no room for a gap, so no id was lost either.
    EXPECT_EQ(all.front(), 1u);
    EXPECT_EQ(all.back(), static_cast<uint64_t>(THREADS * PER_THREAD));
}

TEST_F(ChunkThreads, ChunksBecomeResidentOnManyThreadsAndAreListedOnce) {
    constexpr int PER_THREAD = 6;
    std::vector<chunk_t*> chunks;
    for (int i = 0; i < THREADS * PER_THREAD; ++i) {
        // The chunks are inserted on the test's own thread, before a worker exists. Block 0 has x
        // = 0 and y = 0, so its value is 1 + i % 3, which the workers check: chunk 4 holds 2
        // there.
        chunks.push_back(insertTestChunk(i, -i, [i](uint32_t x, uint32_t y, uint32_t) -> uint8_t {
            return static_cast<uint8_t>(y < 5 ? 1 + (x + static_cast<uint32_t>(i)) % 3 : 0);
        }));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            // The ranges do not overlap: thread 1 takes chunks 6 to 11. Each chunk is thus made
            // resident by one thread, and what the threads contend for is the shared list.
            for (int i = t * PER_THREAD; i < (t + 1) * PER_THREAD; ++i) {
                const uint8_t* terrain = chunks_getTerrainArray(chunks[i]);
                EXPECT_EQ(terrain[0], 1 + static_cast<uint32_t>(i) % 3);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const PointerArray& list = chunkManager->list_decompressedChunks;
    ASSERT_EQ(list.count, static_cast<uint32_t>(THREADS * PER_THREAD));
    std::vector<void*> listed(list.items, list.items + list.count);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
}

// Block reads by id and world position from many threads at once: each thread fills
// the recent-chunk grid and stamps the resident terrains the others read too.
TEST_F(ChunkThreads, BlockReadsOnManyThreadsFindEveryChunk) {
    constexpr int SIDE = 5;
    std::vector<chunk_t*> chunks;
    for (int z = 0; z < SIDE; ++z) {
        for (int x = 0; x < SIDE; ++x) {
            // z is the outer loop, so the fill value equals 1 plus the chunk's position in the
            // vector: x = 3, z = 2 is entry 13 and holds 14. The readers rely on this to derive
            // the expected block from i alone.
            chunks.push_back(insertTestChunk(x - 2, z + 60, [x, z](uint32_t, uint32_t y, uint32_t) -> uint8_t {
                return static_cast<uint8_t>(y < 8 ? 1 + x + z * SIDE : 0);
            }));
        }
    }
    // Half of them resident before the readers start; the rest stay compressed and are
    // only looked up.
    for (size_t i = 0; i < chunks.size(); i += 2) {
        chunks_getTerrainArray(chunks[i]);
    }
    std::vector<int> wrong(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // Threads 0 and 2 walk the even entries, which are resident, and threads 1 and 3
                // the odd ones. Every chunk is therefore read by two threads at once.
                for (size_t i = static_cast<size_t>(t) % 2; i < chunks.size(); i += 2) {
                    const chunk_t* chunk = chunks[i];
                    const uint8_t expected = static_cast<uint8_t>(1 + i);
                    if (i % 2 == 0) {
                        wrong[t] += chunks_getTerrainData(chunk->id, chunks_getBlockIdx(1, 7, 1)) != expected;
                    }
                    wrong[t] += chunkManager->findChunk(chunk->id) != chunk;
                    // Chunks with negative x need a division that rounds down: chunk -2 gives
                    // world x = -59, which truncation would place in chunk -1.
                    wrong[t] += chunks_getChunkByWorldCoords(chunk->chunkX * 32 + 5, chunk->chunkZ * 32 + 9) != chunk;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    }
}

TEST_F(ChunkThreads, MeshBuffersTakenAndGivenBackOnManyThreads) {
    ChunkDataBufferPool& pool = *chunkManager->chunkDataBufferPool;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Even and odd threads ask for very different sizes, so that both of the pool's
                // counters are checked under load. A failed ASSERT inside the lambda only ends
                // that thread's work, not the test.
                std::vector<uint8_t>* buffer = pool.acquire(t % 2 == 0 ? 1000 : 100000);
                ASSERT_NE(buffer, nullptr);
                (*buffer)[0] = static_cast<uint8_t>(t);
                pool.release(buffer);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(pool.inUseCount(0), 0);
    EXPECT_EQ(pool.inUseCount(1), 0);
}

}  // namespace
