// Biome layers, their entries and decor lists, and the noise channels configured from
// noise templates, through the content exports with the library's code linked in; and
// the reset of the registered world by every game start.
#include <gtest/gtest.h>

#include <bit>
#include <tuple>

#include "exports/TemplateExports.h"
#include "exports/WorldExports.h"
#include "support/LogCapture.h"
#include "templates/TemplateManager.h"
#include "tests/world/ChunkTestSupport.h"

namespace {

// The upper half is nonzero so that a seed built from more than the low 32 bits would differ from
// the sums expected below, which all start from 1337.
constexpr uint64_t HIGH_WORD_SEED = 0x7777'0000'0000'0539ULL;  // low word 1337

// The arguments of templateManager_addBiomeLayerData.
struct LayerDataArgs {
    // The defaults make an entry that is accepted without a log line: noise on, FBm with three
    // octaves. A test overrides just the fields it is about, so a seed offset of 0 leaves the
    // entry's seed to be derived from the number of layers.
    int32_t entryKind = 4;
    int32_t placementChancePercent = 50;
    HostBool usesNoise = 1;
    int32_t seedOffset = 0;
    int32_t noiseType = 0;
    int32_t fractalType = 1;
    float frequency = 0.05f;
    int32_t octaves = 3;
    float lacunarity = 2.5f;
    float gain = 0.5f;
    // 0 and 3 are Euclidean and Distance2Add, and the jitter is 0.5. Each differs from the noise
    // library's own default, so a test can tell whether they were applied or left out.
    int32_t cellularDistanceFunction = 0;
    int32_t cellularReturnType = 3;
    float cellularJitter = 0.5f;
    float noiseThreshold = 70.0f;
    uint64_t subLayerId = 0;
    HostBool isTerrainVariant = 0;
    uint8_t top = 4, subsurface = 3, underLiquid = 5;
    HostBool suppressesWorldDecor = 0, suppressesVegetation = 0, placesNoiseLakes = 0;
    uint64_t lakeLiquidTemplateId = 0;
    int32_t lakeDepth = 0;
};

void addLayerData(uint64_t layerId, const LayerDataArgs& a) {
    // The two literal 9.0f stand in the places of weighted strength and ping-pong strength. Layer
    // data must ignore both, and 9.0 differs from the defaults 0.0 and 2.0, so a value that
    // slipped through would show in NoiseSettingsFollowTheNoiseType.
    templateManager_addBiomeLayerData(layerId, a.entryKind, a.placementChancePercent, a.usesNoise, a.seedOffset,
                                      a.noiseType, a.fractalType, a.frequency, a.octaves, a.lacunarity, 9.0f, a.gain,
                                      9.0f, a.cellularDistanceFunction, a.cellularReturnType, a.cellularJitter,
                                      a.noiseThreshold, a.subLayerId, a.isTerrainVariant, a.top, a.subsurface,
                                      a.underLiquid, a.suppressesWorldDecor, a.suppressesVegetation,
                                      a.placesNoiseLakes, a.lakeLiquidTemplateId, a.lakeDepth);
}

// The arguments of templateManager_setNoiseFromNoiseTemplate after the channel.
struct ChannelArgs {
    // Valid settings that mostly differ from the library's defaults. With noise type 0 and fractal
    // type 1, the cellular and warp values are passed but must have no effect; a test switches
    // them on with noise type 2 or fractal type 5.
    int32_t noiseType = 0;
    int32_t fractalType = 1;
    float frequency = 0.02f;
    int32_t octaves = 4;
    float lacunarity = 1.5f;
    float weightedStrength = 0.25f;
    float gain = 0.4f;
    float pingPongStrength = 3.0f;
    int32_t cellularDistanceFunction = 2;
    int32_t cellularReturnType = 0;
    float cellularJitter = 0.75f;
    int32_t domainWarpType = 2;
    float domainWarpAmp = 30.0f;
};

void setChannel(int32_t channel, const ChannelArgs& a) {
    // The channel picks the slot in chunkManager->noiseGenerators. The three arguments before it
    // are the same in every test, so differences between channels come from the channel number and
    // the settings alone.
    templateManager_setNoiseFromNoiseTemplate(1, "ignored", 2, channel, a.noiseType, a.fractalType, a.frequency,
                                              a.octaves, a.lacunarity, a.weightedStrength, a.gain,
                                              a.pingPongStrength, a.cellularDistanceFunction, a.cellularReturnType,
                                              a.cellularJitter, a.domainWarpType, a.domainWarpAmp);
}

class BiomeLayers : public testing::Test {
protected:
    // The order matters: the plugin must exist before a game start can reset its world, and the
    // log is cleared last so that tests can demand an empty log or an exact number of lines.
    void SetUp() override {
        initializePluginForChunks(HIGH_WORD_SEED);
        templateManager_initialize_gameStart();
        log.lines.clear();
    }
    void TearDown() override { cleanupNativePlugin(); }

