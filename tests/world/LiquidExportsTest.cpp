// The liquid exports: through the loaded library for what the host reaches without
// chunks, through the linked-in code on chunks put into the maps directly.
#include <gtest/gtest.h>
#include <zstd.h>

#include <cstring>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/WorldExports.h"
#include "support/LogCapture.h"
#include "support/NativeHost.h"
#include "tests/world/ChunkTestSupport.h"
#include "world/LiquidSystem.h"

namespace {

using PostProcessFn = void (*)(const void*, int32_t);
using TerrainArrayFn = uint8_t* (*)(uint64_t);
using ExistsFn = uint8_t (*)(uint64_t);
using SizeFn = int32_t (*)(uint64_t);
using FillFn = int32_t (*)(uint64_t, uint8_t*);

constexpr const char* MISSING_CHUNK = "quor_assert failed: chunk != nullptr";

using LiquidExportsLoaded = LoadedLibraryTest;

TEST_F(LiquidExportsLoaded, MissingChunksAreLoggedAndAnsweredEmpty) {
    const uint64_t id = chunkIdOf(3, -4);
    EXPECT_EQ(fn<ExistsFn>("LiquidSystem_doesTerrainChunkExist")(id), 0);
    // Asking whether a chunk exists is an ordinary question, so an absent one gives 0 without a
    // log line. The three calls that follow need the chunk and log one line each, which makes the
    // count of 3 below.
    EXPECT_TRUE(NativeHost::takeLog().empty());

    EXPECT_EQ(fn<TerrainArrayFn>("LiquidSystem_getTerrainArrayForChunkId")(id), nullptr);
    EXPECT_EQ(fn<SizeFn>("LiquidSystem_getChunkCompressedSize")(id), 0);
    // The 0xAB bytes are a marker: comparing the whole buffer at the end shows that a refused fill
    // writes nothing at all, not even a first byte.
    std::vector<uint8_t> buffer(16, 0xAB);
    EXPECT_EQ(fn<FillFn>("LiquidSystem_fillTerrainArray")(id, buffer.data()), -1);
    EXPECT_EQ(NativeHost::countMessage(MISSING_CHUNK, 2), 3u);
    EXPECT_EQ(fn<FillFn>("LiquidSystem_fillTerrainArray")(id, nullptr), -1);
    EXPECT_EQ(NativeHost::countMessage("LiquidSystem_fillTerrainArray: missing output buffer", 2), 1u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0xAB));
}

TEST_F(LiquidExportsLoaded, BadRegionListsAreRefused) {
    auto postProcess = fn<PostProcessFn>("LiquidSystem_postProcessActiveRegions");
    // The second region is the unsound one, as 70000 exceeds the limit of 2048. With a count of 1
    // it is never looked at, so the same array serves for a good and a bad call.
    const LiquidActiveRegion regions[2] = {{0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 70000}};
    postProcess(regions, -1);
    postProcess(nullptr, 2);
    postProcess(nullptr, 0);
    postProcess(regions, 1);
    EXPECT_EQ(NativeHost::countMessage("LiquidSystem_postProcessActiveRegions: negative region count -1", 2), 1u);
    EXPECT_EQ(NativeHost::countMessage("LiquidSystem_postProcessActiveRegions: no regions for a count of 2", 2), 1u);
    // Four calls leave two lines: a null list is accepted when the count is 0, and a single sound
    // region is nothing to report.
    EXPECT_EQ(NativeHost::takeLog().size(), 2u);

    postProcess(regions, 2);
    EXPECT_EQ(NativeHost::countMessage("LiquidSystem_postProcessActiveRegions: region 1 at (0,0,0) of size "
                                       "(1,1,70000) refused: sizes must lie in 0..2048",
                                       2),
              1u);
}

TEST(LiquidExportsUninitialised, ExportsWithoutAPluginLogAndAnswerEmpty) {
    NativeHost::initialize();
    // After the cleanup the exports run with neither a system manager nor a chunk manager. The log
    // is cleared next, so that lines from starting and stopping do not enter the counts.
    NativeHost::cleanup();
    NativeHost::clearLog();
    const LiquidActiveRegion region{0, 0, 0, 1, 1, 1};
    NativeHost::fn<PostProcessFn>("LiquidSystem_postProcessActiveRegions")(&region, 1);
    EXPECT_EQ(NativeHost::countMessage("System manager is null!", 2), 1u);
    EXPECT_EQ(NativeHost::fn<ExistsFn>("LiquidSystem_doesTerrainChunkExist")(0), 0);
    EXPECT_EQ(NativeHost::fn<TerrainArrayFn>("LiquidSystem_getTerrainArrayForChunkId")(0), nullptr);
    EXPECT_EQ(NativeHost::fn<SizeFn>("LiquidSystem_getChunkCompressedSize")(0), 0);
    uint8_t byte = 0;
    EXPECT_EQ(NativeHost::fn<FillFn>("LiquidSystem_fillTerrainArray")(0, &byte), -1);
    EXPECT_EQ(NativeHost::countMessage(
                  "LiquidSystem_doesTerrainChunkExist: no chunk manager (initializeNativePlugin was not called)", 2),
              1u);
    // Five exports were called and each logged exactly one line. The return values are the same as
    // for a missing chunk, so the host can only tell the two cases apart by the log.
    EXPECT_EQ(NativeHost::takeLog().size(), 5u);
}

