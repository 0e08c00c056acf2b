// The chunk profile: the run-length encoding of a terrain and its round trip, and the profile
// run from the system's editor button over the chunks of a running library.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "exports/BuildingManagerExports.h"
#include "exports/FoundationExports.h"
#include "support/EditorGui.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"
#include "support/TestChunks.h"
#include "world/ChunkProfilingSystem.h"

namespace {

// Checks the run-length encoding of a chunk's terrain and the profile that compares it with zstd.
// Terrain goes through this helper into a buffer of TERRAIN_RUNS_MAX runs, which is then cut to
// the count the encoder returns; decoding those runs must give the same bytes back. The fixture
// starts the library with a recording editor GUI and profiler callback, so a test presses
// RunProfile, draws the editors and reads the captured log and the begun samples. The death test
// needs no library: it hands a prepared record to the check of the decompressed arrays.
std::vector<TerrainRun> encodedRuns(const std::vector<uint8_t>& terrain) {
    std::vector<TerrainRun> runs(TERRAIN_RUNS_MAX);
    runs.resize(encodeTerrainRuns(terrain.data(), runs.data()));
    return runs;
}

TEST(TerrainRuns, EncodeRunsOfEqualBytesAndDecodeTheTerrainBack) {
    struct Case {
        const char* name;
        std::function<uint8_t(uint32_t)> byteAt;
        // A run ends where the byte changes or after 65,535 bytes, the most its two length bytes
        // can hold. In the last case the air is 262,144 - 70,000 - 1 = 192,143 bytes, or 2 x
        // 65,535 + 61,073, so three runs; the ground is 65,535 + 4,465, so two.
        size_t runCount;
    };
    // Threes and fives change value twice in eight bytes, which makes 262,144 / 8 x 2 = 65,536
    // runs. Alternating bytes are the worst case, with one run per block.
    const Case cases[] = {
        // 262,144 = 4 x 65,535 + 4.
        {"uniform", [](uint32_t) { return uint8_t{7}; }, 5},
        {"alternating", [](uint32_t i) { return static_cast<uint8_t>(i & 1); }, CHUNK_BLOCK_COUNT},
        // Runs of 3 and 5 bytes that start inside the four-byte words.
        {"threes and fives", [](uint32_t i) { return static_cast<uint8_t>((i % 8) < 3 ? 1 : 2); },
         CHUNK_BLOCK_COUNT / 4},
        // A first byte of its own, then air up to a ground of 70,000 bytes.
        {"first byte, air, ground",
         [](uint32_t i) { return i == 0                          ? uint8_t{9}
                                 : i < CHUNK_BLOCK_COUNT - 70000 ? uint8_t{0}
                                                                 : uint8_t{2}; },
         1 + 3 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> terrain(CHUNK_BLOCK_COUNT);
        for (uint32_t i = 0; i < CHUNK_BLOCK_COUNT; ++i) {
            terrain[i] = c.byteAt(i);
        }
        const std::vector<TerrainRun> runs = encodedRuns(terrain);
        EXPECT_EQ(runs.size(), c.runCount);
        for (const TerrainRun& run : runs) {
            ASSERT_GT(run.length, 0);
            ASSERT_EQ(run.zero, 0);
        }
        // No case produces 0xEE, so a byte the decoder leaves unwritten shows up as a difference
        // from the terrain.
        std::vector<uint8_t> decoded(CHUNK_BLOCK_COUNT, 0xEE);
        decodeTerrainRuns(runs.data(), static_cast<uint32_t>(runs.size()), decoded.data());
        EXPECT_EQ(decoded, terrain);
    }
    // The uniform runs, exactly, and their bytes as stored: value, 0, length little-endian.
    const std::vector<TerrainRun> uniform = encodedRuns(std::vector<uint8_t>(CHUNK_BLOCK_COUNT, 7));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(uniform[i].length, 65535);
    }
    EXPECT_EQ(uniform[4].length, 4);
    // A run takes four bytes, so the fifth run starts at byte 16.
    const auto* bytes = reinterpret_cast<const uint8_t*>(uniform.data());
    EXPECT_EQ(std::vector<uint8_t>(bytes + 16, bytes + 20), (std::vector<uint8_t>{7, 0, 4, 0}));
}

class ChunkProfile : public testing::Test {
protected:
    void SetUp() override {
        initializeLinkedLibrary({.workerThreads = 1});
        EditorGui::install();
        EditorGui::opened = {"ChunkProfilingSystem"};
        // The list is static and outlives a test, so names from an earlier test must go first.
        samples().clear();
        // The callback is a plain function pointer and the lambda can capture nothing, which is
        // why the names go to a static list. The name comes with its length and is copied.
        registerNativeCB_nativeProfilerBegin([](int32_t, const char* name, int32_t length) {
            samples().emplace_back(name, static_cast<size_t>(length));
        });
    }
    void TearDown() override {
        // The callbacks are taken out before the library is cleaned up.
        registerNativeCB_nativeProfilerBegin(nullptr);
        managedCallbacks.guiButton = nullptr;
        managedCallbacks.guiFoldout = nullptr;
        cleanupNativePlugin();
    }
    static std::vector<std::string>& samples() {
        static std::vector<std::string> begun;
        return begun;
    }
    static std::vector<std::string> sizeLines(const LogCapture& log) {
        std::vector<std::string> found;
        for (const std::string& message : log.messages()) {
            // rfind from position 0 can match only at the start, so this is a prefix test. Order
            // and repeats are kept, which lets a test count the runs of the profile.
            if (message.rfind("ChunkCount:", 0) == 0) {
                found.push_back(message);
            }
        }
        return found;
    }
};

TEST_F(ChunkProfile, RunsOnlyWhenItsButtonIsPressed) {
    LogCapture log;
    buildingManager_drawSystemEditors();
    EXPECT_NE(std::find(EditorGui::calls.begin(), EditorGui::calls.end(), " button RunProfile"),
              EditorGui::calls.end());
    // Drawing the button is not enough to run the profile.
    EXPECT_TRUE(sizeLines(log).empty());
    EditorGui::pressed = {"RunProfile"};
    buildingManager_drawSystemEditors();
    // With no chunks in the library the press still logs its line, with zero sizes.
    EXPECT_EQ(sizeLines(log),
              (std::vector<std::string>{"ChunkCount: 0, ZSTD Size: 0, RLE Size: 0, RLEZSTD Size: 0 (level 0)"}));
}

TEST_F(ChunkProfile, ComparesTheCompressionsOfEveryChunkInsideItsProfilerSamples) {
    // One chunk encodes as well as possible (5 runs), the other as badly as possible (one run per
    // block).
    insertTestChunk(0, 0, [](uint32_t, uint32_t, uint32_t) { return uint8_t{3}; });
    insertTestChunk(1, 0, [](uint32_t x, uint32_t, uint32_t) { return static_cast<uint8_t>(x & 1); });
    LogCapture log;
    EditorGui::pressed = {"RunProfile"};
    buildingManager_drawSystemEditors();
    // The press above has already run the profile once; this second, direct run returns the sizes
    // to compare with both logged lines.
    const ChunkProfileSizes sizes = ChunkProfilingSystem::runProfile();
    EXPECT_EQ(sizes.chunkCount, 2u);
    // Four bytes per run: 4 x (5 + 262,144) = 1,048,596, twice the 524,288 bytes of the two
    // terrains.
    EXPECT_EQ(sizes.rleSize, 4u * (5 + CHUNK_BLOCK_COUNT));
    // The exact zstd sizes depend on the zstd library, so they need only be above zero here.
    EXPECT_GT(sizes.zstdSize, 0u);
    EXPECT_GT(sizes.rleZstdSize, 0u);
    const std::string line = "ChunkCount: 2, ZSTD Size: " + std::to_string(sizes.zstdSize) +
                             ", RLE Size: " + std::to_string(sizes.rleSize) +
                             ", RLEZSTD Size: " + std::to_string(sizes.rleZstdSize) + " (level 0)";
    EXPECT_EQ(sizeLines(log), (std::vector<std::string>{line, line}));
    const std::vector<std::string> passes = {"ChunkProfilingSystem_RunProfile", "compression_zstd",
                                             "compression_rle",                 "bitpacking_rle",
                                             "decompression_zstd",              "decompression_rle",
                                             "compress_rle_std"};
    std::vector<std::string> seen;
    // Samples of other names are skipped, but the order of the passes is kept, so a pass that is
    // missing, repeated or moved fails the comparison.
    for (const std::string& name : samples()) {
        if (std::find(passes.begin(), passes.end(), name) != passes.end()) {
            seen.push_back(name);
        }
    }
    std::vector<std::string> twice = passes;
    twice.insert(twice.end(), passes.begin(), passes.end());
    EXPECT_EQ(seen, twice);
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(), [](const CapturedLogLine& l) { return l.level == 2; }),
              0);
}