    // The layer must have been added already, since the lookup result is dereferenced directly. A
    // bad entry index throws from at() and fails the test instead of reading past the vector.
    static BiomeLayerData& entry(uint64_t layerId, size_t idx) {
        return *chunkManager->getBiomeLayerById(layerId)->vec_layerData.at(idx);
    }
    // Varies just the kind and the weight. Kind 0 is filed as world decor and kind 1 as
    // vegetation. Creating kind 0 here leaves a log line, which tests that count lines must clear
    // first.
    static WorldDecorType* decorType(int32_t kind, int32_t weight) {
        return static_cast<WorldDecorType*>(
            WorldDecorGenerationSystem_createDecorType(1, 0, kind, 1, 1, 1, 0, 0, 0, 0, weight, 1, 0, 0));
    }

    LogCapture log;
};

// An entry's seed is fixed when the entry is added: low word + 13 for each layer added so far +
// 6759083. A seed offset other than 0 replaces both of those terms.
TEST_F(BiomeLayers, EntrySeedsCountTheLayersAddedSoFar) {
    templateManager_addBiomeLayer(10);
    templateManager_addBiomeLayer(11);
    addLayerData(10, {});
    LayerDataArgs ownOffset;
    ownOffset.seedOffset = 5;
    addLayerData(10, ownOffset);
    // Raises the count to three before the next entry, which therefore gets 3 * 13 = 39. The
    // entries already in layer 10 keep the seeds made from a count of two.
    templateManager_addBiomeLayer(12);
    addLayerData(12, {});
    // Two layers before: 1337 + 26 + 6759083; with an offset of its own: 1337 + 5.
    EXPECT_EQ(entry(10, 0).noise.seed(), 1337 + 26 + 6759083);
    EXPECT_EQ(entry(10, 1).noise.seed(), 1342);
    EXPECT_EQ(entry(12, 0).noise.seed(), 1337 + 39 + 6759083);
    EXPECT_EQ(chunkManager->biomeLayerCount, 3);
    // Adding a layer again replaces it and still counts.
    templateManager_addBiomeLayer(10);
    EXPECT_TRUE(chunkManager->getBiomeLayerById(10)->vec_layerData.empty());
    // The count follows the calls and not the distinct ids: four calls, three layers. The next
    // derived seed would thus use 4 * 13 = 52.
    EXPECT_EQ(chunkManager->biomeLayerCount, 4);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BiomeLayers, EntriesCarryTheirFieldsAndNoiseOnlyWhenTheyUseIt) {
    templateManager_addBiomeLayer(20);
    LayerDataArgs lake;
    lake.subLayerId = 99;
    lake.isTerrainVariant = 1;
    lake.suppressesVegetation = 1;
    lake.placesNoiseLakes = 1;
    lake.lakeLiquidTemplateId = 0x55;
    lake.lakeDepth = 4;
    addLayerData(20, lake);
    LayerDataArgs plain = lake;
    // Keeps all the lake fields set while noise is off, to show that they are dropped together
    // with the noise and not because they were missing.
    plain.usesNoise = 0;
    addLayerData(20, plain);
    LayerDataArgs dryNoise = lake;
    // A HostBool counts as true when it is exactly 1, so 2 must read as false. The depth of 4
    // passed along with it has to end up as 0 as well.
    dryNoise.placesNoiseLakes = 2;  // not a host true
    addLayerData(20, dryNoise);

    const BiomeLayerData& first = entry(20, 0);
    EXPECT_EQ(first.entryKind, 4);
    EXPECT_EQ(first.placementChancePercent, 50);
    EXPECT_EQ(first.subLayerId, 99u);
    EXPECT_TRUE(first.usesNoise);
    EXPECT_EQ(first.noiseThreshold, 70.0f);
    EXPECT_EQ(first.noise.frequency(), 0.05f);
    EXPECT_EQ(first.noise.lacunarity(), 2.5f);
    EXPECT_EQ(first.noise.fractalType(), FastNoiseLite::FractalType::FBm);
    EXPECT_EQ(first.topBlockType, 4);
    EXPECT_EQ(first.subsurfaceBlockType, 3);
    EXPECT_EQ(first.underLiquidBlockType, 5);
    EXPECT_TRUE(first.isTerrainVariant);
    EXPECT_TRUE(first.suppressesVegetation);
    EXPECT_FALSE(first.suppressesWorldDecor);
    EXPECT_TRUE(first.placesNoiseLakes);
    EXPECT_EQ(first.lakeLiquidTemplateId, 0x55u);
    EXPECT_EQ(first.lakeDepth, 4);
    // The list has room for 32 decors before the first is added;
    // DecorListsGrowBeyondTheirFirstCapacity starts from this number.
    EXPECT_EQ(first.decorList.capacity, 32u);
    EXPECT_EQ(first.decorListB.count, 0u);

    const BiomeLayerData& second = entry(20, 1);
    EXPECT_FALSE(second.usesNoise);
    // 1337 and 0.01 are also the noise library's defaults. Had the noise been configured, the seed
    // would be 1337 + 13 + 6759083 and the frequency 0.05.
    EXPECT_EQ(second.noise.seed(), 1337);
    EXPECT_EQ(second.noise.frequency(), 0.01f);
    EXPECT_EQ(second.noiseThreshold, 0.0f);
    EXPECT_EQ(second.lakeLiquidTemplateId, 0u);
    EXPECT_EQ(second.lakeDepth, 0);
    // Block types do not depend on noise, so they survive where the threshold and the lake fields
    // are zeroed.
    EXPECT_EQ(second.topBlockType, 4);

    EXPECT_FALSE(entry(20, 2).placesNoiseLakes);
    EXPECT_EQ(entry(20, 2).lakeDepth, 0);

    // Layer 77 was not added: the request is logged and nothing is stored for it.
    addLayerData(77, {});
    EXPECT_EQ(log.count("Biome Layer Template not found! id: 77", 2), 1u);
}

TEST_F(BiomeLayers, NoiseSettingsFollowTheNoiseType) {
    templateManager_addBiomeLayer(30);
    struct Case {
        int32_t noiseType;
        int32_t octaves;
        float gain;
        // The bounding is 1 divided by the sum of the octave amplitudes, using the absolute gain.
        // Three octaves at 0.5 give 1 + 0.5 + 0.25 = 1.75; two at -0.5 give 1 + 0.5 = 1.5. With
        // one octave or none the sum stays at 1.
        float bounding;
        bool cellular;
        // Follows from the noise type: the two OpenSimplex2 types rotate their 3D input by
        // default, cellular and Perlin noise do not.
        FastNoiseLite::TransformType3D transform;
    };
    const Case cases[] = {
        {0, 3, 0.5f, 1 / 1.75f, false, FastNoiseLite::TransformType3D::DefaultOpenSimplex2},
        {1, 1, 0.5f, 1.0f, false, FastNoiseLite::TransformType3D::DefaultOpenSimplex2},
        {2, 2, -0.5f, 1 / 1.5f, true, FastNoiseLite::TransformType3D::None},
        {3, 0, 0.5f, 1.0f, false, FastNoiseLite::TransformType3D::None},
    };
    // All cases go into one layer in order, so entry i belongs to case i in the second loop.
    for (const Case& c : cases) {
        LayerDataArgs args;
        args.noiseType = c.noiseType;
        args.octaves = c.octaves;
        args.gain = c.gain;
        addLayerData(30, args);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const FastNoiseLite& noise = entry(30, i).noise;
        const Case& c = cases[i];
        EXPECT_EQ(static_cast<int32_t>(noise.noiseType()), c.noiseType) << i;
        EXPECT_EQ(noise.octaves(), c.octaves) << i;
        EXPECT_EQ(noise.fractalBounding(), c.bounding) << i;
        EXPECT_EQ(noise.transformType3D(), c.transform) << i;
        // Only cellular noise takes the cellular arguments; the others keep 1, 1, 1.0.
        EXPECT_EQ(noise.cellularDistanceFunction(),
                  c.cellular ? FastNoiseLite::CellularDistanceFunction::Euclidean
                             : FastNoiseLite::CellularDistanceFunction::EuclideanSq)
            << i;
        EXPECT_EQ(noise.cellularReturnType(), c.cellular ? FastNoiseLite::CellularReturnType::Distance2Add
                                                         : FastNoiseLite::CellularReturnType::Distance)
            << i;
        EXPECT_EQ(noise.cellularJitter(), c.cellular ? 0.5f : 1.0f) << i;
        // Layer data take no weighted strength, ping-pong strength or warp.
        EXPECT_EQ(noise.weightedStrength(), 0.0f);
        EXPECT_EQ(noise.pingPongStrength(), 2.0f);
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BiomeLayers, OutOfRangeNoiseSettingsKeepTheirDefault) {
    templateManager_addBiomeLayer(31);
    LayerDataArgs args;
    // 6 is one past the last noise type, and -1 lies below the first fractal type. Each bad
    // setting is skipped and logged by itself, so one call can yield several messages and still
    // add its entry.
    args.noiseType = 6;
    args.fractalType = -1;
    args.octaves = 1000000;
    addLayerData(31, args);
    // Puts the first three settings back in range so that the second entry shows the cellular
    // checks alone. Noise type 2 is needed because other types do not take the cellular arguments.
    // 4 and 7 are each one past the last valid value.
    args.noiseType = 2;
    args.fractalType = 1;
    args.octaves = 3;
    args.cellularDistanceFunction = 4;
    args.cellularReturnType = 7;
    addLayerData(31, args);
    const FastNoiseLite& first = entry(31, 0).noise;
    EXPECT_EQ(first.noiseType(), FastNoiseLite::NoiseType::OpenSimplex2);
    // The fallback is the library's None, not the FBm that LayerDataArgs uses by default.
    EXPECT_EQ(first.fractalType(), FastNoiseLite::FractalType::None);
    EXPECT_EQ(first.octaves(), 3);
    const FastNoiseLite& second = entry(31, 1).noise;
    EXPECT_EQ(second.cellularDistanceFunction(), FastNoiseLite::CellularDistanceFunction::EuclideanSq);
    EXPECT_EQ(second.cellularReturnType(), FastNoiseLite::CellularReturnType::Distance);
    const std::string where = "templateManager_addBiomeLayerData: ";
    EXPECT_EQ(log.count(where + "invalid noise type 6", 2), 1u);
    EXPECT_EQ(log.count(where + "invalid fractal type -1", 2), 1u);
    EXPECT_EQ(log.count(where + "octave count 1000000 above 32", 2), 1u);
    EXPECT_EQ(log.count(where + "invalid cellular distance function 4", 2), 1u);
    EXPECT_EQ(log.count(where + "invalid cellular return type 7", 2), 1u);
    // Three messages from the first entry and two from the second; a valid setting must not be
    // logged.
    EXPECT_EQ(log.lines.size(), 5u);
}

TEST_F(BiomeLayers, DecorTypesAreFiledByKindAndPlacement) {
    templateManager_addBiomeLayer(40);
    addLayerData(40, {});
    // The second entry is the target below; the first exists to show that decor reaches the
    // addressed entry alone.
    addLayerData(40, {});
    WorldDecorType* rock = decorType(0, 3);
    WorldDecorType* bush = decorType(1, 5);
    log.lines.clear();  // world decor without a template
    // The lists with B feed the layer's secondary weight sum, the other two its primary sum. NONE
    // means the decor is filed nowhere and adds no weight.
    enum List { DECOR, VEGETATION, VEGETATION_B, DECOR_B, NONE };
    struct Case {
        WorldDecorType* decor;
        int32_t placement;
        List list;
    };
    // The same placement number means different things by kind: 1 files world decor but is invalid
    // for vegetation, while 2 does the reverse.
    const Case cases[] = {
        {rock, 0, DECOR}, {rock, 1, DECOR},        {rock, 6, DECOR_B}, {rock, 2, NONE},  {rock, 4, NONE},
        {bush, 0, VEGETATION}, {bush, 2, VEGETATION}, {bush, 3, VEGETATION_B}, {bush, 1, NONE},
    };
    // Worked out beside the calls: primary is 3 + 3 + 5 + 5 = 16, secondary 3 + 5 = 8. The
    // literals checked further down guard against a mistake in this bookkeeping.
    int32_t primary = 0;
    int32_t secondary = 0;
    for (const Case& c : cases) {
        templateManager_addBiomeLayerDecor(40, 1, c.decor, c.placement);
        if (c.list == DECOR || c.list == VEGETATION) {
            primary += c.decor->weight;
        } else if (c.list != NONE) {
            secondary += c.decor->weight;
        }
    }
    const BiomeLayerData& second = entry(40, 1);
    EXPECT_EQ(second.decorList.count, 2u);
    // The same decor was added twice and fills two slots; duplicates are kept and their weight
    // counts each time.
    EXPECT_EQ(second.decorList.items[1], rock);
    EXPECT_EQ(second.decorListB.count, 1u);
    EXPECT_EQ(second.vegetationList.count, 2u);
    EXPECT_EQ(second.vegetationListB.count, 1u);
    EXPECT_EQ(second.vegetationListB.items[0], bush);
    EXPECT_EQ(entry(40, 0).decorList.count, 0u);
    const BiomeLayer* layer = chunkManager->getBiomeLayerById(40);
    // The sums belong to the layer, not to an entry, so they span the decor of all its entries.
    EXPECT_EQ(layer->primaryWeightSum, primary);
    EXPECT_EQ(layer->secondaryWeightSum, secondary);
    EXPECT_EQ(primary, 16);
    EXPECT_EQ(secondary, 8);
    // World decor in an unknown placement is dropped silently; vegetation is logged.
    EXPECT_EQ(log.count("Invalid vegetation decor type: 1", 2), 1u);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(BiomeLayers, DecorListsGrowBeyondTheirFirstCapacity) {
    templateManager_addBiomeLayer(41);
    addLayerData(41, {});
    WorldDecorType* rock = decorType(0, 1);
    // The first 32 fit the initial capacity; the 33rd forces the list to grow.
    for (int i = 0; i < 33; ++i) {
        templateManager_addBiomeLayerDecor(41, 0, rock, 0);
    }
    EXPECT_EQ(entry(41, 0).decorList.count, 33u);
    // Growth adds half the old capacity plus one: 32 + 16 + 1 = 49.
    EXPECT_EQ(entry(41, 0).decorList.capacity, 32u + 16u + 1u);
    EXPECT_EQ(chunkManager->getBiomeLayerById(41)->primaryWeightSum, 33);
}

TEST_F(BiomeLayers, BadDecorRequestsAreRefused) {
    templateManager_addBiomeLayer(42);
    addLayerData(42, {});
    WorldDecorType* rock = decorType(0, 1);
    // The layer has one entry, so index 1 is the first one outside. With -1 it checks both ends of
    // the range.
    templateManager_addBiomeLayerDecor(42, 1, rock, 0);
    templateManager_addBiomeLayerDecor(42, -1, rock, 0);
    templateManager_addBiomeLayerDecor(43, 0, rock, 0);
    // The address of a plain int was not returned by createDecorType. It must be recognised by its
    // address, as reading decor fields from it would run past the int.
    int notHandedOut = 0;
    templateManager_addBiomeLayerDecor(42, 0, &notHandedOut, 0);
    EXPECT_EQ(log.count("templateManager_addBiomeLayerDecor: layer data index 1 outside the 1 entries of biome "
                        "layer 42",
                        2),
              1u);
    EXPECT_EQ(log.count("templateManager_addBiomeLayerDecor: layer data index -1 outside the 1 entries of biome "
                        "layer 42",
                        2),
              1u);
    EXPECT_EQ(log.count("Biome Layer Template not found! id: 43", 2), 1u);
    EXPECT_EQ(log.count("templateManager_addBiomeLayerDecor: unknown decor type", 2), 1u);
    // A refused request leaves both the list and the weight sum untouched.
    EXPECT_EQ(entry(42, 0).decorList.count, 0u);
    EXPECT_EQ(chunkManager->getBiomeLayerById(42)->primaryWeightSum, 0);
}

// The weights are the host's; the pick draws modulo their sum, which must not wrap.
TEST_F(BiomeLayers, ADecorWhoseWeightWouldWrapTheSumIsRefused) {
    templateManager_addBiomeLayer(44);
    addLayerData(44, {});
    // 2147483642, leaving room for exactly 5 more in the primary sum.
    WorldDecorType* heavy = decorType(0, INT32_MAX - 5);
    WorldDecorType* light = decorType(1, 5);
    // The most negative weight fits a sum of 0 once; a second one would pass the lower limit.
    WorldDecorType* sinking = decorType(1, INT32_MIN);
    log.lines.clear();
    templateManager_addBiomeLayerDecor(44, 0, heavy, 0);
    templateManager_addBiomeLayerDecor(44, 0, light, 0);   // the sum reaches INT32_MAX exactly
    templateManager_addBiomeLayerDecor(44, 0, light, 2);   // one more would wrap
    templateManager_addBiomeLayerDecor(44, 0, sinking, 3);  // a liquid list of its own: fits
    // INT32_MIN twice is -4294967296, so this one is refused. The message shows the full value,
    // which means the sum is worked out in more than 32 bits before it is compared.
    templateManager_addBiomeLayerDecor(44, 0, sinking, 3);
    const BiomeLayer* layer = chunkManager->getBiomeLayerById(44);
    EXPECT_EQ(layer->primaryWeightSum, INT32_MAX);
    EXPECT_EQ(layer->secondaryWeightSum, INT32_MIN);
    // One decor per list: the refused ones were not filed either, so lists and sums stay in step.
    // World decor and vegetation share the primary sum, which is why light can be refused because
    // of heavy.
    EXPECT_EQ(entry(44, 0).decorList.count, 1u);
    EXPECT_EQ(entry(44, 0).vegetationList.count, 1u);
    EXPECT_EQ(entry(44, 0).vegetationListB.count, 1u);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "templateManager_addBiomeLayerDecor: decor 1 of weight 5 refused: the weights of biome layer 44 "
                  "would sum to 2147483652",
                  "templateManager_addBiomeLayerDecor: decor 1 of weight -2147483648 refused: the weights of biome "
                  "layer 44 would sum to -4294967296"}));
}

