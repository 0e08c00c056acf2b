// What biome layers make of a column on designed worlds: noise lakes, sub-biome patches
// and terrain variants, and the surface height with lakes applied.
#include <gtest/gtest.h>

#include "tests/world/TerrainTestSupport.h"

namespace {

constexpr uint64_t WATER = 500;
constexpr uint8_t WATER_IDX = 3;
constexpr uint64_t MUD = 501;
constexpr uint8_t MUD_IDX = 4;

class BiomeMap : public DesignedTerrain {
protected:
    void SetUp() override {
        DesignedTerrain::SetUp();
        addLiquid(WATER, WATER_IDX);
        addLiquid(MUD, MUD_IDX);
        log.lines.clear();
    }

    static bool lakeIn(uint64_t layerId, NoiseLake& lake) {
        return chunks_checkForNoiseBasedLiquidPlacement(40, -3, 7, 9, -1, layerId, lake);
    }
};

TEST_F(BiomeMap, NoiseLakeFadesInBetweenItsThresholdAndOnePointTwoTimesIt) {
    struct Case {
        float threshold;
        int32_t depth;
        bool expected;
        float factor;
        int32_t surface;
    };
    // The entry's noise is 50 on the threshold's scale; the lake is full from 1.2 times
    // the threshold and fades to nothing at the threshold.
    const Case cases[] = {
        {40.0f, 6, true, 1.0f, 121},
        {50.0f, 6, true, 0.0f, 126},
        {45.0f, 10, true, 1.0f - 4.0f / 9.0f, 122},
        {60.0f, 6, false, 1.0f, 0},
    };
    uint64_t layerId = 70;
    for (const Case& c : cases) {
        addLakeEntry(layerId, c.threshold, WATER, c.depth);
        NoiseLake lake;
        ASSERT_EQ(lakeIn(layerId, lake), c.expected) << c.threshold;
        if (c.expected) {
            EXPECT_EQ(lake.depth, c.depth);
            EXPECT_EQ(lake.liquidIdx, WATER_IDX);
            EXPECT_NEAR(lake.factor, c.factor, 1e-6f);
            EXPECT_EQ(lakeSurfaceHeight(lake), c.surface);
        }
        ++layerId;
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BiomeMap, NoiseLakeTakesTheLastMatchingEntryButASubLayersAnswerAtOnce) {
    addLakeEntry(70, 40.0f, WATER, 4);
    addLakeEntry(70, 40.0f, MUD, 8);
    addLakeEntry(70, 60.0f, WATER, 2);
    NoiseLake lake;
    ASSERT_TRUE(lakeIn(70, lake));
    EXPECT_EQ(lake.depth, 8);
    EXPECT_EQ(lake.liquidIdx, MUD_IDX);

    addLakeEntry(71, 40.0f, WATER, 9);
    addLakeEntry(72, 40.0f, MUD, 2).subLayerId = 71;
    addLakeEntry(72, 40.0f, MUD, 3);
    ASSERT_TRUE(lakeIn(72, lake));
    EXPECT_EQ(lake.depth, 9);
    EXPECT_EQ(lake.liquidIdx, WATER_IDX);

    // Through a biome's base layer.
    addBiome(11, 0, 0);
    chunkManager->biomes[0].baseBiomeLayerId = 70;
    ASSERT_TRUE(chunks_checkForNoiseBasedLiquidPlacement(40, -3, 7, 9, 0, 0, lake));
    EXPECT_EQ(lake.depth, 8);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BiomeMap, NoiseLakeFailuresAreLoggedAndAnswerFalse) {
    NoiseLake lake;
    addLakeEntry(70, 40.0f, WATER, 4);
    addLakeEntry(70, 40.0f, 999, 4);
    EXPECT_FALSE(lakeIn(70, lake));
    EXPECT_EQ(log.count("chunks_checkForNoiseBasedLiquidPlacement liquid template not found: 999", 2), 1u);

    EXPECT_FALSE(lakeIn(4343, lake));
    EXPECT_EQ(log.count("Sub Biome Layer Template not found! id: 4343", 2), 1u);
    addBiome(11, 0, 0);
    chunkManager->biomes[0].baseBiomeLayerId = 4242;
    EXPECT_FALSE(chunks_checkForNoiseBasedLiquidPlacement(40, -3, 7, 9, 0, 0, lake));
    EXPECT_EQ(log.count("Base Biome Layer Template not found! id: 4242", 2), 1u);

    // An unknown sub layer is only a false answer of its own: the entry still counts.
    addLakeEntry(73, 40.0f, WATER, 5).subLayerId = 4444;
    EXPECT_TRUE(lakeIn(73, lake));
    EXPECT_EQ(log.count("Sub Biome Layer Template not found! id: 4444", 2), 1u);
}

// Content whose layers name each other in a circle would recurse until the stack runs
// out: the descent stops, logged, and the layers' own entries still answer.
TEST_F(BiomeMap, SubLayersInACircleStopAtTheDepthLimit) {
    addLakeEntry(80, 40.0f, WATER, 5).subLayerId = 81;
    addLakeEntry(81, 40.0f, WATER, 6).subLayerId = 80;
    NoiseLake lake;
    EXPECT_TRUE(lakeIn(80, lake));
    EXPECT_EQ(log.count("Sub Biome Layer 81 nested deeper than 16 layers", 2), 1u);

    addEntry(82, [](BiomeLayerData& entry) { entry.subLayerId = 82; });
    EXPECT_FALSE(isSubLayerOverride(40, -3, 7, 0, 9, 82, true, false));
    addEntry(83, [](BiomeLayerData& entry) { entry.subLayerId = 83; });
    EXPECT_EQ(getColumnTerrainVariant(40, -3, 7, 0, 9, -1, 83), nullptr);
    EXPECT_EQ(log.count("Sub Biome Layer 82 nested deeper than 16 layers", 2), 1u);
    EXPECT_EQ(log.count("Sub Biome Layer 83 nested deeper than 16 layers", 2), 1u);
}

TEST_F(BiomeMap, SubLayerPatchesSuppressWhatTheirEntriesSay) {
    // Entry kind 4 with noise: a patch that keeps vegetation (not world decor) away.
    addEntry(90, [](BiomeLayerData& entry) {
        entry.entryKind = BIOME_LAYER_ENTRY_TERRAIN;
        entry.usesNoise = true;
        entry.noiseThreshold = 40.0f;
        entry.suppressesVegetation = true;
    });
    EXPECT_TRUE(isSubLayerOverride(40, -3, 7, 0, 9, 90, true, false));
    EXPECT_FALSE(isSubLayerOverride(40, -3, 7, 0, 9, 90, false, true));
    EXPECT_TRUE(isSubLayerOverride(40, -3, 7, 0, 9, 90, false, false));
    // Any other entry only leads to its sub layer.
    addEntry(91, [](BiomeLayerData& entry) { entry.subLayerId = 90; });
    EXPECT_TRUE(isSubLayerOverride(40, -3, 7, 0, 9, 91, true, false));
    // Below the threshold: no patch.
    addEntry(92, [](BiomeLayerData& entry) {
        entry.entryKind = BIOME_LAYER_ENTRY_TERRAIN;
        entry.usesNoise = true;
        entry.noiseThreshold = 60.0f;
        entry.suppressesVegetation = true;
    });
    EXPECT_FALSE(isSubLayerOverride(40, -3, 7, 0, 9, 92, true, false));
    EXPECT_TRUE(log.lines.empty());

    EXPECT_FALSE(isSubLayerOverride(40, -3, 7, 0, 9, 999, true, false));
    EXPECT_EQ(log.count("Layer Template not found! id: 999", 2), 1u);
    addEntry(93, [](BiomeLayerData& entry) { entry.subLayerId = 998; });
    EXPECT_FALSE(isSubLayerOverride(40, -3, 7, 0, 9, 93, true, false));
    EXPECT_EQ(log.count("Layer Template not found! id: 998", 2), 1u);

    // Never in the sea or a river.
    makeSea();
    EXPECT_FALSE(isSubLayerOverride(40, -3, 7, 0, 9, 90, true, false));
    setChannel(NoiseChannel::CONTINENT, zeroNoise());
    makeRiver();
    EXPECT_FALSE(isSubLayerOverride(40, -3, 7, 0, 9, 90, true, false));
}

TEST_F(BiomeMap, TerrainVariantIsTheLastMatchingVariantAwayFromMountainsSeaAndRivers) {
    addEntry(100, [](BiomeLayerData& entry) { entry.entryKind = BIOME_LAYER_ENTRY_TERRAIN; });
    auto variant = [](float threshold) {
        return [threshold](BiomeLayerData& entry) {
            entry.usesNoise = true;
            entry.isTerrainVariant = true;
            entry.noiseThreshold = threshold;
        };
    };
    addEntry(100, variant(40.0f));
    const BiomeLayerData* second = &addEntry(100, variant(45.0f));
    addEntry(100, variant(60.0f));
    EXPECT_EQ(getColumnTerrainVariant(40, -3, 7, 130, 9, -1, 100), second);

    // A sub layer's variant answers at once.
    addEntry(101, [](BiomeLayerData& entry) { entry.subLayerId = 100; });
    addEntry(101, variant(0.0f));
    EXPECT_EQ(getColumnTerrainVariant(40, -3, 7, 130, 9, -1, 101), second);

    // Through a biome's base layer.
    addBiome(11, 0, 0);
    chunkManager->biomes[0].baseBiomeLayerId = 100;
    EXPECT_EQ(getColumnTerrainVariant(40, -3, 7, 130, 9, 0, 0), second);

    // Mountains, sea and rivers keep variants out, but only beyond the origin's 96 blocks.
    for (void (*make)() : {makeMountains, makeSea, makeRiver}) {
        for (FastNoiseLite& channel : chunkManager->noiseGenerators) {
            channel = zeroNoise();
        }
        make();
        EXPECT_EQ(getColumnTerrainVariant(40, -3, 7, 130, 9, -1, 100), nullptr);
        EXPECT_EQ(getColumnTerrainVariant(2, 1, 20, 130, 20, -1, 100), nullptr);
        EXPECT_EQ(getColumnTerrainVariant(2, 1, 0, 130, 0, -1, 100), second) << "x 64, z 32";
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BiomeMap, HeightValueAtWorldPosLowersLakesOutsideTheOriginSquare) {
    addBiome(11, 0, 0);
    chunkManager->biomes[0].baseBiomeLayerId = 70;
    addLakeEntry(70, 40.0f, WATER, 6);

    // At 132 no lake lies.
    EXPECT_EQ(getHeightValueAtWorldPos(1000, 0), 132);

    makeLakeLand();
    EXPECT_EQ(heightAt(1000, 0), 130);
    EXPECT_EQ(getHeightValueAtWorldPos(1000, 0), 121);
    EXPECT_EQ(getHeightValueAtWorldPos(-700, 300), 121);
    // 131 near the origin, a lake just outside the square -32 to 31.
    EXPECT_EQ(getHeightValueAtWorldPos(32, 0), 121);
    EXPECT_EQ(getHeightValueAtWorldPos(0, -33), 121);
    for (auto [x, z] : {std::pair{31, 31}, {-32, -32}, {0, 20}, {-32, 31}}) {
        EXPECT_EQ(getHeightValueAtWorldPos(x, z), heightAt(x, z)) << x << ", " << z;
        EXPECT_GE(heightAt(x, z), 130);
    }
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
