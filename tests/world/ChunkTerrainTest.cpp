// Chunk ids, block indices and the compressed terrain with its resident buffers.
#include <gtest/gtest.h>

#include <zstd.h>

#include <ctime>

#include "exports/LockstepExports.h"
#include "exports/WorldExports.h"
#include "support/LogCapture.h"
#include "tests/world/ChunkTestSupport.h"

namespace {

// Checks how blocks are addressed and how a chunk's terrain moves between its compressed frame and
// a pooled, decompressed buffer. The id and index tests need no plugin, while the terrain tests
// insert chunks directly and read them through the exports. The first such read decompresses the
// terrain and lists the chunk as resident, later reads stamp its time of use, and releasing it
// gives the buffer back. The death tests pin the assertions that guard block indices, frame sizes
// and the offsets of the nine-slot neighbour grid.
TEST(ChunkId, CoordinatesAndIdsOfBlocks) {
    struct Case {
        int32_t worldX, worldZ;
        int32_t chunkX, chunkZ;
        uint64_t id;
    };
    // Chunk coordinates round down, not towards zero: block -33 is in chunk -2. The id holds x in
    // its low 32 bits and z in its high 32 bits, both in two's complement, so chunk (3, -2)
    // becomes 0xFFFFFFFE00000003.
    const Case cases[] = {
        {-1, -1, -1, -1, 0xFFFFFFFFFFFFFFFFULL},  {0, 0, 0, 0, 0},
        {31, 32, 0, 1, 0x0000000100000000ULL},    {-33, 5, -2, 0, 0x00000000FFFFFFFEULL},
        {100, -64, 3, -2, 0xFFFFFFFE00000003ULL},
    };
    for (const Case& c : cases) {
        const uint64_t id = chunkIdOfBlock(c.worldX, c.worldZ);
        EXPECT_EQ(id, c.id) << c.worldX << "," << c.worldZ;
        EXPECT_EQ(chunkXOfId(id), c.chunkX);
        EXPECT_EQ(chunkZOfId(id), c.chunkZ);
    }
    // x counts by 1, z by 32 and y by 1024, so this is 31 + 992 + 7168 = 8191. The highest corner
    // gives 262143, the last of 32 * 32 * 256 blocks.
    EXPECT_EQ(chunks_getBlockIdx(31, 7, 31), 31u + 31 * 32 + 7 * 1024);
    EXPECT_EQ(chunks_getBlockIdx(31, 255, 31), 262143u);
    EXPECT_EQ(chunks_getBlockIdx(0, 0, 0), 0u);
    const uint32_t idx = chunks_getBlockIdx(5, 200, 17);
    EXPECT_EQ(blockIdxX(idx), 5u);
    EXPECT_EQ(blockIdxY(idx), 200u);
    EXPECT_EQ(blockIdxZ(idx), 17u);
    EXPECT_EQ(blockIdxColumn(idx), 5u + 17 * 32);
}

TEST(ChunkIdDeathTest, BlockIndexOutsideTheChunkTrips) {
    // EXPECT_DEATH matches what the dying process writes to standard error, so the log has to be
    // sent there inside the statement.
    EXPECT_DEATH(
        {
            logToStandardError();
            chunks_getBlockIdx(32, 0, 0);
        },
        "quor_assert failed: x >= 0 && x < CHUNKSIZE_XZ");
    EXPECT_DEATH(
        {
            logToStandardError();
            chunks_getBlockIdx(0, 0, static_cast<uint32_t>(-1));
        },
        "quor_assert failed: z >= 0 && z < CHUNKSIZE_XZ");
    EXPECT_DEATH(
        {
            logToStandardError();
            chunks_getBlockIdx(0, 256, 0);
        },
        "quor_assert failed: y >= 0 && y < CHUNKSIZE_Y");
}

using ChunkTerrain = ChunkWorld;

uint8_t patterned(uint32_t x, uint32_t y, uint32_t z) {
    // Air, terrain and building-part bytes, varied enough to exercise the compressor.
    return static_cast<uint8_t>((x * 7 + y * 13 + z * 29 + ((x ^ z) * y)) % 256);
}

TEST_F(ChunkTerrain, TerrainSurvivesCompressionByteForByte) {
    for (auto [chunkX, chunkZ] : {std::pair{0, 0}, std::pair{-1, -1}, std::pair{-5, 12}}) {
        chunk_t* chunk = insertTestChunk(chunkX, chunkZ, patterned);
        EXPECT_EQ(chunk->chunkX, chunkX);
        EXPECT_EQ(chunk->chunkZ, chunkZ);
        // The block at the chunk's last x and first z: for chunk (-1, -1) that is (-1, -32), which
        // must not round into a neighbour.
        EXPECT_EQ(chunks_getChunkByWorldCoords(chunkX * 32 + 31, chunkZ * 32), chunk);
        // A new chunk starts compressed only.
        EXPECT_EQ(chunk->terrainArrayDecompressed, nullptr);
        EXPECT_GT(chunk->terrainArrayCompressedDataSize, 0u);
        // The buffer is grown to six times the frame.
        const uint32_t c = chunk->terrainArrayCompressedDataSize;
        // Dividing by 0.2 adds five times the frame to the frame itself: 1000 bytes of data get a
        // buffer of 6000.
        EXPECT_EQ(chunk->terrainArrayCompressedBufferSize, c + static_cast<uint32_t>(static_cast<float>(c) / 0.2));

        const uint8_t* terrain = chunks_getTerrainArray(chunk);
        for (uint32_t idx = 0; idx < CHUNK_BLOCK_COUNT; ++idx) {
            ASSERT_EQ(terrain[idx], patterned(blockIdxX(idx), blockIdxY(idx), blockIdxZ(idx))) << idx;
        }
        // Compressed again and decompressed again: the same bytes.
        chunkManager->releaseTerrainArray(chunk);
        EXPECT_EQ(chunk->terrainArrayDecompressed, nullptr);
        terrain = chunks_getTerrainArray(chunk);
        // A sample is enough the second time. 97 shares no factor with 1024, so the steps still
        // pass through every column.
        for (uint32_t idx = 0; idx < CHUNK_BLOCK_COUNT; idx += 97) {
            ASSERT_EQ(terrain[idx], patterned(blockIdxX(idx), blockIdxY(idx), blockIdxZ(idx))) << idx;
        }
    }
    EXPECT_EQ(chunks_getChunkByWorldCoords(1000, 1000), nullptr);
}

TEST_F(ChunkTerrain, ResidentTerrainIsListedOnceAndStampedOnEveryUse) {
    chunk_t* chunk = insertTestChunk(3, 4, flatGround);
    const PointerArray& list = chunkManager->list_decompressedChunks;
    uint8_t* first = chunks_getTerrainArray(chunk);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.items[0], chunk);
    // An old time set by hand, so that the next use is seen to stamp a newer one even within the
    // same second.
    chunk->terrainArrayDecompressed->lastUseTime = 5;
    uint8_t* second = chunks_getTerrainArray(chunk);
    EXPECT_EQ(second, first);
    EXPECT_EQ(list.count, 1u);
    EXPECT_GT(chunk->terrainArrayDecompressed->lastUseTime, 5);

