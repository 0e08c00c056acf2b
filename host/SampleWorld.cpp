#include <string>
#include <vector>

#include "host/ContentHash.h"
#include "host/SampleContent.h"
#include "host/TemplateExportTypes.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

// Terrain block types' world-generation flags and decor masks.
constexpr int32_t NO_VEGETATION = 0x2;
constexpr int32_t PLANTABLE_MASK = 0x1;
constexpr int32_t SANDY_MASK = 0x2;
// Decor flag of the registry's terrain block type: plantable ground.
constexpr int32_t PLANTABLE_GROUND = 0x1;

struct TerrainRecord {
    const char* identifier;
    const char* name;
    uint8_t blockIdx;
    bool removable;
    int32_t miningHardness;
    float red, green, blue;
    int32_t generationFlags;
    int32_t decorMask;
};

// identifier        name       byte  removable  hardness  map colour            gen flags      decor mask
const TerrainRecord TERRAIN[] = {
    {"_base_bedrock",  "Bedrock", 1,    false,     0,        0.20f, 0.20f, 0.22f,  NO_VEGETATION, 0},
    {"_base_stone",    "Stone",   2,    true,      1,        0.50f, 0.50f, 0.52f,  NO_VEGETATION, 0},
    {"_base_dirt",     "Dirt",    3,    true,      0,        0.45f, 0.32f, 0.20f,  0,             PLANTABLE_MASK},
    {"_base_grass",    "Grass",   4,    true,      0,        0.30f, 0.60f, 0.22f,  0,             PLANTABLE_MASK},
    {"_base_sand",     "Sand",    5,    true,      0,        0.90f, 0.82f, 0.55f,  0,             SANDY_MASK},
};
constexpr uint8_t BEDROCK = 1;
constexpr uint8_t STONE = 2;
constexpr uint8_t DIRT = 3;
constexpr uint8_t GRASS = 4;
constexpr uint8_t SAND = 5;

// The water: its liquid number in the liquid cells and the element it yields.
constexpr const char* WATER = "_base_water";
constexpr int32_t WATER_LIQUID_IDX = 1;

struct BiomeRecord {
    const char* identifier;
    uint8_t defaultTopBlock;
    uint8_t defaultFillerBlock;
};

// The biome grid file (host/content/biome_grid.bin) places them.
const BiomeRecord BIOMES[] = {
    {"_base_meadow", GRASS, DIRT},
    {"_base_dunes",  SAND,  SAND},
};

// Layer-data noise: OpenSimplex2 (type 0) FBm (fractal 1).
struct LayerEntryRecord {
    bool usesNoise;
    int32_t seedOffset;
    float frequency;
    float threshold;
    bool isTerrainVariant;
    uint8_t top, subsurface, underLiquid;
};

struct BiomeLayerRecord {
    const char* identifier;
    // The biome whose base layer it is.
    const char* biome;
    std::vector<LayerEntryRecord> entries;
};

// The first entry of each layer is its base terrain (kind 4 without noise); the meadow's
// second is a terrain variant: bare dirt where its noise reaches 70.
const BiomeLayerRecord BIOME_LAYERS[] = {
    {"_base_meadow", "_base_meadow", {{false, 0, 0.0f,  0.0f,  false, GRASS, DIRT, SAND},
                                      {true,  0, 0.05f, 70.0f, true,  DIRT,  DIRT, SAND}}},
    {"_base_dunes",  "_base_dunes",  {{false, 0, 0.0f,  0.0f,  false, SAND,  SAND, SAND}}},
};
constexpr int32_t TERRAIN_ENTRY = 4;

struct NoiseChannelRecord {
    int32_t noiseType;
    int32_t fractalType;
    float frequency;
    int32_t octaves;
    // Domain-warp channels (fractal type 5) only.
    float warpAmp;
};

// Noise types: 0 OpenSimplex2; fractals: 0 none, 1 FBm, 2 ridged, 5 domain warp.
// channel  noise  fractal  frequency  octaves  warp amp       use
const NoiseChannelRecord NOISE_CHANNELS[] = {
    {0,     1,       0.0015f,   4,       0.0f},   // 0 continent
    {0,     1,       0.01f,     3,       0.0f},   // 1 surface detail
    {0,     1,       0.03f,     2,       0.0f},   // 2 surface detail (raw)
    {0,     1,       0.002f,    3,       0.0f},   // 3 mountain mask
    {0,     2,       0.02f,     3,       0.0f},   // 4 mountain detail
    {0,     1,       0.005f,    3,       0.0f},   // 5 mountain height
    {0,     2,       0.003f,    1,       0.0f},   // 6 first river
    {0,     5,       0.005f,    1,       40.0f},  // 7 warp of the first river
    {0,     1,       0.05f,     2,       0.0f},   // 8 river banks
    {0,     2,       0.006f,    1,       0.0f},   // 9 second river
    {0,     5,       0.008f,    1,       25.0f},  // 10 warp of the second river
    {0,     1,       0.001f,    3,       0.0f},   // 11 biome value A
    {0,     1,       0.001f,    3,       0.0f},   // 12 biome value B
    {0,     5,       0.002f,    1,       60.0f},  // 13 warp of the biome values
    {0,     0,       0.01f,     3,       0.0f},   // 14
    {0,     0,       0.01f,     3,       0.0f},   // 15
    {0,     0,       0.01f,     3,       0.0f},   // 16
    {0,     0,       0.01f,     3,       0.0f},   // 17
    {0,     1,       0.05f,     2,       0.0f},   // 18 site plateau
};

