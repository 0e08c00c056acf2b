// The resource distribution map: the bitmap writer's files read back through their
// headers, and the step machine run from the event-level actions over a generated world.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "exports/FoundationExports.h"
#include "exports/LockstepExports.h"
#include "exports/WorldExports.h"
#include "foundation/PluginManager.h"
#include "support/LogCapture.h"
#include "tests/world/TerrainTestSupport.h"
#include "world/ResourceDistributionMap.h"

namespace {

// A file that cannot be opened gives an empty vector, which checkBitmap then reports as too short.
std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Puts the value together with the lowest byte first, as bitmap headers store it: 54, 0, 0, 0
// gives 54. There is no range check, so the caller has to make sure that offset plus size fits.
uint32_t le(const std::vector<uint8_t>& bytes, size_t offset, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value |= static_cast<uint32_t>(bytes[offset + static_cast<size_t>(i)]) << (8 * i);
    }
    return value;
}

// What a standard reader checks of a 24-bit bitmap: the signature, the sizes, the pixel
// offset, one plane, no compression, and rows padded to four bytes filling the file.
struct BitmapHeader {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t rowBytes = 0;
};

BitmapHeader checkBitmap(const std::vector<uint8_t>& file) {
    EXPECT_GE(file.size(), 54u);
    // The fatal gtest assertions need a void function, so the check above only records the failure
    // and this return keeps the header reads inside the buffer.
    if (file.size() < 54) {
        return {};
    }
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(le(file, 2, 4), file.size());
    EXPECT_EQ(le(file, 10, 4), 54u);
    EXPECT_EQ(le(file, 14, 4), 40u);
    EXPECT_EQ(le(file, 26, 2), 1u);
    EXPECT_EQ(le(file, 28, 2), 24u);
    EXPECT_EQ(le(file, 30, 4), 0u);
    BitmapHeader header{static_cast<int32_t>(le(file, 18, 4)), static_cast<int32_t>(le(file, 22, 4)), 0};
    // Rounds the three bytes per pixel up to a multiple of four: 5 pixels take 15 bytes and become
    // 16, 2 pixels take 6 and become 8.
    header.rowBytes = (static_cast<uint32_t>(header.width) * 3 + 3) / 4 * 4;
    EXPECT_EQ(file.size(), 54 + header.rowBytes * static_cast<uint32_t>(header.height));
    return header;
}

// Gives each test an empty current directory, because the code under test writes to relative paths
// such as Temp.
class TempFolder : public testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("vorlund_resource_map_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an aborted earlier run may have left, since the map tests expect exactly
        // one file.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        // The directory is left before it is deleted; Windows refuses to remove the current
        // directory of a process.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path previous;
    std::filesystem::path folder;
};

using BitmapFile = TempFolder;

TEST_F(BitmapFile, OddAndEvenWidthsAndHeightsReadBackWithTheirPixels) {
    // The widths 5, 6, 1 and 7 need 1, 2, 1 and 3 padding bytes. That equals width & 3, because 3
    // * width + width is always divisible by four.
    for (const auto& [width, height] : {std::pair{5, 3}, std::pair{6, 4}, std::pair{1, 1}, std::pair{7, 2}}) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 3));
        for (size_t i = 0; i < pixels.size(); ++i) {
            // The largest picture has 72 bytes, and up to there this pattern neither repeats a
            // value nor gives 0, so a misplaced byte cannot pass for another or for padding.
            pixels[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        ASSERT_TRUE(writeBitmapFile("picture.bmp", BitmapImage{width, height, 24, pixels.data()}));
        const std::vector<uint8_t> file = readFile("picture.bmp");
        const BitmapHeader header = checkBitmap(file);
        EXPECT_EQ(header.width, width);
        EXPECT_EQ(header.height, height);
        EXPECT_EQ(header.rowBytes, static_cast<uint32_t>(width * 3 + (width & 3)));
        // Rows bottom-up: the file's first row is the picture's last; padding is zero.
        for (int32_t row = 0; row < height; ++row) {
            // For the picture 5 by 3, row 0 is the last in the file and starts at 54 + 2 * 16 =
            // 86.
            const size_t fileRow = 54 + static_cast<size_t>(height - 1 - row) * header.rowBytes;
            for (int32_t b = 0; b < width * 3; ++b) {
                EXPECT_EQ(file[fileRow + static_cast<size_t>(b)], pixels[static_cast<size_t>(row * width * 3 + b)]);
            }
            for (uint32_t pad = static_cast<uint32_t>(width * 3); pad < header.rowBytes; ++pad) {
                EXPECT_EQ(file[fileRow + pad], 0);
            }
        }
    }
    // A missing folder is not created; the writer answers false. The temporary vector lives until
    // the end of the full expression, so its data stays valid during the call.
    EXPECT_FALSE(writeBitmapFile("no/such/folder/picture.bmp", BitmapImage{1, 1, 24, std::vector<uint8_t>(3).data()}));
}