    // Releasing takes it out of the list and gives the buffer back to the pool.
    const uint32_t freeBefore = chunkManager->pool_terrainArrays->freeCount();
    chunkManager->releaseTerrainArray(chunk);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(chunkManager->pool_terrainArrays->freeCount(), freeBefore + 1);
}

TEST_F(ChunkTerrain, BlockReadsStampTheTerrainClockAndTicksRefreshIt) {
    chunk_t* chunk = insertTestChunk(3, 4, flatGround);
    chunks_getTerrainArray(chunk);
    // Reads stamp this shared clock's value and don't ask the system for the time, so a made-up
    // value must turn up in lastUseTime.
    terrainClockSeconds.store(12345);
    EXPECT_EQ(chunks_getTerrainData(chunk->id, chunks_getBlockIdx(0, 9, 0)), 1);
    EXPECT_EQ(chunk->terrainArrayDecompressed->lastUseTime, 12345);
    EXPECT_TRUE(chunks_isBlockEmpty(0 + 3 * 32, 10, 4 * 32, true, true));

    // Taken before the tick, and compared with a fresh reading after it, so the refreshed clock is
    // held between the two.
    const int64_t before = std::time(nullptr);
    uint64_t hash = 0;
    lockstep_tickUpdate(1, &hash);
    EXPECT_GE(terrainClockSeconds.load(), before);
    EXPECT_LE(terrainClockSeconds.load(), std::time(nullptr));
    chunks_getTerrainArray(chunk);
    EXPECT_EQ(chunk->terrainArrayDecompressed->lastUseTime, terrainClockSeconds.load());
}