TEST(ChunkProfileDeathTest, ABytesNotGivenBackFailsItsCheck) {
    ChunkProfileRecord record;
    record.terrainArrayDecompressed.assign(CHUNK_BLOCK_COUNT, 1);
    record.terrainArrayZSTDDecompressed.assign(CHUNK_BLOCK_COUNT, 1);
    record.terrainArrayRLEDecompressed.assign(CHUNK_BLOCK_COUNT, 1);
    record.terrainArrayZSTDDecompressed[77] = 2;
    // The statement dies in a child process, so the test goes on with its record. The log must go
    // to standard error because that is where the message is matched, as a regular expression;
    // hence the escaped brackets.
    EXPECT_DEATH(
        {
            logToStandardError();
            ChunkProfilingSystem::checkDecompressions({record});
        },
        "quor_assert failed: chunkInfo.terrainArrayDecompressed\\[i\\] == "
        "chunkInfo.terrainArrayZSTDDecompressed\\[i\\]");
    // Byte 77 is put back so that byte 5 of the RLE copy is the one difference left, and the
    // message can name no other array.
    record.terrainArrayZSTDDecompressed[77] = 1;
    record.terrainArrayRLEDecompressed[5] = 0;
    EXPECT_DEATH(
        {
            logToStandardError();
            ChunkProfilingSystem::checkDecompressions({record});
        },
        "quor_assert failed: chunkInfo.terrainArrayDecompressed\\[i\\] == "
        "chunkInfo.terrainArrayRLEDecompressed\\[i\\]");
}

}  // namespace
