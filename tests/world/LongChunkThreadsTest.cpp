// Long chunks shared between the simulation thread, host threads and generation
// workers: every read and every change of the records goes under the system's lock,
// and no lock is held while the host runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "support/NativeHost.h"
#include "support/WaitUntil.h"
#include "world/LongChunkSystem.h"

namespace {

using CountFn = int64_t (*)(uint64_t);
using ByIdxFn = LongChunkEntityData (*)(uint64_t, int32_t);
using RegisterEntityDataFn = void (*)(uint64_t, const LongChunkEntityData*);
using ChunkFn = void (*)(uint64_t);
using GenerateCB = void (*)(uint64_t);

constexpr int32_t LONG_CHUNKS = 120;
constexpr int64_t ENTITIES_FROM_CALLBACK = 3;

// Every field follows from the entity id, and the entity id names its long chunk, so a
// torn or misplaced record shows.
LongChunkEntityData entityFor(uint64_t longChunkId, uint32_t serial) {
    LongChunkEntityData e{};
    e.entityId = (longChunkId << 20) | serial;
    e.regularChunkId = longChunkId;
    e.aabb = {static_cast<int32_t>(serial), 1, 2, 3, 4, static_cast<int32_t>(serial) * 7};
    e.shared_posX = static_cast<int32_t>(serial) * 3;
    e.shared_subTypeId = e.entityId ^ 0x5555;
    e.shared_isFixedStartObject = serial & 1;
    return e;
}

bool wellFormed(const LongChunkEntityData& e, uint64_t longChunkId) {
    const LongChunkEntityData expected = entityFor(longChunkId, static_cast<uint32_t>(e.entityId & 0xFFFFF));
    return e.entityId >> 20 == longChunkId &&
           std::memcmp(&e, &expected, offsetof(LongChunkEntityData, unused)) == 0;
}

struct ThreadExports {
    CountFn count = NativeHost::fn<CountFn>("LongChunkSystem_getEntityCountForLongChunk");
    ByIdxFn byIdx = NativeHost::fn<ByIdxFn>("LongChunkSystem_getEntityInLongChunkByIdx");
    RegisterEntityDataFn registerEntity = NativeHost::fn<RegisterEntityDataFn>("LongChunkSystem_registerEntity");
    ChunkFn createLongChunk = NativeHost::fn<ChunkFn>("chunks_createLongChunkThatOverlapsRegularChunk");
};

std::atomic<int64_t> reentrantReadsOk{0};

// The host's generate callback registers its entities and reads them straight back.
void generateEntities(uint64_t longChunkId) {
    ThreadExports x;
    for (uint32_t serial = 1; serial <= ENTITIES_FROM_CALLBACK; ++serial) {
        const LongChunkEntityData entity = entityFor(longChunkId, serial);
        x.registerEntity(longChunkId, &entity);
        const LongChunkEntityData back = x.byIdx(longChunkId, static_cast<int32_t>(serial - 1));
        if (x.count(longChunkId) == serial && wellFormed(back, longChunkId)) {
            reentrantReadsOk.fetch_add(1);
        }
    }
}

TEST(LongChunkSystemThreads, HostThreadsReadAndAddWhileTheSimulationCreates) {
    NativeHost::initialize();
    NativeHost::clearLog();
    reentrantReadsOk.store(0);
    NativeHost::fn<void (*)(GenerateCB)>("LongChunkSystem_registerLongChunkGenerateEntitiesCB")(&generateEntities);
    ThreadExports x;

    // Long chunk i is (i, 0); created[i] is published once its creation returned.
    std::atomic<int32_t> createdCount{0};
    std::atomic<bool> stop{false};
    std::atomic<int64_t> badReads{0};
    std::atomic<int64_t> reads{0};

    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&, t] {
            uint32_t pick = static_cast<uint32_t>(t) * 7919u;
            while (!stop.load()) {
                const int32_t created = createdCount.load();
                if (created == 0) {
                    std::this_thread::yield();
                    continue;
                }
                pick = pick * 1103515245u + 12345u;
                const auto longChunkId = static_cast<uint64_t>((pick >> 8) % static_cast<uint32_t>(created));
                const int64_t count = x.count(longChunkId);
                if (count < ENTITIES_FROM_CALLBACK) {
                    badReads.fetch_add(1);
                }
                for (int32_t i = 0; i < count; ++i) {
                    if (!wellFormed(x.byIdx(longChunkId, i), longChunkId)) {
                        badReads.fetch_add(1);
                    }
                    reads.fetch_add(1);
                }
            }
        });
    }
    // A second host thread adds entities to long chunks that already exist.
    std::thread adder([&] {
        uint32_t serial = 100;
        while (!stop.load()) {
            const int32_t created = createdCount.load();
            if (created == 0) {
                std::this_thread::yield();
                continue;
            }
            // A few thousand are enough to overlap the readers; more would only slow them.
            if (serial >= 3000) {
                std::this_thread::yield();
                continue;
            }
            const auto longChunkId = static_cast<uint64_t>(serial % static_cast<uint32_t>(created));
            const LongChunkEntityData entity = entityFor(longChunkId, serial++);
            x.registerEntity(longChunkId, &entity);
        }
    });

    for (int32_t i = 0; i < LONG_CHUNKS; ++i) {
        // Any chunk of long chunk (i, 0) creates it.
        x.createLongChunk(chunkIdOf(i * 8 + (i % 8), i % 8));
        createdCount.store(i + 1);
    }
    waitUntil([&reads] { return reads.load() >= 20000; });
    stop.store(true);
    adder.join();
    for (std::thread& reader : readers) {
        reader.join();
    }

    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(reentrantReadsOk.load(), LONG_CHUNKS * ENTITIES_FROM_CALLBACK);
    for (int32_t i = 0; i < LONG_CHUNKS; ++i) {
        for (int32_t serial = 1; serial <= ENTITIES_FROM_CALLBACK; ++serial) {
            EXPECT_EQ(x.byIdx(static_cast<uint64_t>(i), serial - 1).entityId,
                      entityFor(static_cast<uint64_t>(i), static_cast<uint32_t>(serial)).entityId);
        }
    }
    EXPECT_TRUE(NativeHost::takeLog().empty());
    NativeHost::fn<void (*)(GenerateCB)>("LongChunkSystem_registerLongChunkGenerateEntitiesCB")(nullptr);
    NativeHost::cleanup();
}