TEST(LiquidExportsCallbacks, RegistrationStoresAndReplaces) {
    // The fake addresses 16, 32, 48 and 64 are only stored and compared, never called. They need
    // to be distinct, so that a swapped or unreplaced callback shows.
    const auto fake = [](uintptr_t n) { return n * 16; };
    LiquidSystem_registerTryGetLiquidCellContentsCB(reinterpret_cast<TryGetLiquidCellContentsCallback>(fake(1)));
    LiquidSystem_registerTryGetLiquidCellContentsCB(reinterpret_cast<TryGetLiquidCellContentsCallback>(fake(2)));
    LiquidSystem_registerFinishChunkGenerationCB(reinterpret_cast<LiquidFinishChunkGenerationCallback>(fake(3)));
    LiquidSystem_registerFinishChunkGenerationCB(reinterpret_cast<LiquidFinishChunkGenerationCallback>(fake(4)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(managedCallbacks.tryGetLiquidCellContents), fake(2));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(managedCallbacks.liquidFinishChunkGeneration), fake(4));
    // The callbacks are global and outlive this test. Left in place, a later test could jump to
    // one of the fake addresses.
    managedCallbacks = ManagedCallbacks{};
}

// A terrain where every block differs from its neighbours, so that a wrong copy shows.
uint8_t patternTerrain(uint32_t x, uint32_t y, uint32_t z) {
    // The result lies in 1..127 and so is never 0. A step along x, y or z adds 7, 13 or 3, none a
    // multiple of 127, so the value changes each time. Block (1, 2, 3) gives 7 + 26 + 9 = 42, plus
    // 1, that is 43.
    return static_cast<uint8_t>((x * 7 + y * 13 + z * 3) % 127 + 1);
}

// Builds the terrain in block index order by turning each index back into coordinates, so a wrong
// index layout in the stored array shows up as a difference.
std::vector<uint8_t> expectedTerrain() {
    std::vector<uint8_t> terrain(CHUNK_BLOCK_COUNT);
    for (uint32_t i = 0; i < CHUNK_BLOCK_COUNT; ++i) {
        terrain[i] = patternTerrain(blockIdxX(i), blockIdxY(i), blockIdxZ(i));
    }
    return terrain;
}

class LiquidExports : public ChunkWorld {
protected:
    void SetUp() override {
        ChunkWorld::SetUp();
        // Drops whatever was logged while the world was set up, so that the tests can compare the
        // number of lines exactly.
        log.lines.clear();
    }
    LogCapture log;
};

