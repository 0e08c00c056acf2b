// The fill of one column of a new chunk on designed worlds: surface and filler blocks,
// water and lakes, world layers, mountain caps, the site plateau and bedrock.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/world/TerrainTestSupport.h"
#include "world/LongChunkSystem.h"
#include "world/generation/TerrainColumn.h"

namespace {

// Fills single columns through fillTerrainColumn and checks their blocks, liquids and recorded
// tops. The fixture prepares a world with bedrock, one stone layer, a mud liquid and one biome,
// and each test then bends the noise or adds biome layer entries. A FilledChunk computes the layer
// heights when it is built, hands its arrays to the fill, and answers questions about the column
// filled last. World layers therefore have to be registered before a FilledChunk is built, and a
// check means something only after a fill.
constexpr uint8_t COLUMN_BEDROCK = 1;
constexpr uint8_t COLUMN_STONE = 2;
constexpr uint8_t COLUMN_DIRT = 3;
constexpr uint8_t COLUMN_GRASS = 4;
constexpr uint8_t COLUMN_SAND = 5;
constexpr uint8_t COLUMN_WATER_IDX = 1;
constexpr uint64_t COLUMN_MUD = 501;
// Liquid indices and block types are separate number ranges: 4 is mud in the liquid array but
// grass in the block array. The 64-bit 501 is the id mud is registered under; the fill stores this
// byte.
constexpr uint8_t COLUMN_MUD_IDX = 4;
constexpr uint64_t MEADOW_LAYER = 60;
// The stone layer's top: -80 + 128.
constexpr int32_t STONE_TOP = 48;

// A chunk's arrays, all zero before its columns are filled, and checks on the column
// filled last.
struct FilledChunk {
    // The heights of the whole chunk are taken here once, so a layer registered later is not seen
    // by this chunk.
    FilledChunk(int32_t chunkX, int32_t chunkZ) : chunkX(chunkX), chunkZ(chunkZ) {
        computeLayerHeights(layerHeights.data(), chunkX, chunkZ);
    }

    // Fills one column and remembers it for the checks. The arrays are not cleared between calls,
    // so other columns keep their contents. Returning the object lets a caller chain height() onto
    // the fill.
    FilledChunk& fill(int32_t localX, int32_t localZ, const LongChunkEntityData* site = nullptr,
                      int32_t biomeIndex = 0) {
        // x runs fastest, then z: local (3, 4) is column 3 + 4 x 32 = 131.
        column = static_cast<uint32_t>(localX + localZ * CHUNKSIZE_XZ);
        fillTerrainColumn({chunkX, chunkZ, localX, localZ, biomeIndex, layerHeights.data(), site, COLUMN_WATER_IDX},
                          {terrain.data(), liquidTypes.data(), liquidLevels.data(), surfaceHeight.data(),
                           surfaceBlockType.data(), mapTopBlockType.data()});
        return *this;
    }

    int32_t height() const { return surfaceHeight[column]; }
    // Blocks are stored as horizontal slices, one above the other, so a step up in y skips a whole
    // slice of columns. The liquid arrays share this layout.
    uint8_t block(int32_t y) const { return terrain[column + static_cast<uint32_t>(y) * CHUNK_COLUMN_COUNT]; }
    uint8_t liquid(int32_t y) const { return liquidTypes[column + static_cast<uint32_t>(y) * CHUNK_COLUMN_COUNT]; }
    uint8_t level(int32_t y) const { return liquidLevels[column + static_cast<uint32_t>(y) * CHUNK_COLUMN_COUNT]; }