TEST_F(ChunkTerrain, LookupsByIdHoldWhenChunksShareAGridCellAndAcrossGames) {
    // 64 chunks apart in x and z: one cell of the recent-chunk grid.
    chunk_t* near = insertTestChunk(3, 4, flatGround);
    chunk_t* far = insertTestChunk(3 + 64, 4 - 128, patterned);
    const uint64_t sameCellMissing = chunkIdOf(3 - 64, 4);
    ASSERT_EQ(recentChunkCell(near->id), recentChunkCell(far->id));
    ASSERT_EQ(recentChunkCell(near->id), recentChunkCell(sameCellMissing));
    const uint32_t block = chunks_getBlockIdx(5, 9, 7);
    // Going round three times asks for each chunk again after the others have been through the
    // shared cell, so an answer taken from the cell without comparing ids would show.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(chunkManager->findChunk(near->id), near);
        EXPECT_EQ(chunkManager->findChunk(far->id), far);
        EXPECT_EQ(chunkManager->findChunk(sameCellMissing), nullptr);
        // The three answers differ on purpose: flat ground has 1 at height 9, the pattern gives
        // (35 + 117 + 203 + 18) % 256 = 117, and a missing chunk reads as 0.
        EXPECT_EQ(chunks_getTerrainData(near->id, block), 1);
        EXPECT_EQ(chunks_getTerrainData(far->id, block), patterned(5, 9, 7));
        EXPECT_EQ(chunks_getTerrainData(sameCellMissing, block), 0);
    }

    // A new game: the chunks of the last one are gone from the grid too.
    const uint64_t nearId = near->id;
    cleanupNativePlugin();
    initializePluginForChunks();
    EXPECT_EQ(chunkManager->findChunk(nearId), nullptr);
    EXPECT_EQ(chunks_getTerrainData(nearId, block), 0);
    chunk_t* again = insertTestChunk(3, 4, patterned);
    // The old chunk held 1 at this block, so 117 can only come from the new one.
    EXPECT_EQ(chunks_getTerrainData(nearId, block), patterned(5, 9, 7));
    EXPECT_EQ(chunkManager->findChunk(nearId), again);
}

TEST_F(ChunkTerrain, CompressionKeepsTheResidentBufferAndReusesTheCompressedOne) {
    chunk_t* chunk = insertTestChunk(0, 0);
    uint8_t* terrain = chunks_getTerrainArray(chunk);
    uint8_t* compressed = chunk->terrainArrayCompressed;
    const uint32_t bufferSize = chunk->terrainArrayCompressedBufferSize;
    // Changes one block in place, so the compression below works on edited terrain.
    terrain[5] = 1;
    chunks_compressData(chunk);
    EXPECT_EQ(chunk->terrainArrayDecompressed->terrainArray, terrain);
    // A frame that still fits goes into the same buffer.
    EXPECT_EQ(chunk->terrainArrayCompressed, compressed);
    EXPECT_EQ(chunk->terrainArrayCompressedBufferSize, bufferSize);
    // The frame states its full decompressed size, which has to be a whole chunk of 262144 bytes.
    EXPECT_EQ(ZSTD_getFrameContentSize(chunk->terrainArrayCompressed, chunk->terrainArrayCompressedDataSize),
              CHUNK_BLOCK_COUNT);
}

using ChunkTerrainDeathTest = ChunkWorld;

// Swaps in a valid frame that holds only 1000 bytes. The terrain isn't resident yet, so the read
// has to decompress it and trips over the size.
TEST_F(ChunkTerrainDeathTest, AFrameOfTheWrongSizeTrips) {
    chunk_t* chunk = insertTestChunk(0, 0);
    std::vector<uint8_t> shortTerrain(1000, 3);
    std::vector<uint8_t> frame(ZSTD_compressBound(shortTerrain.size()));
    const size_t size = ZSTD_compress(frame.data(), frame.size(), shortTerrain.data(), shortTerrain.size(), 1);
    std::memcpy(chunk->terrainArrayCompressed, frame.data(), size);
    chunk->terrainArrayCompressedDataSize = static_cast<uint32_t>(size);
    EXPECT_DEATH(
        {
            logToStandardError();
            chunks_getTerrainArray(chunk);
        },
        "quor_assert failed: decompressedSize == sizeof\\(chunk->terrainArrayDecompressed->terrainArray\\)");
}

TEST(NineGrid, SlotsByOffset) {
    nineGrid grid;
    uint8_t cells[9];
    for (int32_t dz = -1; dz <= 1; ++dz) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            // The slot is (dz + 1) * 3 + (dx + 1), which puts the chunk itself in slot 4. Only the
            // addresses of the cells matter; their contents are never read.
            nineGrid_set(grid, dx, dz, &cells[(dz + 1) * 3 + (dx + 1)]);
        }
    }
    EXPECT_EQ(grid.terrain[4], &cells[4]);
    // Offset (1, -1) gives 0 * 3 + 2 = 2 and (-1, 1) gives 2 * 3 + 0 = 6, so swapped axes would be
    // noticed.
    EXPECT_EQ(nineGrid_get(grid, 1, -1), &cells[2]);
    EXPECT_EQ(nineGrid_get(grid, -1, 1), &cells[6]);
}

TEST(NineGridDeathTest, OffsetsBeyondTheNeighboursTrip) {
    nineGrid grid;
    // One call goes past the upper bound in x and the other past the lower bound in z, so both the
    // getter and the setter are seen to check.
    EXPECT_DEATH(
        {
            logToStandardError();
            nineGrid_get(grid, 2, 0);
        },
        "quor_assert failed: x <= 1");
    EXPECT_DEATH(
        {
            logToStandardError();
            nineGrid_set(grid, 0, -2, nullptr);
        },
        "quor_assert failed: z >= -1");
}

}  // namespace
