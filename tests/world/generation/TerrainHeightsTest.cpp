// Surface heights, biomes, world layer heights and mining hardness on designed worlds,
// with values worked out by hand.
#include <gtest/gtest.h>

#include "tests/world/TerrainTestSupport.h"

namespace {

// Cellular distance noise with a huge jitter: a constant far above the usual range.
FastNoiseLite hugeNoise(float atLeast, float atMost, float jitter) {
    for (int32_t seed = 1;; ++seed) {
        FastNoiseLite noise(seed);
        noise.setNoiseType(FastNoiseLite::NoiseType::Cellular);
        noise.setCellularJitter(jitter);
        noise.setFrequency(0.0f);
        const float value = noise.getNoise(0.0f, 0.0f);
        if (value >= atLeast && value <= atMost) {
            return noise;
        }
    }
}

TEST_F(DesignedTerrain, NormalizeNoiseValueMapsTheRangeOntoZeroToOne) {
    struct Case {
        float value;
        float range;
        float expected;
    };
    const Case cases[] = {
        {2.0f, 0.9f, 1.0f}, {0.0f, 0.9f, 0.5f}, {-2.0f, 0.9f, 0.0f}, {0.25f, 0.5f, 0.75f}, {-0.5f, 1.0f, 0.25f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeNoiseValue(c.value, c.range), c.expected) << c.value << " " << c.range;
    }
    EXPECT_TRUE(log.lines.empty());

    // A range of 0 or less would divide by zero: logged, and 0.
    EXPECT_EQ(normalizeNoiseValue(0.3f, 0.0f), 0.0f);
    EXPECT_EQ(normalizeNoiseValue(0.3f, -1.0f), 0.0f);
    EXPECT_EQ(log.count("normalizeNoiseValue: invalid usage", 2), 2u);
}

TEST_F(DesignedTerrain, SurfaceHeightFollowsTheWorldsFeatures) {
    struct Case {
        const char* world;
        void (*make)();
        int32_t x;
        int32_t z;
        int32_t expected;
    };
    const Case cases[] = {
        // Land: 127 plus half of the detail's 10.
        {"land", [] {}, 1000, -700, 132},
        {"land", [] {}, -40, 3, 132},
        // Sea floor 64 below the sea level, plus the detail; fading in between squared
        // distances 16,384 and 36,864 (f = 0.45 at 25,600: 28 blocks).
        {"sea", makeSea, 1000, 0, 68},
        {"sea", makeSea, 0, -160, 104},
        {"sea", makeSea, 100, 0, 132},
        // Mountains rise by trunc((0.5 x 25 + 215 - 132) x e): 95 in full, fading in
        // between squared distances 9,216 and 25,600.
        {"mountains", makeMountains, 1000, 0, 227},
        // e = 0.4375 (41 blocks) and b = 100: exactly C.
        {"mountains", makeMountains, 128, 0, 173},
        // e = 0.0478 (4 blocks), then pulled toward 132: 136 + 40 x (-4) / 100, truncated.
        {"mountains", makeMountains, 100, 0, 135},
        // A river's full bed: 127 - trunc((5 + 5) x f); 128 at f = 0.45.
        {"river", makeRiver, 1000, 0, 117},
        {"river", makeRiver, 160, 0, 128},
        // Squared distance at most 169: always 132.
        {"sea", makeSea, 13, 0, 132},
        {"mountains", makeMountains, 5, -12, 132},
        {"river", makeRiver, -12, -5, 132},
    };
    for (const Case& c : cases) {
        for (FastNoiseLite& channel : chunkManager->noiseGenerators) {
            channel = zeroNoise();
        }
        c.make();
        EXPECT_EQ(heightAt(c.x, c.z), c.expected) << c.world << " at " << c.x << ", " << c.z;
    }
}

TEST_F(DesignedTerrain, SurfaceHeightIsClampedToOneAndTwoHundredFiftyFour) {
    setChannel(NoiseChannel::SURFACE_DETAIL_RAW, hugeNoise(1000.0f, 1.0e8f, 100.0f));
    EXPECT_EQ(heightAt(1000, 0), 254);
    // A sum beyond the int32 range truncates to INT32_MIN, as the x86 conversion does.
    setChannel(NoiseChannel::SURFACE_DETAIL_RAW, hugeNoise(1.0e9f, 1.0e30f, 1.0e6f));
    EXPECT_EQ(heightAt(1000, 0), 1);
}

// x^2 + z^2 overflows a signed 32-bit sum from 46,341 on; unsigned, it still says "far".
TEST_F(DesignedTerrain, SquaredDistanceStaysRightFiftyThousandBlocksOut) {
    makeSea();
    EXPECT_EQ(heightAt(50000, 0), 68);
    EXPECT_EQ(heightAt(-50000, 0), 68);
    EXPECT_EQ(heightAt(30000, -40000), 68);
    // Chunk coordinates whose world coordinate passes the int32 range wrap, defined.
    EXPECT_EQ(getSurfaceHeight(INT32_MAX, 0, 31, 0), heightAt(-1, 0));
}

TEST_F(DesignedTerrain, BiomeIsTheFirstWhoseGridThresholdsTheValuesReach) {
    // The biome values are 50 and 50 here.
    addBiome(11, 25, 0);
    addBiome(12, 45, 0);
    addBiome(13, 10, 60);
    // Sorted by grid x descending: 12, 11, 13.
    ASSERT_EQ(chunkManager->biomes[0].id, 12u);
    ASSERT_EQ(chunkManager->biomes[1].id, 11u);
    EXPECT_EQ(getBiomeIndex(30, 0, 3, 3), 0);
    // High land lowers value A by a fifth of the height above 128: 227 gives 30.2.
    makeMountains();
    EXPECT_EQ(getBiomeIndex(30, 0, 3, 3), 1);
}

TEST_F(DesignedTerrain, BiomeIsZeroWhenNoneMatches) {
    addBiome(11, 60, 0);
    addBiome(12, 40, 70);
    // A biome without grid cells sorts first and never matches.
    chunkManager->registerBiome(13, 4, 3);
    EXPECT_EQ(chunkManager->biomes[0].id, 13u);
    EXPECT_EQ(getBiomeIndex(30, 0, 3, 3), 0);
    EXPECT_EQ(getBiomeIndex(0, 0, 0, 0), 0);
}

TEST_F(DesignedTerrain, LayerHeightsAreClampedToTheChunksHeight) {
    chunkManager->registerWorldLayer(-500, 0, 2, 0.0f, 0.0f, 1);
    chunkManager->registerWorldLayer(500, 0, 3, 0.0f, 0.0f, 2);
    chunkManager->registerWorldLayer(-6, 40, 4, 0.0f, 0.0f, 3);
    std::vector<int32_t> heights(static_cast<size_t>(MAX_WORLD_LAYERS) * CHUNK_COLUMN_COUNT, -1);
    computeLayerHeights(heights.data(), -7, 12);
    for (uint32_t column = 0; column < CHUNK_COLUMN_COUNT; ++column) {
        EXPECT_EQ(heights[column], 0);
        EXPECT_EQ(heights[CHUNK_COLUMN_COUNT + column], 255);
        // Perlin noise at frequency 0 is 0: the base height alone.
        EXPECT_EQ(heights[2 * CHUNK_COLUMN_COUNT + column], 122);
    }
    EXPECT_EQ(heights[3 * CHUNK_COLUMN_COUNT], -1) << "only registered layers are written";
}

TEST_F(DesignedTerrain, MiningHardnessFollowsTheLayersBlockTypes) {
    addTerrainBlockType(201, 2, 1);
    addTerrainBlockType(202, 6, 3);
    chunkManager->registerWorldLayer(-6, 0, 2, 0.0f, 0.0f, 1);   // height 122, hardness 1
    chunkManager->registerWorldLayer(-68, 0, 6, 0.0f, 0.0f, 2);  // height 60, hardness 3
    chunkManager->registerWorldLayer(-100, 0, 9, 0.0f, 0.0f, 3);  // no terrain block type
    log.lines.clear();

    EXPECT_EQ(getLayerHeightForMiningHardness(4, -2, 5, 6, 3), 60);
    EXPECT_EQ(getLayerHeightForMiningHardness(4, -2, 5, 6, 1), 122);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(getLayerHeightForMiningHardness(4, -2, 5, 6, 7), 122);
    EXPECT_EQ(log.count("getLayerHeightForMiningHardness failed!", 2), 1u);

    // The last layer that reaches the height wins.
    EXPECT_EQ(getMiningHardnessAtHeight(4, -2, 5, 50, 6), 3);
    EXPECT_EQ(getMiningHardnessAtHeight(4, -2, 5, 100, 6), 1);
    EXPECT_EQ(getMiningHardnessAtHeight(4, -2, 5, 123, 6), 0);
}

}  // namespace