// Stone below the surface: its top lies about 6 blocks under height 128.
constexpr int32_t STONE_LAYER_BASE_HEIGHT = -6;
constexpr int32_t STONE_LAYER_AMPLITUDE = 4;
constexpr float STONE_LAYER_FREQUENCY = 0.02f;
constexpr int32_t STONE_LAYER_SEED_OFFSET = 101;

uint64_t id(TemplateKind kind, const char* identifier) {
    return templateId(kind, identifier);
}

void registerBlockTypes(const NativeLibrary& library, ContentSummary& summary) {
    auto addTerrainBlockType = library.get<native::AddTerrainBlockTypeFn>("templateManager_addTerrainBlockType");
    auto setDecorFlag = library.get<native::SetTerrainBlockTypeFlagFn>("templateManager_setTerrainBlockTypeDecorFlag");
    auto registerTerrainType = library.get<native::RegisterTerrainTypeFn>("chunks_registerTerrainType");
    for (const TerrainRecord& terrain : TERRAIN) {
        const uint64_t typeId = id(TemplateKind::TerrainBlockType, terrain.identifier);
        addTerrainBlockType(typeId, terrain.identifier, 0, terrain.name, "", terrain.blockIdx,
                            terrain.removable ? 1 : 0, 0, 0, terrain.red, terrain.green, terrain.blue, 0, 0, 0, 0,
                            terrain.miningHardness, 0, 0, 0, 0);
        if (terrain.decorMask & PLANTABLE_MASK) {
            setDecorFlag(typeId, PLANTABLE_GROUND);
        }
        // The block byte doubles as the texture index of the meshers.
        registerTerrainType(terrain.blockIdx, terrain.blockIdx, 0, 0, 0, 0, 0, terrain.generationFlags,
                            terrain.decorMask, 1, 0);
        ++summary.terrainBlockTypes;
    }
    library.get<native::RegisterBedrockIdxFn>("chunks_registerBedrockIdx")(BEDROCK);
    library.get<native::RegisterWorldLayerFn>("chunks_registerWorldLayer")(
        STONE_LAYER_BASE_HEIGHT, STONE_LAYER_AMPLITUDE, STONE, STONE_LAYER_FREQUENCY, 0.0f, STONE_LAYER_SEED_OFFSET);
    ++summary.worldLayers;
}

void registerWater(const NativeLibrary& library, ContentSummary& summary) {
    auto addLiquid = library.get<native::AddLiquidTemplateFn>("templateManager_addLiquidTemplate");
    addLiquid(id(TemplateKind::Liquid, WATER), WATER, 0, "Water", "", id(TemplateKind::Element, WATER),
              WATER_LIQUID_IDX, 0, 0, 0, 0);
    ++summary.liquids;
}

void registerBiomes(const NativeLibrary& library, const std::string& contentDir, ContentSummary& summary) {
    // The grid first: a biome takes its thresholds from the cells already loaded.
    const std::string grid = contentDir + "/biome_grid.bin";
    library.get<native::LoadBiomeGridFromPathFn>("chunks_loadBiomeGridFromPath")(grid.c_str());
    auto registerBiome = library.get<native::RegisterBiomeFn>("chunks_registerBiome");
    for (const BiomeRecord& biome : BIOMES) {
        registerBiome(id(TemplateKind::Biome, biome.identifier), biome.defaultTopBlock, biome.defaultFillerBlock);
        ++summary.biomes;
    }

    auto addLayer = library.get<native::AddBiomeLayerFn>("templateManager_addBiomeLayer");
    auto addLayerData = library.get<native::AddBiomeLayerDataFn>("templateManager_addBiomeLayerData");
    auto bindLayer = library.get<native::RegisterBiomeLayerWithBiomeFn>("templateManager_registerBiomeLayerWithBiome");
    for (const BiomeLayerRecord& layer : BIOME_LAYERS) {
        const uint64_t layerId = id(TemplateKind::BiomeLayer, layer.identifier);
        addLayer(layerId);
        for (const LayerEntryRecord& entry : layer.entries) {
            addLayerData(layerId, TERRAIN_ENTRY, 0, entry.usesNoise ? 1 : 0, entry.seedOffset, 0, 1, entry.frequency,
                         3, 2.0f, 0.0f, 0.5f, 0.0f, 1, 1, 1.0f, entry.threshold, 0, entry.isTerrainVariant ? 1 : 0,
                         entry.top, entry.subsurface, entry.underLiquid, 0, 0, 0, 0, 0);
        }
        bindLayer(layerId, id(TemplateKind::Biome, layer.biome));
        ++summary.biomeLayers;
    }
}

void registerNoiseChannels(const NativeLibrary& library, ContentSummary& summary) {
    auto setNoise = library.get<native::SetNoiseFromNoiseTemplateFn>("templateManager_setNoiseFromNoiseTemplate");
    int32_t channel = 0;
    for (const NoiseChannelRecord& noise : NOISE_CHANNELS) {
        setNoise(0, "", 0, channel, noise.noiseType, noise.fractalType, noise.frequency, noise.octaves, 2.0f, 0.0f,
                 0.5f, 2.0f, 1, 1, 1.0f, 0, noise.warpAmp);
        ++channel;
        ++summary.noiseChannels;
    }
}

}  // namespace

void registerSampleWorld(const NativeLibrary& library, const std::string& contentDir, ContentSummary& summary) {
    registerBlockTypes(library, summary);
    registerWater(library, summary);
    registerBiomes(library, contentDir, summary);
    registerNoiseChannels(library, summary);
}

}  // namespace host