    // Every block from y0 to y1 (both included) is of the type and holds no liquid.
    void expectBlocks(int32_t y0, int32_t y1, uint8_t type) const {
        for (int32_t y = y0; y <= y1; ++y) {
            EXPECT_EQ(block(y), type) << "y " << y;
            EXPECT_EQ(level(y), 0) << "y " << y;
        }
    }
    // A liquid cell is block type 0 with the liquid's index and the full level of 255.
    void expectLiquid(int32_t y0, int32_t y1, uint8_t liquidIdx) const {
        for (int32_t y = y0; y <= y1; ++y) {
            EXPECT_EQ(block(y), 0) << "y " << y;
            EXPECT_EQ(liquid(y), liquidIdx) << "y " << y;
            EXPECT_EQ(level(y), 255) << "y " << y;
        }
    }
    // The three records describe the topmost solid block, not the liquid over it: at sea they name
    // the floor.
    void expectTop(int32_t y, uint8_t type) const {
        EXPECT_EQ(surfaceHeight[column], y);
        EXPECT_EQ(surfaceBlockType[column], type);
        EXPECT_EQ(mapTopBlockType[column], type);
    }

    int32_t chunkX;
    int32_t chunkZ;
    // One slice of columns per possible layer. The parentheses matter: braces would make a vector
    // holding the size as its single element.
    std::vector<int32_t> layerHeights = std::vector<int32_t>(static_cast<size_t>(MAX_WORLD_LAYERS) * CHUNK_COLUMN_COUNT);
    std::vector<uint8_t> terrain = std::vector<uint8_t>(CHUNK_BLOCK_COUNT);
    std::vector<uint8_t> liquidTypes = std::vector<uint8_t>(CHUNK_BLOCK_COUNT);
    std::vector<uint8_t> liquidLevels = std::vector<uint8_t>(CHUNK_BLOCK_COUNT);
    std::array<int32_t, CHUNK_COLUMN_COUNT> surfaceHeight{};
    std::array<int32_t, CHUNK_COLUMN_COUNT> surfaceBlockType{};
    std::array<uint8_t, CHUNK_COLUMN_COUNT> mapTopBlockType{};
    uint32_t column = 0;
};

class TerrainColumn : public DesignedTerrain {
protected:
    // The base set-up comes first because the lines below change the world it prepares.
    void SetUp() override {
        DesignedTerrain::SetUp();
        chunkManager->bedrockBlockType = COLUMN_BEDROCK;
        chunkManager->registerWorldLayer(-80, 0, COLUMN_STONE, 0.0f, 0.0f, 1);
        // Mountain caps from 137 + trunc(0.5 x 30).
        chunkManager->fixedGenerationNoise.setFrequency(0.0f);
        addLiquid(COLUMN_MUD, COLUMN_MUD_IDX);
        addBiome(11, 0, 0);
        // Ties the biome to the entries added under this id. A biome without a base entry falls
        // back to the blocks it was registered with.
        chunkManager->biomes[0].baseBiomeLayerId = MEADOW_LAYER;
        addEntry(MEADOW_LAYER, [](BiomeLayerData& entry) {
            entry.entryKind = BIOME_LAYER_ENTRY_TERRAIN;
            entry.topBlockType = COLUMN_GRASS;
            entry.subsurfaceBlockType = COLUMN_DIRT;
            entry.underLiquidBlockType = COLUMN_SAND;
        });
        // Drops what the set-up logged, so a test can assert that the fill itself logged nothing.
        log.lines.clear();
    }
};

// Land is 132 high here, 127 plus half of the detail's 10. The ranges checked cover every y from 0
// to 255 without a gap, so a stray block anywhere in the column fails.
TEST_F(TerrainColumn, LandHasItsSurfaceBlockFillerTheWorldLayersAndBedrock) {
    FilledChunk land(10, 10);
    land.fill(3, 4);
    land.expectBlocks(133, 255, 0);
    land.expectBlocks(132, 132, COLUMN_GRASS);
    land.expectBlocks(STONE_TOP + 1, 131, COLUMN_DIRT);
    land.expectBlocks(1, STONE_TOP, COLUMN_STONE);
    land.expectBlocks(0, 0, COLUMN_BEDROCK);
    land.expectTop(132, COLUMN_GRASS);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(TerrainColumn, SeaFillsWithWaterOverTheUnderLiquidBlock) {
    makeSea();
    FilledChunk sea(-40, 3);
    // World column (-1249, 96) is far enough out for the full sea depth: the floor lies at 132 -
    // 64 = 68 and water reaches up to 127.
    sea.fill(31, 0);
    sea.expectBlocks(128, 255, 0);
    sea.expectLiquid(69, 127, COLUMN_WATER_IDX);
    sea.expectBlocks(68, 68, COLUMN_SAND);
    sea.expectBlocks(STONE_TOP + 1, 67, COLUMN_DIRT);
    sea.expectBlocks(1, STONE_TOP, COLUMN_STONE);
    sea.expectBlocks(0, 0, COLUMN_BEDROCK);
    sea.expectTop(68, COLUMN_SAND);
}

TEST_F(TerrainColumn, MountainsGetCapsOfTheFirstWorldLayer) {
    makeMountains();
    FilledChunk mountain(30, -30);
    mountain.fill(0, 0);
    mountain.expectBlocks(228, 255, 0);
    // The cap starts at 137 + 15 = 152 and includes the surface block, so no grass is left at 227.
    // Below it the usual filler continues down to the stone layer.
    mountain.expectBlocks(152, 227, COLUMN_STONE);
    mountain.expectBlocks(STONE_TOP + 1, 151, COLUMN_DIRT);
    mountain.expectBlocks(0, 0, COLUMN_BEDROCK);
    mountain.expectTop(227, COLUMN_STONE);
}

TEST_F(TerrainColumn, TerrainVariantReplacesTheBaseBlocks) {
    // A second entry under the same id: where its noise condition holds, its blocks replace those
    // of the base entry.
    addEntry(MEADOW_LAYER, [](BiomeLayerData& entry) {
        entry.usesNoise = true;
        entry.isTerrainVariant = true;
        entry.noiseThreshold = 40.0f;
        entry.topBlockType = 7;
        entry.subsurfaceBlockType = 8;
        entry.underLiquidBlockType = 9;
    });
    FilledChunk land(10, 10);
    land.fill(3, 4);
    land.expectBlocks(132, 132, 7);
    land.expectBlocks(STONE_TOP + 1, 131, 8);
    land.expectBlocks(1, STONE_TOP, COLUMN_STONE);
    land.expectTop(132, 7);

    // Far out at sea there is no variant; under water the base entry's block.
    makeSea();
    // A new chunk at the same position starts from zeroed arrays, so nothing of the higher land
    // can remain above the sea floor.
    FilledChunk sea(10, 10);
    sea.fill(3, 4);
    sea.expectBlocks(68, 68, COLUMN_SAND);
    sea.expectBlocks(STONE_TOP + 1, 67, COLUMN_DIRT);
}

TEST_F(TerrainColumn, BiomeWithoutBaseTerrainEntryUsesItsDefaultBlocks) {
    chunkManager->biomeGridCells.push_back({12, 0, 0});
    chunkManager->registerBiome(12, COLUMN_SAND, 9);
    // Registering a biome sorts the list, so the new one may be at either index; it is looked up
    // by id.
    const int32_t withoutLayer = chunkManager->biomes[0].id == 12 ? 0 : 1;
    FilledChunk land(10, 10);
    land.fill(3, 4, nullptr, withoutLayer);
    land.expectBlocks(132, 132, COLUMN_SAND);
    land.expectBlocks(STONE_TOP + 1, 131, 9);
    land.expectBlocks(1, STONE_TOP, COLUMN_STONE);
    land.expectBlocks(0, 0, COLUMN_BEDROCK);
}

TEST_F(TerrainColumn, LakesFillLandAt128To131OutsideTheFourOriginChunks) {
    addLakeEntry(MEADOW_LAYER, 40.0f, COLUMN_MUD, 6);
    makeLakeLand();

    FilledChunk far(10, 10);
    far.fill(3, 4);
    // Six blocks of mud, 122 to 127, lie over a bed at 121. The bed takes the under-liquid block
    // and becomes the recorded top.
    far.expectLiquid(122, 127, COLUMN_MUD_IDX);
    far.expectBlocks(121, 121, COLUMN_SAND);
    far.expectBlocks(0, 0, COLUMN_BEDROCK);
    far.expectTop(121, COLUMN_SAND);
    // Next to the origin chunks, on land at 131.
    FilledChunk nextToOrigin(1, 0);
    // World column (32, 0) is the first one past the origin chunks, which span -32 to 31, so the
    // exclusion ends exactly at the chunk border.
    nextToOrigin.fill(0, 0);
    nextToOrigin.expectLiquid(122, 127, COLUMN_MUD_IDX);

    for (auto [chunkX, chunkZ] : {std::pair{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}) {
        FilledChunk origin(chunkX, chunkZ);
        int32_t inLakeRange = 0;
        for (int32_t localZ = 0; localZ < CHUNKSIZE_XZ; ++localZ) {
            for (int32_t localX = 0; localX < CHUNKSIZE_XZ; ++localX) {
                origin.fill(localX, localZ);
                // Counts the columns low enough for a lake. Without the check after the loops, the
                // test would also pass on land too high to hold one.
                inLakeRange += origin.height() <= 131;
                // A lake would have lowered the surface to 121.
                ASSERT_GE(origin.height(), 130);
                ASSERT_EQ(origin.block(origin.height()), COLUMN_GRASS);
                ASSERT_EQ(origin.level(127), 0);
            }
        }
        EXPECT_GT(inLakeRange, 100) << chunkX << ", " << chunkZ;
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(TerrainColumn, SitePlateauRaisesLowLandAroundTheSite) {
    makeSea();
    LongChunkEntityData site{};
    site.aabb = {640, 100, 0, 20, 5, 20};  // centre (650, 10)
    site.shared_isFixedStartObject = 1;
    // Up to 50 blocks from the centre the plateau's 130 (85 - 35 with the site channel
    // at 0), fading to the land's own height at 85.
    FilledChunk centre(20, 0);
    // This is the centre itself, 20 x 32 + 10 = 650. The raised top gets grass, not the
    // under-liquid sand, and no water lies above it.
    centre.fill(10, 10, &site);
    centre.expectBlocks(130, 130, COLUMN_GRASS);
    centre.expectBlocks(131, 255, 0);
    centre.expectTop(130, COLUMN_GRASS);
    // The site is captured by reference, so the changes made to it further down apply to later
    // calls. Local z stays at the centre's 10, which makes the distance purely one along x.
    auto heightNearSite = [&](int32_t chunkX, int32_t localX) {
        FilledChunk chunk(chunkX, 0);
        return chunk.fill(localX, 10, &site).height();
    };
    // 60 blocks out: 68 + 62 x (1 - 10 / 35).
    EXPECT_EQ(heightNearSite(18, 14), 112);
    // 23 x 32 + 4 = 740 is 90 blocks out, past the fade's end at 85: the bare sea floor.
    EXPECT_EQ(heightNearSite(23, 4), 68);

    // Without the flag the site has no effect, even at its centre.
    site.shared_isFixedStartObject = 0;
    EXPECT_EQ(heightNearSite(20, 10), 68);
    // A site box from the host may lie anywhere.
    site.shared_isFixedStartObject = 1;
    // The z centre, INT32_MAX plus half of it, does not fit an int32. The column must still count
    // as far from the site and keep its own height.
    site.aabb = {INT32_MIN, 0, INT32_MAX, INT32_MAX, 1, INT32_MAX};
    EXPECT_EQ(heightNearSite(20, 10), 68);
}

}  // namespace
