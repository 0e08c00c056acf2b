// Preprocessing of a chunk's blocks on small fixtures: neighbour configurations and
// exposed faces between ranks, the top and bottom layers, tiler masks under a building,
// placeholders on the shared edge and the trim flags of blending types.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tests/world/meshing/MeshingTestSupport.h"
#include "world/ChunkManager.h"
#include "world/meshing/MeshPreprocessing.h"

namespace {

constexpr uint8_t PREPROCESS_STONE = 2;
constexpr uint8_t PREPROCESS_DIRT = 3;
constexpr uint8_t PREPROCESS_GRASS = 4;
constexpr uint8_t PREPROCESS_SAND = 5;
constexpr uint8_t FLOOR_ROCK = 9;
constexpr int32_t BIT_PLUS_X = 10;
constexpr int32_t BIT_MINUS_X = 8;
constexpr int32_t BIT_ABOVE = 16;

int32_t bit(int32_t n) {
    return 1 << n;
}

class MeshPreprocessing : public testing::Test {
protected:
    MeshPreprocessing() {
        for (uint8_t t : {PREPROCESS_STONE, PREPROCESS_DIRT, PREPROCESS_GRASS, PREPROCESS_SAND}) {
            ranks[t] = 1;
        }
        ranks[FLOOR_ROCK] = 8;
        for (uint8_t t : {PREPROCESS_DIRT, PREPROCESS_GRASS, PREPROCESS_SAND}) {
            infos[t].renderFlagB = 1;
        }
    }

    void preprocess(uint64_t chunkId = chunkIdOf(0, 0)) {
        preprocessChunk(chunkId, chunks.grid(), chunks.own(), placeholders, coveringBoxes, ranks, infos, tables());
    }

    static size_t idx(int32_t x, int32_t y, int32_t z) { return static_cast<size_t>(x + z * 32 + y * 1024); }
    int32_t configuration(int32_t x, int32_t y, int32_t z) { return tables().neighbourConfig[idx(x, y, z)]; }
    uint8_t faces(int32_t x, int32_t y, int32_t z) { return tables().faceFlags[idx(x, y, z)]; }
    int32_t tilerMask(int32_t x, int32_t y, int32_t z) { return tables().tilerMask[idx(x, y, z)]; }

    static MeshPreprocessingTables& tables() {
        static MeshPreprocessingTables shared;
        return shared;
    }