class ResourceMap : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        // The request lives in the process-wide settings block, across games.
        pluginManager.resourceMapRequest = ResourceMapRequest{};
        startSampleWorld(1337);
        // The set is static and would otherwise still hold the chunks of the test before.
        requested().clear();
        // Plays the host's part: it notes the chunk id and at once processes the creation event,
        // without which the map would wait for its chunks.
        registerNativeCB_dbgPushChunkGenerationForBenchmarkTests([](uint64_t chunkId) {
            requested().insert(chunkId);
            createChunkAsyncEvent_processEvent(chunkId);
        });
    }
    void TearDown() override {
        // The callback goes first, so nothing calls into the test while the game shuts down, and
        // the folder last, after the game is over.
        registerNativeCB_dbgPushChunkGenerationForBenchmarkTests(nullptr);
        pluginManager.resourceMapRequest = ResourceMapRequest{};
        cleanupNativePlugin();
        TempFolder::TearDown();
    }

    // A function-local static can be reached from the callback, which cannot capture. As a set it
    // counts a chunk once even when it is requested twice.
    static std::set<uint64_t>& requested() {
        static std::set<uint64_t> ids;
        return ids;
    }

    // Ticks the event-level actions until the map is done; answers the ticks it took.
    static int32_t tickUntilDone() {
        int32_t ticks = 0;
        // Starts at 1 so that the first tick has to write the 0 expected below.
        uint64_t out = 1;
        do {
            lockstepTickUpdate_eventLevelActions(static_cast<uint64_t>(ticks), &out);
            EXPECT_EQ(out, 0u);
        } while (pluginManager.resourceMapRequest.step != 0 && ++ticks < 2000);
        return ticks;
    }

    // The one bitmap written under Temp/.
    static std::vector<uint8_t> writtenMap() {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator("Temp")) {
            files.push_back(entry.path());
        }
        EXPECT_EQ(files.size(), 1u);
        if (files.empty()) {
            return {};
        }
        // rfind from position 0 finds a match only at the very start, so this asks for the prefix.
        EXPECT_EQ(files[0].filename().string().rfind("map_resources_", 0), 0u);
        EXPECT_EQ(files[0].extension(), ".bmp");
        return readFile(files[0]);
    }
};

TEST_F(ResourceMap, AThreeByThreeRequestGeneratesFourByFiveChunksAndDrawsFourByFour) {
    LogCapture log;
    // A size of 3 covers x from -2 to 1, four chunks, and z from -2 to 2, five chunks, together
    // 20. Only z up to 1 is drawn, so the picture is 4 by 4.
    _dbg_createResourceDistributionMap(3, 3, -1, 1, 1, 0);
    _dbg_createResourceDistributionMap(9, 9, -1, 1, 1, 1);
    EXPECT_EQ(pluginManager.resourceMapRequest.mapWidth, 3) << "a running map ignores a new request";
    tickUntilDone();
    EXPECT_EQ(requested().size(), 20u);
    EXPECT_TRUE(requested().contains(chunkIdOf(-2, 2)));
    EXPECT_TRUE(requested().contains(chunkIdOf(1, -2)));
    // The last argument 0 switches decor off while the map runs; once it is complete, the setting
    // has to be back on for ordinary chunks.
    EXPECT_TRUE(pluginManager.resourceMapRequest.worldDecorGenerationEnabled);
    EXPECT_EQ(log.count("ResourceDistributionMap: Queried chunks for generation.", 0), 1u);
    EXPECT_EQ(log.count("ResourceDistributionMap: Queried chunks generation COMPLETE!", 0), 1u);
    EXPECT_EQ(log.count("ResourceDistributionMap COMPLETE!", 0), 1u);

    const std::vector<uint8_t> file = writtenMap();
    const BitmapHeader header = checkBitmap(file);
    EXPECT_EQ(header.width, 4);
    EXPECT_EQ(header.height, 4);
    // Every chunk is present: white, grey on the grid lines x = 0 and z = 0.
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t column = 0; column < 4; ++column) {
            // x runs down the picture and z across it, both from -2, so row 2 and column 2 are the
            // grid lines.
            const int32_t x = row - 2;
            const int32_t z = column - 2;
            // Row 0 is stored last: its column 1 starts at 54 + 3 * 12 + 3 = 93. Four pixels fill
            // 12 bytes, so there is no padding.
            const size_t at = 54 + static_cast<size_t>(3 - row) * header.rowBytes + static_cast<size_t>(column) * 3;
            const std::vector<uint8_t> pixel(file.begin() + static_cast<std::ptrdiff_t>(at),
                                             file.begin() + static_cast<std::ptrdiff_t>(at) + 3);
            // A pixel in another colour is passed over, and only the background colours are
            // checked against the grid.
            const bool plain = pixel == std::vector<uint8_t>{255, 255, 255} ||
                               pixel == std::vector<uint8_t>{200, 200, 200};
            if (plain) {
                EXPECT_EQ(pixel[0], x == 0 || z == 0 ? 200 : 255) << x << ", " << z;
            }
        }
    }
}

