// The terrain of the host's sample world, pinned: surface heights, biomes and world layer
// heights of a 64 x 64 block area at a fixed seed, compared with the checked-in file.
//
// The file was written once by this test (VORLUND_WRITE_TERRAIN_GOLDEN=1) after the
// height, biome and layer functions had been checked against their rules by the tests
// of TerrainHeightsTest.cpp; it guards them against any later change of a single bit.
// Rewrite it only for a deliberate change of world generation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/world/TerrainTestSupport.h"

namespace {

constexpr uint64_t GOLDEN_SEED = 20240611;
// Chunks 4 and 5 on both axes (squared distances 32,768 to 72,962): the end of the blend
// from the flat origin into the full terrain, land and sea floor, and both biomes.
constexpr int32_t GOLDEN_MIN_CHUNK = 4;
constexpr int32_t GOLDEN_CHUNKS = 2;
const char* const GOLDEN_PATH = VORLUND_SOURCE_DIR "/tests/world/golden/sample_world_terrain.txt";

std::string formatArea(const std::vector<ColumnTerrain>& area) {
    std::ostringstream out;
    out << "# x z height biome layer heights; seed " << GOLDEN_SEED << "\n";
    for (const ColumnTerrain& column : area) {
        out << column.x << ' ' << column.z << ' ' << column.height << ' ' << column.biome;
        for (int32_t height : column.layerHeights) {
            out << ' ' << height;
        }
        out << '\n';
    }
    return out.str();
}

TEST(TerrainGolden, SampleWorldAreaMatchesTheCheckedInFile) {
    startSampleWorld(GOLDEN_SEED);
    const std::string actual = formatArea(sampleTerrainArea(GOLDEN_MIN_CHUNK, GOLDEN_MIN_CHUNK, GOLDEN_CHUNKS));
    cleanupNativePlugin();

    if (std::getenv("VORLUND_WRITE_TERRAIN_GOLDEN") != nullptr) {
        std::ofstream(GOLDEN_PATH) << actual;
        GTEST_SKIP() << "wrote " << GOLDEN_PATH;
    }
    std::ifstream file(GOLDEN_PATH);
    ASSERT_TRUE(file) << GOLDEN_PATH;
    std::stringstream expected;
    expected << file.rdbuf();
    // Line by line, so that a failure names the first column that differs.
    std::istringstream expectedLines(expected.str());
    std::istringstream actualLines(actual);
    std::string expectedLine;
    std::string actualLine;
    int line = 0;
    while (std::getline(expectedLines, expectedLine)) {
        ++line;
        ASSERT_TRUE(std::getline(actualLines, actualLine)) << "missing line " << line;
        ASSERT_EQ(actualLine, expectedLine) << "line " << line;
    }
    EXPECT_FALSE(std::getline(actualLines, actualLine)) << "extra line " << line + 1;
    EXPECT_EQ(line, 1 + 64 * 64);
}

}  // namespace
