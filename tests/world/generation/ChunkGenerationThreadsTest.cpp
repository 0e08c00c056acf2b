// Chunk generation on several workers: the same chunks whatever the number of workers and
// from run to run, and no race while the simulation changes long-chunk records that the
// workers read.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "exports/ChunkGenerationExports.h"
#include "exports/WorldExports.h"
#include "tests/world/ChunkGenerationTestSupport.h"
#include "tests/world/TerrainTestSupport.h"
#include "world/generation/LongChunkPlanning.h"

namespace {

constexpr uint64_t THREADS_SEED = 20240611;
// The start area with its fixed objects: parts of four long chunks.
constexpr int32_t BLOCK_MIN_CHUNK = -4;
constexpr int32_t BLOCK_SIDE = 8;

// The host stamps a vein whose shape depends on the chunk alone.
void stampVein(uint64_t chunkId, uint8_t* terrain, void*, uint8_t*, uint8_t*) {
    const uint32_t x = static_cast<uint32_t>(chunkId % 29);
    for (uint32_t y = 10; y < 20; ++y) {
        terrain[chunks_getBlockIdx(x, y, (x * 7 + y) % 32)] = 7;
    }
}

struct BlockResult {
    std::vector<ChunkDigest> chunks;
    uint64_t longChunkRecords = 0;
};

BlockResult generateSampleBlock(int32_t workers) {
    startSampleWorld(THREADS_SEED, workers);
    chunks_registerStampOreVeinAsyncCB(&stampVein);
    BlockResult result;
    for (const chunk_t* chunk : generateChunks(chunkSquare(BLOCK_MIN_CHUNK, BLOCK_MIN_CHUNK, BLOCK_SIDE))) {
        result.chunks.push_back(digestOf(*chunk));
    }
    result.longChunkRecords = longChunkRecordsDigest();
    chunks_registerStampOreVeinAsyncCB(nullptr);
    cleanupNativePlugin();
    return result;
}

void expectSameChunks(const BlockResult& a, const BlockResult& b) {
    ASSERT_EQ(a.chunks.size(), b.chunks.size());
    const std::vector<uint64_t> ids = chunkSquare(BLOCK_MIN_CHUNK, BLOCK_MIN_CHUNK, BLOCK_SIDE);
    for (size_t i = 0; i < a.chunks.size(); ++i) {
        EXPECT_EQ(a.chunks[i], b.chunks[i]) << "chunk " << chunkXOfId(ids[i]) << ", " << chunkZOfId(ids[i]);
    }
    EXPECT_EQ(a.longChunkRecords, b.longChunkRecords);
}

TEST(ChunkGenerationThreads, OneAndEightWorkersAndTwoRunsGiveTheSameChunks) {
    const BlockResult oneWorker = generateSampleBlock(1);
    const BlockResult eightWorkers = generateSampleBlock(8);
    const BlockResult secondRun = generateSampleBlock(8);
    ASSERT_EQ(oneWorker.chunks.size(), static_cast<size_t>(BLOCK_SIDE * BLOCK_SIDE));
    expectSameChunks(oneWorker, eightWorkers);
    expectSameChunks(eightWorkers, secondRun);
}

// Records of a tag generation does not read, so that the chunks stay as they were.
constexpr uint64_t HOST_RECORD_TAG = uint64_t{0x77} << 56;

TEST(ChunkGenerationThreads, TheSimulationChangesLongChunkRecordsWhileWorkersReadThem) {
    const BlockResult quiet = generateSampleBlock(4);

    startSampleWorld(THREADS_SEED, 4);
    const std::vector<uint64_t> ids = chunkSquare(BLOCK_MIN_CHUNK, BLOCK_MIN_CHUNK, BLOCK_SIDE);
    std::vector<uint64_t> longChunkIds;
    for (uint64_t id : ids) {
        chunks_createLongChunkThatOverlapsRegularChunk(id);
        const uint64_t longChunkId = LongChunk::chunkIdToLongChunkId(id);
        if (std::find(longChunkIds.begin(), longChunkIds.end(), longChunkId) == longChunkIds.end()) {
            longChunkIds.push_back(longChunkId);
        }
    }
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> changes{0};
    // The host registers records through its export and the simulation removes them, as
    // mining a patch away does, while the workers copy the same long chunks.
    std::thread simulation([&] {
        uint64_t serial = 0;
        while (!stop.load()) {
            for (uint64_t longChunkId : longChunkIds) {
                LongChunkEntityData record{};
                record.entityId = HOST_RECORD_TAG | ++serial;
                record.regularChunkId = ids[serial % ids.size()];
                record.aabb = {0, 0, 0, 1, 1, 1};
                LongChunkSystem_registerEntity(longChunkId, &record);
                if (serial % 2 == 0) {
                    LongChunkSystem::singleton->removeEntity(longChunkId, HOST_RECORD_TAG | (serial - 1));
                }
                changes.fetch_add(1);
            }
        }
    });
    chunks_registerStampOreVeinAsyncCB(&stampVein);
    std::vector<ChunkDigest> digests;
    for (const chunk_t* chunk : generateChunks(ids)) {
        digests.push_back(digestOf(*chunk));
    }
    stop.store(true);
    simulation.join();
    chunks_registerStampOreVeinAsyncCB(nullptr);
    cleanupNativePlugin();

    EXPECT_GT(changes.load(), 0u);
    ASSERT_EQ(digests.size(), quiet.chunks.size());
    for (size_t i = 0; i < digests.size(); ++i) {
        EXPECT_EQ(digests[i], quiet.chunks[i]) << "chunk " << chunkXOfId(ids[i]) << ", " << chunkZOfId(ids[i]);
    }
}

}  // namespace