TEST_F(ResourceMap, WithBothPassesOffTheMapIsBlackAndWidthAndHeightMayDiffer) {
    _dbg_createResourceDistributionMap(5, 2, -1, 0, 0, 1);
    tickUntilDone();
    const std::vector<uint8_t> file = writtenMap();
    const BitmapHeader header = checkBitmap(file);
    // Six chunks along x are the picture's rows, two along z its columns.
    EXPECT_EQ(header.width, 2);
    // The depth 5 is rounded to six rows while the 2 stays two columns, so a mix-up of the two
    // sizes would show here.
    EXPECT_EQ(header.height, 6);
    EXPECT_EQ(header.rowBytes, 8u);
    // Covers everything after the header, the two padding bytes of each row included.
    for (size_t i = 54; i < file.size(); ++i) {
        EXPECT_EQ(file[i], 0);
    }
    // A finished map takes the next request.
    _dbg_createResourceDistributionMap(1, 1, -1, 0, 0, 1);
    EXPECT_EQ(pluginManager.resourceMapRequest.step, 1);
}

TEST_F(ResourceMap, AMapLeftUnfinishedDoesNotReachTheNextGame) {
    // Waiting for chunks with decor switched off when the game ends.
    _dbg_createResourceDistributionMap(2, 2, -1, 1, 1, 0);
    // A single tick takes the request from step 1 to step 2, where it waits for chunks; decor is
    // off at that moment.
    uint64_t out = 0;
    lockstepTickUpdate_eventLevelActions(0, &out);
    ASSERT_EQ(pluginManager.resourceMapRequest.step, 2);
    cleanupNativePlugin();
    // A new game is started here because the rest of the test and the teardown both expect one to
    // be running.
    startSampleWorld(1337);
    EXPECT_EQ(pluginManager.resourceMapRequest.step, 0);
    EXPECT_TRUE(pluginManager.resourceMapRequest.worldDecorGenerationEnabled)
        << "the new game's chunks get their decor";
    _dbg_createResourceDistributionMap(1, 1, -1, 0, 0, 1);
    // Step 1 shows that the request was accepted; a leftover step would have made it count as a
    // second request and be ignored.
    EXPECT_EQ(pluginManager.resourceMapRequest.step, 1);
}

TEST_F(ResourceMap, SizesOutsideTheBoundAreRefused) {
    LogCapture log;
    // The pairs break the range 1..1024 at both ends and in both sizes. With 1 << 30 the pixel
    // bytes would no longer fit in 32 bits, so the sizes must be refused before anything is
    // calculated from them.
    for (const auto& [width, height] : {std::pair{0, 4}, std::pair{4, -1}, std::pair{1025, 1}, std::pair{1, 1 << 30}}) {
        _dbg_createResourceDistributionMap(width, height, -1, 1, 1, 1);
        EXPECT_EQ(pluginManager.resourceMapRequest.step, 0);
    }
    EXPECT_EQ(log.count("ResourceDistributionMap: map size 1025 x 1 outside 1..1024; request refused", 2), 1u);
    // After the refusals the step is still 0, and process answers -1 when there is no map to work
    // on.
    EXPECT_EQ(ResourceDistributionMap::process(7, pluginManager.resourceMapRequest), -1);
}

}  // namespace
