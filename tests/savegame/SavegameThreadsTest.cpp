// A load decompresses the chunks' terrain frames on the job queue's workers before it
// makes the chunks; the chunks keep their checks and log lines, whatever the workers.
#include <gtest/gtest.h>

#include <zstd.h>

#include <fstream>
#include <iterator>

#include "tests/items/CraftingTestSupport.h"
#include "tests/savegame/SavegameTestSupport.h"
#include "world/ChunkManager.h"

namespace {

using namespace craftingtest;

// The small world's document with the second chunk's terrain frame broken inside: the
// frame still names a whole terrain array, but does not decompress.
std::vector<uint8_t> documentWithABrokenTerrain(uint64_t& brokenChunk) {
    std::ifstream file(VORLUND_SOURCE_DIR "/tests/savegame/golden/small_world.msgpack", std::ios::binary);
    std::vector<uint8_t> document{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string key = "bin_terrainData";
    auto at = document.begin();
    for (int chunk = 0; chunk < 2; ++chunk) {
        at = std::search(at + 1, document.end(), key.begin(), key.end());
    }
    EXPECT_NE(at, document.end());
    const auto frame = at + static_cast<std::ptrdiff_t>(key.size()) + 2;
    const size_t size = *(frame - 1);
    std::vector<uint8_t> scratch(CHUNK_BLOCK_COUNT);
    for (size_t i = size; i-- > 0;) {
        std::vector<uint8_t> broken(frame, frame + static_cast<std::ptrdiff_t>(size));
        broken[i] ^= 0xff;
        if (ZSTD_getFrameContentSize(broken.data(), broken.size()) == CHUNK_BLOCK_COUNT &&
            ZSTD_isError(ZSTD_decompress(scratch.data(), scratch.size(), broken.data(), broken.size()))) {
            frame[static_cast<std::ptrdiff_t>(i)] ^= 0xff;
            break;
        }
    }
    brokenChunk = chunkIdOf(1, 0);
    return document;
}

class SavegameLoadThreads : public CraftingTest, public testing::WithParamInterface<int32_t> {};

TEST_P(SavegameLoadThreads, ABrokenTerrainFrameIsRefusedAndTheOtherChunksLoad) {
    LibrarySettings settings;
    settings.workerThreads = GetParam();
    startGame(4, chainRecipes(), settings);
    uint64_t broken = 0;
    const std::vector<uint8_t> document = documentWithABrokenTerrain(broken);
    log.lines.clear();
    loadThroughExports(document);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0].message.rfind("chunk_t::readSavegameSections: terrain of chunk " + std::to_string(broken) +
                                             " does not decompress: ",
                                         0),
              0u);
    EXPECT_EQ(log.messages()[1], "chunk_t::createFromSavegame: chunk " + std::to_string(broken) + " refused");
    // Its critters are not taken back either.
    EXPECT_EQ(log.messages()[2], "ChunkManager::finalizeSavegameLoad: chunk missing!");
    EXPECT_EQ(chunkManager->map_chunks.size(), 3u);
    EXPECT_EQ(chunkManager->findChunk(broken), nullptr);
    EXPECT_NE(characterManager->findCharacter(PLAYER), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Workers, SavegameLoadThreads, testing::Values(1, 4));

}  // namespace