TEST_F(LiquidExports, TerrainAgreesWhetherCompressedOrResident) {
    chunk_t* chunk = insertTestChunk(1, 2, patternTerrain);
    EXPECT_EQ(LiquidSystem_doesTerrainChunkExist(chunk->id), 1);

    // Compressed: the zstd frame, into a buffer of exactly the announced size.
    const int32_t size = LiquidSystem_getChunkCompressedSize(chunk->id);
    // This has to stop the test, because the size is cast to size_t for an allocation below and a
    // negative one would turn into a huge number.
    ASSERT_GT(size, 0);
    EXPECT_EQ(static_cast<uint32_t>(size), chunk->terrainArrayCompressedDataSize);
    std::vector<uint8_t> frame(static_cast<size_t>(size));
    ASSERT_EQ(LiquidSystem_fillTerrainArray(chunk->id, frame.data()), size);
    std::vector<uint8_t> unpacked(CHUNK_BLOCK_COUNT);
    // ZSTD_decompress returns the number of bytes written, or an error code that is a very large
    // size_t. Equality with the block count, one byte per block, rules out both an error and a
    // short frame.
    ASSERT_EQ(ZSTD_decompress(unpacked.data(), unpacked.size(), frame.data(), frame.size()), CHUNK_BLOCK_COUNT);
    EXPECT_EQ(unpacked, expectedTerrain());

    // Resident: the array itself.
    const uint8_t* resident = LiquidSystem_getTerrainArrayForChunkId(chunk->id);
    ASSERT_NE(resident, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(resident, resident + CHUNK_BLOCK_COUNT), expectedTerrain());
    // Fetching the array has made the chunk resident, and 0 is the size announced for that state.
    // The fill then writes all CHUNK_BLOCK_COUNT raw bytes and returns 0, so the buffer must not
    // be sized from the answer. A missing chunk also answers 0; its fill returns -1.
    ASSERT_EQ(LiquidSystem_getChunkCompressedSize(chunk->id), 0);
    std::vector<uint8_t> copy(CHUNK_BLOCK_COUNT);
    ASSERT_EQ(LiquidSystem_fillTerrainArray(chunk->id, copy.data()), 0);
    EXPECT_EQ(copy, expectedTerrain());
    // Asking again fills again while nothing changed.
    EXPECT_EQ(LiquidSystem_fillTerrainArray(chunk->id, copy.data()), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(LiquidExports, FillRefusesWhenTheChunkChangedSinceItsSizeWasAsked) {
    chunk_t* chunk = insertTestChunk(0, 0, patternTerrain);
    std::vector<uint8_t> buffer(64, 0xAB);
    // Never asked.
    EXPECT_EQ(LiquidSystem_fillTerrainArray(chunk->id, buffer.data()), -1);
    EXPECT_EQ(log.count("LiquidSystem_fillTerrainArray: the size of chunk 0 was not asked first; nothing written", 2),
              1u);

    // Compressed when asked, resident when filled.
    const int32_t size = LiquidSystem_getChunkCompressedSize(chunk->id);
    // Makes the chunk resident between the question and the fill. The raw terrain is far larger
    // than the announced frame, so a fill that went ahead would write past a buffer sized for the
    // frame.
    chunks_getTerrainArray(chunk);
    EXPECT_EQ(LiquidSystem_fillTerrainArray(chunk->id, buffer.data()), -1);
    EXPECT_EQ(log.count("LiquidSystem_fillTerrainArray: chunk 0 changed since its size was asked (" +
                            std::to_string(size) + " announced, 0 now); nothing written",
                        2),
              1u);

    // Resident when asked, compressed again (after an edit) when filled.
    EXPECT_EQ(LiquidSystem_getChunkCompressedSize(chunk->id), 0);
    // The edit comes before the release so that the terrain has changed when it is compressed
    // again. The last announced size is 0, which no longer matches, and the fill refuses in this
    // direction too.
    chunk->setBlock(chunks_getBlockIdx(0, 200, 0), 5);
    chunkManager->releaseTerrainArray(chunk);
    EXPECT_EQ(LiquidSystem_fillTerrainArray(chunk->id, buffer.data()), -1);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xAB));
    EXPECT_EQ(log.lines.size(), 3u);
}

TEST_F(LiquidExports, TerrainIsReadFromRenderingsMapAndExistenceFromTheSimulations) {
    // The last argument puts the chunk where the terrain exports find it but the existence export
    // does not. An answer of 0 from the existence export therefore does not mean that the terrain
    // cannot be read.
    chunk_t* chunk = insertTestChunk(0, 0, patternTerrain, true);
    EXPECT_EQ(LiquidSystem_doesTerrainChunkExist(chunk->id), 0);
    const int32_t size = LiquidSystem_getChunkCompressedSize(chunk->id);
    std::vector<uint8_t> frame(static_cast<size_t>(size));
    EXPECT_EQ(LiquidSystem_fillTerrainArray(chunk->id, frame.data()), size);
    EXPECT_NE(LiquidSystem_getTerrainArrayForChunkId(chunk->id), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

std::vector<int32_t> notified;

struct CountingObserver : LiquidObserver {
    explicit CountingObserver(int32_t t) : tag(t) {}
    void OnLiquidChanged(LiquidSystem*) override { notified.push_back(tag); }
    int32_t tag;
};

TEST_F(LiquidExports, RegionsReachTheBuildingManagersSystemFromAnUnalignedArray) {
    notified.clear();
    LiquidSystem* system = SystemManager::getSystem<LiquidSystem>("LiquidSystem");
    ASSERT_NE(system, nullptr);
    CountingObserver first(1), second(2);
    // The observer tagged 2 is registered first and gets the lower handle id, so the expected
    // order is 2, 1, although the first region reported hits the observer tagged 1.
    system->registerObserver(&second, 40, 10, 40, 1, 1, 1);
    system->registerObserver(&first, 0, 0, 0, 1, 1, 1);
    const LiquidActiveRegion regions[3] = {{0, 0, 0, 1, 1, 1}, {35, 5, 35, 10, 10, 10}, {-5, -5, -5, 10, 10, 10}};
    // One spare byte lets the copy start at offset 1, where the 32-bit fields are misaligned. The
    // export has to copy the regions out rather than read them in place.
    std::vector<uint8_t> bytes(sizeof(regions) + 1);
    std::memcpy(bytes.data() + 1, regions, sizeof(regions));
    LiquidSystem_postProcessActiveRegions(reinterpret_cast<const LiquidActiveRegion*>(bytes.data() + 1), 3);
    // Ascending handle id: the observer registered first comes first.
    EXPECT_EQ(notified, (std::vector<int32_t>{2, 1}));
}

}  // namespace