    NineChunks chunks;
    std::array<uint8_t, 256> ranks{};
    std::array<BlockRenderInfo, 256> infos{};
    std::vector<TerrainRemovalPlaceholder> placeholders;
    std::vector<MeshBuildingBox> coveringBoxes;
};

TEST_F(MeshPreprocessing, AdjacentBlocksOfOneRankSeeEachOtherAndHideTheFaceBetween) {
    chunks.set(5, 10, 5, PREPROCESS_STONE);
    chunks.set(6, 10, 5, PREPROCESS_DIRT);
    preprocess();
    EXPECT_EQ(configuration(5, 10, 5), bit(9) | bit(BIT_PLUS_X));
    EXPECT_EQ(configuration(6, 10, 5), bit(9) | bit(BIT_MINUS_X));
    constexpr uint8_t ALL = 63;
    EXPECT_EQ(faces(5, 10, 5), ALL & ~FaceBit::POS_X);
    EXPECT_EQ(faces(6, 10, 5), ALL & ~FaceBit::NEG_X);
    EXPECT_EQ(configuration(4, 10, 5), 0);
    EXPECT_EQ(faces(4, 10, 5), 0);
}

TEST_F(MeshPreprocessing, AHigherRankIgnoresALowerOneButNeitherShowsAFaceToTheOther) {
    ranks[PREPROCESS_STONE] = 2;
    chunks.set(5, 10, 5, PREPROCESS_STONE);
    chunks.set(6, 10, 5, PREPROCESS_DIRT);
    preprocess();
    EXPECT_EQ(configuration(5, 10, 5) & bit(BIT_PLUS_X), 0);
    EXPECT_NE(configuration(6, 10, 5) & bit(BIT_MINUS_X), 0);
    EXPECT_EQ(faces(5, 10, 5) & FaceBit::POS_X, 0);
    EXPECT_EQ(faces(6, 10, 5) & FaceBit::NEG_X, 0);
}

TEST_F(MeshPreprocessing, TheTopLayerShowsNothingAboveAndTheBottomLayerNothingBelow) {
    chunks.set(3, 255, 3, PREPROCESS_STONE);
    chunks.set(3, 0, 3, FLOOR_ROCK);
    chunks.set(8, 0, 8, PREPROCESS_STONE);
    preprocess();
    EXPECT_EQ(configuration(3, 255, 3) & bit(BIT_ABOVE), 0);
    EXPECT_EQ(faces(3, 255, 3) & FaceBit::POS_Y, 0);
    // The floor below the world is of rank 8: bits 0 to 4 set up to that rank.
    for (const auto& [x, z] : {std::array{3, 3}, std::array{8, 8}}) {
        EXPECT_EQ(configuration(x, 0, z) & 0x1F, 0x1F);
        EXPECT_EQ(faces(x, 0, z) & FaceBit::NEG_Y, 0);
        EXPECT_NE(faces(x, 0, z) & FaceBit::POS_Y, 0);
    }
}

TEST_F(MeshPreprocessing, ABuildingOnTheSurfaceClearsItsBlocksFromTheTilerMasks) {
    chunks.fillAll(9, PREPROCESS_GRASS);
    // A covering building of 3 x 3 standing on the grass at world (5..7, 10, 5..7).
    coveringBoxes.push_back({5, 10, 5, 3, 2, 3});
    preprocess();
    EXPECT_EQ(tilerMask(20, 9, 20), 0x1FF);
    EXPECT_EQ(tilerMask(6, 9, 6) & bit(4), 0);
    // West of the building: its east neighbour lies beneath it.
    EXPECT_EQ(tilerMask(4, 9, 6), 0x1FF & ~(bit(2) | bit(5) | bit(8)));
    // Not beneath: a block covered by one of its own type counts nowhere.
    chunks.set(20, 10, 21, PREPROCESS_GRASS);
    preprocess();
    EXPECT_EQ(tilerMask(20, 9, 20), 0x1FF & ~bit(7));
    // The top layer counts every neighbour of the same type.
    chunks.fillOwn(255, 255, PREPROCESS_GRASS);
    coveringBoxes = {{0, 256, 0, 32, 1, 32}};
    preprocess();
    EXPECT_EQ(tilerMask(10, 255, 10), 0x1FF & ~bit(4));
    // Nothing is left marked for the next chunk.
    EXPECT_EQ(std::count(tables().occupiedCells.begin(), tables().occupiedCells.end(), 1), 0);
}

TEST_F(MeshPreprocessing, APlaceholderOnTheSharedEdgeEmptiesTheBorderCellOnly) {
    chunks.fillAll(9, PREPROCESS_STONE);
    const uint64_t east = chunkIdOf(1, 0);
    placeholders.push_back({1, east, 3, 9, 5, 0});
    preprocess();
    EXPECT_EQ(faces(31, 9, 5), FaceBit::POS_Y);
    placeholders.push_back({2, east, 0, 9, 5, 0});
    preprocess();
    EXPECT_EQ(faces(31, 9, 5), FaceBit::POS_Y | FaceBit::POS_X);
    EXPECT_EQ(tables().blockTypes[borderedIdx(32, 9, 5)], 0);
    // The chunk's own placeholder empties its cell; one of a chunk two away is ignored.
    placeholders = {{3, chunkIdOf(0, 0), 10, 9, 10, 0}, {4, chunkIdOf(2, 0), 0, 9, 11, 0}};
    preprocess();
    EXPECT_EQ(faces(10, 9, 10), 0);
    EXPECT_EQ(faces(11, 9, 10), FaceBit::POS_Y | FaceBit::NEG_X);
    EXPECT_EQ(faces(10, 9, 11), FaceBit::POS_Y | FaceBit::NEG_Z);
}

TEST_F(MeshPreprocessing, APlaceholderOutsideTheVolumeIsLoggedAndSkipped) {
    LogCapture log;
    chunks.fillAll(9, PREPROCESS_STONE);
    placeholders.push_back({1, chunkIdOf(0, 0), 3, 400, 5, 0});
    preprocess();
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Invalid idx={}"});
    EXPECT_EQ(faces(3, 9, 5), FaceBit::POS_Y);
}

TEST_F(MeshPreprocessing, BlendingBlocksNextToOtherBlendingTypesAreTrimmed) {
    chunks.set(10, 20, 10, PREPROCESS_GRASS);
    chunks.set(11, 21, 11, PREPROCESS_SAND);   // another layer: no blend
    chunks.set(20, 20, 20, PREPROCESS_GRASS);
    chunks.set(21, 20, 21, PREPROCESS_SAND);   // diagonal neighbour in the same layer
    chunks.set(5, 20, 5, PREPROCESS_GRASS);
    chunks.set(6, 20, 5, PREPROCESS_STONE);    // does not blend
    chunks.set(5, 20, 20, PREPROCESS_GRASS);
    chunks.set(6, 20, 20, PREPROCESS_GRASS);   // the same type
    chunks.set(0, 20, 0, PREPROCESS_DIRT);
    chunks.set(-1, 0, 31, 20, 0, PREPROCESS_SAND);  // across the west edge
    preprocess();
    const uint8_t* trim = tables().trimFlags.data();
    EXPECT_EQ(trim[idx(10, 20, 10)], 0);
    EXPECT_EQ(trim[idx(20, 20, 20)], 1);
    EXPECT_EQ(trim[idx(21, 20, 21)], 1);
    EXPECT_EQ(trim[idx(5, 20, 5)], 0);
    EXPECT_EQ(trim[idx(6, 20, 5)], 0);
    EXPECT_EQ(trim[idx(5, 20, 20)], 0);
    EXPECT_EQ(trim[idx(0, 20, 0)], 1);
}

}  // namespace