TEST_F(BiomeLayers, BindingALayerToABiomeLogsWhatItCannotFind) {
    // Biome 8 exists while layer 5 does not; later layer 6 exists while biome 9 does not. Each
    // call thus misses one side and yields one message.
    chunks_registerBiome(8, 1, 1);
    templateManager_registerBiomeLayerWithBiome(5, 8);
    // An unknown layer is logged, the biome still takes its id.
    EXPECT_EQ(log.count("Could not find biome layer with id5", 2), 1u);
    EXPECT_EQ(chunkManager->findBiome(8)->baseBiomeLayerId, 5u);
    templateManager_addBiomeLayer(6);
    templateManager_registerBiomeLayerWithBiome(6, 9);
    EXPECT_EQ(log.count("Could not find biome with id9", 2), 1u);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(BiomeLayers, NoiseChannelsSeedFromTheLowWordOfTheWorldSeed) {
    // One offset for each channel, in channel order. Channels 0 and 11, 6 and 7, and 9 and 10
    // share an offset and so get the same seed.
    const uint32_t offsets[19] = {9533857, 2874736801u, 11092022, 410554,   92602,   215210,   612267,
                                  612267,  678330,      9587025,  9587025,  9533857, 6859041,  1182113,
                                  11041034, 8987562,    11101242, 38731,    13419};
    for (int32_t channel = 0; channel < 19; ++channel) {
        setChannel(channel, {});
        // Compared as unsigned because the addition wraps modulo 2^32; channel 1's offset is above
        // INT32_MAX.
        EXPECT_EQ(static_cast<uint32_t>(chunkManager->noiseGenerators[channel].seed()), 1337u + offsets[channel])
            << channel;
    }
    // The same wrap in signed form: 2874736801 - 4294967296 = -1420230495.
    EXPECT_EQ(chunkManager->noiseGenerators[1].seed(), 1337 - 1420230495);
    EXPECT_TRUE(log.lines.empty());

    // The nearest numbers outside 0 to 18, one on each side. Both are logged, and no generator may
    // be indexed with them.
    for (int32_t channel : {19, -1}) {
        setChannel(channel, {});
    }
    EXPECT_EQ(log.count("templateManager_setNoiseFromNoiseTemplate: Missing implementation!", 2), 2u);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(BiomeLayers, NoiseChannelsTakeEverySettingAndTheWarpOnlyForFractalType5) {
    setChannel(0, {});
    ChannelArgs warp;
    // Fractal type 5 is DomainWarpIndependent, the one that lets the warp type and amplitude
    // through.
    warp.fractalType = 5;
    setChannel(7, warp);
    ChannelArgs cellular;
    cellular.noiseType = 2;
    setChannel(4, cellular);

    const FastNoiseLite& plain = chunkManager->noiseGenerators[0];
    EXPECT_EQ(plain.frequency(), 0.02f);
    EXPECT_EQ(plain.octaves(), 4);
    EXPECT_EQ(plain.lacunarity(), 1.5f);
    EXPECT_EQ(plain.gain(), 0.4f);
    // Channels do take weighted strength and ping-pong strength, unlike biome layer data.
    EXPECT_EQ(plain.weightedStrength(), 0.25f);
    EXPECT_EQ(plain.pingPongStrength(), 3.0f);
    // Four octaves at gain 0.4 sum to 1 + 0.4 + 0.16 + 0.064 = 1.624. The products are written in
    // the order in which the library builds them, since the floats are compared exactly.
    EXPECT_EQ(plain.fractalBounding(), 1.0f / (1.0f + 0.4f + 0.4f * 0.4f + 0.4f * 0.4f * 0.4f));
    // The arguments asked for BasicGrid, 30.0 and jitter 0.75. The defaults seen here prove that
    // they were ignored for plain FBm noise.
    EXPECT_EQ(plain.domainWarpType(), FastNoiseLite::DomainWarpType::OpenSimplex2);
    EXPECT_EQ(plain.domainWarpAmp(), 1.0f);
    EXPECT_EQ(plain.cellularJitter(), 1.0f);

    const FastNoiseLite& warped = chunkManager->noiseGenerators[7];
    EXPECT_EQ(warped.fractalType(), FastNoiseLite::FractalType::DomainWarpIndependent);
    EXPECT_EQ(warped.domainWarpType(), FastNoiseLite::DomainWarpType::BasicGrid);
    // Derived from the warp type: BasicGrid needs no rotation of its 3D input, whereas
    // OpenSimplex2 warps would use one.
    EXPECT_EQ(warped.warpTransformType3D(), FastNoiseLite::TransformType3D::None);
    EXPECT_EQ(warped.domainWarpAmp(), 30.0f);

    const FastNoiseLite& cells = chunkManager->noiseGenerators[4];
    EXPECT_EQ(cells.cellularDistanceFunction(), FastNoiseLite::CellularDistanceFunction::Manhattan);
    EXPECT_EQ(cells.cellularReturnType(), FastNoiseLite::CellularReturnType::CellValue);
    EXPECT_EQ(cells.cellularJitter(), 0.75f);
    EXPECT_TRUE(log.lines.empty());
}

// What the world's registration leaves behind, for comparing two game starts.
struct RegisteredWorld {
    // In this order: layers 80 and 81, noise channel 3, world layer 0.
    std::vector<int32_t> seeds;
    std::vector<uint64_t> biomeOrder;
    uint32_t oreTypes = 0;
    uint32_t surfaceOreTypes = 0;
    uint32_t reservoirTypes = 0;
    size_t decorTypes = 0;
    size_t gridCells = 0;
    int32_t worldLayers = 0;
    int32_t biomeLayers = 0;
    uint8_t bedrock = 0;

    // Compares every member, so a field added here takes part in the comparison of the two starts
    // by itself.
    bool operator==(const RegisteredWorld&) const = default;
};

// Expects a freshly started game, because the layer seeds depend on how many layers were added
// before. It registers a little of each kind of content and returns a snapshot that holds values
// and no pointers into the world, so it stays usable after the next reset.
RegisteredWorld registerWorld() {
    auto oil = std::make_unique<ElementTemplate>();
    oil->id = 9;
    templateManager->registerElementTemplate(std::move(oil));
    chunks_registerBedrockIdx(1);
    chunks_registerTerrainType(2, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0);
    chunks_registerOreType(5, 6, 10, 90, 3, 1, 1, 1, 4, 4, 4, 0, 10, 0, 0, 5, 5);
    chunks_registerReservoirType(6, 9, 100, 7, 10, 20, 60, 1, 1, 1, 4, 4, 4, 0, 1, 5, 5, 0, 0);
    chunks_registerWorldLayer(-6, 4, 2, 0.02f, 0.0f, 3);
    chunks_registerBiome(70, 4, 3);
    chunks_registerBiome(71, 5, 5);
    WorldDecorGenerationSystem_createDecorType(1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0);
    // Adding each layer just before its entry gives the two different seeds: 13 is added for layer
    // 80 and 26 for layer 81.
    for (uint64_t layer : {80, 81}) {
        templateManager_addBiomeLayer(layer);
        addLayerData(layer, {});
    }
    templateManager_registerBiomeLayerWithBiome(80, 70);
    setChannel(3, {});

    RegisteredWorld world;
    for (uint64_t layer : {80, 81}) {
        world.seeds.push_back(chunkManager->getBiomeLayerById(layer)->vec_layerData[0]->noise.seed());
    }
    world.seeds.push_back(chunkManager->noiseGenerators[3].seed());
    world.seeds.push_back(chunkManager->worldLayerNoise[0]->seed());
    for (int32_t i = 0; i < chunkManager->biomeCount; ++i) {
        // Taken from the manager's own array and not from the calls above, so a change in how
        // biomes are ordered between two starts would show.
        world.biomeOrder.push_back(chunkManager->biomes[i].id);
    }
    world.oreTypes = chunkManager->oreTypes.count;
    world.surfaceOreTypes = chunkManager->surfaceOreTypes.count;
    world.reservoirTypes = chunkManager->reservoirTypes.count;
    world.decorTypes = chunkManager->vec_worldDecorTypes.size();
    world.gridCells = chunkManager->biomeGridCells.size();
    world.worldLayers = chunkManager->worldLayerCount;
    world.biomeLayers = chunkManager->biomeLayerCount;
    world.bedrock = chunkManager->bedrockBlockType;
    return world;
}

TEST_F(BiomeLayers, ASecondGameStartRegistersAndSeedsLikeTheFirst) {
    // A made-up address that this test compares and does not dereference. It marks the slot so
    // that its survival can be seen after the reset.
    auto* mesher = reinterpret_cast<VoxelMesher*>(0x1000);
    chunkManager->blockRenderInfos[2].voxelMesher = mesher;
    const RegisteredWorld first = registerWorld();
    EXPECT_EQ(first.seeds[0], 1337 + 13 + 6759083);
    EXPECT_EQ(first.oreTypes, 1u);
    // Set after the snapshot was taken: the map colours and channel 9 are not part of
    // RegisteredWorld and serve the reset checks below.
    chunks_registerMapColorPriority(3, 1, 2, 3, 4);
    setChannel(9, {});

    templateManager_initialize_gameStart();
    // Everything the content registration filled is as the chunk manager was created.
    EXPECT_EQ(chunkManager->biomeLayerCount, 0);
    EXPECT_TRUE(chunkManager->umap_biomeLayers.empty());
    // Back to the library's defaults; before the reset this channel's seed was 1337 + 9587025.
    EXPECT_EQ(chunkManager->noiseGenerators[9].seed(), 1337);
    EXPECT_EQ(chunkManager->noiseGenerators[9].frequency(), 0.01f);
    EXPECT_EQ(chunkManager->oreTypes.count + chunkManager->surfaceOreTypes.count +
                  chunkManager->undergroundOreTypes.count + chunkManager->reservoirTypes.count,
              0u);
    EXPECT_TRUE(chunkManager->reservoirTypesById.empty());
    EXPECT_TRUE(chunkManager->vec_worldDecorTypes.empty());
    EXPECT_TRUE(chunkManager->map_decorTypesByBot.empty());
    EXPECT_EQ(chunkManager->worldLayerCount, 0);
    // The pointer itself must be null, not just the layer count 0, so that no noise of the
    // previous game is left behind.
    EXPECT_EQ(chunkManager->worldLayerNoise[0], nullptr);
    EXPECT_EQ(chunkManager->biomeCount, 0);
    EXPECT_EQ(chunkManager->bedrockBlockType, 0);
    EXPECT_EQ(chunkManager->terrainTypeInfos[2].reserved, 0);
    // Same record as the mesher checked next: the reset has to clear the registered fields one by
    // one and may not wipe the whole record.
    EXPECT_EQ(chunkManager->blockRenderInfos[2].isTerrain, 0);
    // The meshers are not registered per game: they stay.
    EXPECT_EQ(chunkManager->blockRenderInfos[2].voxelMesher, mesher);
    EXPECT_EQ(chunkManager->mapColorPriorities[3]->values[0], 0);

    // This would fail if the layer count survived the reset: layer 80 would then be seeded with 3
    // * 13 = 39 instead of 13.
    EXPECT_EQ(registerWorld(), first);
    // Covers both registrations and the reset between them: registering the same ids again, such
    // as element 9, must not be reported as a problem.
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