// Generation workers copy the records of their long chunk while the simulation thread
// plans new long chunks and removes used-up entities from existing ones.
void planOnePerRow(LongChunk& longChunk, uint64_t chunkIdx) {
    const auto chunkX = static_cast<int32_t>(static_cast<uint32_t>(chunkIdx));
    if ((chunkX & 7) == 0) {
        const uint32_t serial = static_cast<uint32_t>(longChunk.entities.size()) + 1;
        longChunk.entities.push_back(entityFor(longChunk.id, serial));
    }
}

TEST(LongChunkSystemThreads, WorkersCopyWhileTheSimulationPlansAndRemoves) {
    LongChunkSystem system;
    std::atomic<int32_t> createdCount{0};
    std::atomic<bool> stop{false};
    std::atomic<int64_t> badCopies{0};
    std::atomic<int64_t> copies{0};

    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&, t] {
            std::vector<LongChunkEntityData> entities;
            uint32_t pick = static_cast<uint32_t>(t) + 1;
            while (!stop.load()) {
                const int32_t created = createdCount.load();
                if (created == 0) {
                    std::this_thread::yield();
                    continue;
                }
                pick = pick * 1664525u + 1013904223u;
                const auto longChunkId = static_cast<uint64_t>((pick >> 8) % static_cast<uint32_t>(created));
                if (!system.copyEntities(longChunkId, entities)) {
                    badCopies.fetch_add(1);
                }
                // Removal only shrinks a long chunk; what is left stays in planning order.
                uint64_t previous = 0;
                for (const LongChunkEntityData& entity : entities) {
                    if (!wellFormed(entity, longChunkId) || entity.entityId <= previous) {
                        badCopies.fetch_add(1);
                    }
                    previous = entity.entityId;
                }
                copies.fetch_add(1);
            }
        });
    }

    constexpr int32_t COUNT = 200;
    for (int32_t i = 0; i < COUNT; ++i) {
        system.createLongChunkThatOverlapsRegularChunk(chunkIdOf(i * 8, 0), &planOnePerRow);
        createdCount.store(i + 1);
        // Use up an entity of an older long chunk now and then.
        if (i % 3 == 2) {
            const auto older = static_cast<uint64_t>(i / 2);
            EXPECT_TRUE(system.removeEntity(older, entityFor(older, static_cast<uint32_t>(1 + i % 8)).entityId));
        }
    }
    waitUntil([&copies] { return copies.load() >= 5000; });
    stop.store(true);
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(badCopies.load(), 0);
    EXPECT_EQ(system.longChunkCount(), static_cast<size_t>(COUNT));
    // Eight planned per long chunk (one per row), minus the removed ones.
    EXPECT_EQ(system.getEntityCountForLongChunk(COUNT - 1), 8);
}

}  // namespace
