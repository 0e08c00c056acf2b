#include <array>
#include <iterator>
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
constexpr int32_t ROCKY_MASK = 0x4;
// Decor flag of the registry's terrain block type: plantable ground.
constexpr int32_t PLANTABLE_GROUND = 0x1;
// Flag of the registry's terrain block type: digging the block yields its ore item; as a
// generation flag it marks the ore drone miners navigate to.
constexpr int32_t ORE_BLOCK = 0x1;
// Flag of the registry's terrain block type: a reservoir block, what a pumpjack drills for.
constexpr int32_t RESERVOIR_BLOCK = 0x2;

struct TerrainRecord {
    const char* identifier;
    const char* name;
    uint8_t blockIdx;
    bool removable;
    int32_t miningHardness;
    float red, green, blue;
    int32_t generationFlags;
    int32_t decorMask;
    // Blends with the neighbouring blending types where they meet (trimmed meshes).
    bool blends;
    // Ore blocks: the item that digging their ore units yields (null: no ore).
    const char* oreItem;
};

// A character starts with mining hardness 0: the surface ore is dug by hand, the deeper
// technum once research unlocks it.
// identifier        name       byte  removable  hardness  map colour            gen flags      decor mask  blends  ore item
const TerrainRecord TERRAIN[] = {
    {"_base_bedrock",  "Bedrock", 1,    false,     0,        0.20f, 0.20f, 0.22f,  NO_VEGETATION, 0, false, nullptr},
    {"_base_stone",    "Stone",   2,    true,      1,        0.50f, 0.50f, 0.52f,  NO_VEGETATION, 0, false, nullptr},
    {"_base_dirt",     "Dirt",    3,    true,      0,        0.45f, 0.32f, 0.20f,  0,             PLANTABLE_MASK, true, nullptr},
    {"_base_grass",    "Grass",   4,    true,      0,        0.30f, 0.60f, 0.22f,  0,             PLANTABLE_MASK, true, nullptr},
    {"_base_sand",     "Sand",    5,    true,      0,        0.90f, 0.82f, 0.55f,  0,             SANDY_MASK, true, nullptr},
    {"_base_ore_xenoferrite", "Xenoferrite ore", 6, true, 0,     0.55f, 0.35f, 0.30f,  NO_VEGETATION | ORE_BLOCK, ROCKY_MASK, false, "_base_ore_xenoferrite"},
    {"_base_ore_technum", "Technum ore", 7, true,      2,        0.35f, 0.45f, 0.60f,  NO_VEGETATION | ORE_BLOCK, ROCKY_MASK, false, "_base_ore_technum"},
    {"_base_gas_rock", "Gas rock", 8,    false,     2,        0.40f, 0.40f, 0.30f,  NO_VEGETATION, ROCKY_MASK, false, nullptr},
};
constexpr uint8_t BEDROCK = 1;
constexpr uint8_t STONE = 2;
constexpr uint8_t DIRT = 3;
// GRASS (4) is in host/SampleContent.h.
constexpr uint8_t SAND = 5;
constexpr uint8_t XENOFERRITE_ORE = 6;
constexpr uint8_t TECHNUM_ORE = 7;
constexpr uint8_t GAS_ROCK = 8;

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
    // The chance in percent that a decor or plant picked from the entry is placed.
    int32_t placementChance;
    // A patch of the entry's noise keeps the layer's world decor and plants away.
    bool suppressesDecorAndPlants;
};

struct BiomeLayerRecord {
    const char* identifier;
    // The biome whose base layer it is.
    const char* biome;
    std::vector<LayerEntryRecord> entries;
};

// The first entry of each layer is its base terrain (kind 4 without noise); the meadow's
// second is a terrain variant: bare dirt where its noise reaches 70, and its third a
// clearing without decor or plants where its noise reaches 72.
const BiomeLayerRecord BIOME_LAYERS[] = {
    {"_base_meadow", "_base_meadow", {{false, 0,  0.0f,  0.0f,  false, GRASS, DIRT, SAND, 40, false},
                                      {true,  0,  0.05f, 70.0f, true,  DIRT,  DIRT, SAND, 30, false},
                                      {true,  17, 0.04f, 72.0f, false, 0,     0,    0,    0,  true}}},
    {"_base_dunes",  "_base_dunes",  {{false, 0,  0.0f,  0.0f,  false, SAND,  SAND, SAND, 6,  false}}},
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

// Ore types. Flags: 1 underground patches, 2 surface patches, 4 fixed patches near the
// start. Centre heights, sizes (minimum and maximum, blocks), size variance, yield per
// block (base, variance as a fraction in fixed point, per block of depth from 128) and the
// chances (one in n chunks).
struct OreRecord {
    const char* terrainBlockType;
    uint8_t blockType;
    int32_t flags;
    int32_t minCenterY, maxCenterY;
    std::array<int32_t, 3> minSize;
    std::array<uint32_t, 3> maxSize;
    int32_t sizeVariance;
    int32_t baseYield;
    uint64_t yieldVariance_fpm;
    int32_t yieldPerDepth;
    int32_t undergroundChance, surfaceChance;
};

// terrain block type        block            flags  centre y   min size    max size      var  yield  variance  depth  under  surface
const OreRecord ORES[] = {
    {"_base_ore_xenoferrite", XENOFERRITE_ORE, 0x7,   40, 110,   {6, 4, 6},  {10, 8, 10},  2,   200,   2000,     1,     4,     10},
    {"_base_ore_technum",     TECHNUM_ORE,     0x5,   30, 90,    {6, 6, 6},  {9, 9, 9},    0,   120,   1500,     2,     6,     0},
};

// Fixed patches: a rectangle of chunks (corners) that gets one patch, its height offset
// and the mining hardness of the layer it sits in (0: on the surface).
struct FixedPatchRecord {
    const char* terrainBlockType;
    int32_t chunkX0, chunkZ0, chunkX1, chunkZ1;
    int32_t heightOffset;
    int32_t hardnessKey;
};

const FixedPatchRecord FIXED_PATCHES[] = {
    {"_base_ore_xenoferrite", 1, 1, 2, 1, 0, 0},
    {"_base_ore_technum", -3, -2, -3, -3, 2, 1},
};

// Reservoirs. Flags: 1 underground, 2 surface, 4 the start reservoir in its fixed chunk.
// Content in fixed point.
struct ReservoirRecord {
    const char* identifier;
    const char* element;
    uint8_t blockType;
    int32_t flags;
    int32_t minCenterY, maxCenterY;
    std::array<int32_t, 3> minSize;
    std::array<uint32_t, 3> maxSize;
    uint64_t minContent_fpm, maxContent_fpm, contentPerDepth_fpm;
    int32_t undergroundChance, surfaceChance;
    int32_t fixedChunkX, fixedChunkZ;
};

// identifier             element              block     flags  centre y  min size   max size    content                    under  surface  fixed chunk
const ReservoirRecord RESERVOIRS[] = {
    {"_base_gas_pocket",   "_base_natural_gas", GAS_ROCK, 0x3,   30, 100,  {4, 4, 4}, {8, 6, 8},  5000000, 20000000, 10000, 8,     20,      0, 0},
    {"_base_gas_spring",   "_base_natural_gas", GAS_ROCK, 0x4,   0, 0,     {6, 4, 6}, {6, 4, 6},  8000000, 8000001,  0,     0,     0,       1, -2},
};

// World decor (kind 0, a building of the decor template, its size) and plants (kind 1,
// their own size and variants). Counts per chunk and scale in fixed point; the mask says
// on which ground it stands. Each is listed in an entry of a biome layer: placement 0 and 1
// the dry decor list, 2 the dry plant list, 3 the plant list of liquid-covered ground.
struct DecorRecord {
    const char* identifier;
    const char* building;
    int32_t decorKind;
    int32_t vegetationKind;
    bool randomYaw;
    int64_t maxScale_fpm;
    int64_t minCount_fpm, maxCount_fpm;
    int32_t weight;
    int32_t spawnMask;
    int32_t variants;
    const char* layer;
    int32_t layerEntry;
    int32_t placement;
};

// identifier         building            kind  plant  yaw    scale  count           weight  mask                        variants  layer           entry  placement
const DecorRecord DECOR[] = {
    {"_base_tree",     "_base_tree",       0,    0,     true,  15000, 0,     0,      4,      PLANTABLE_MASK,             0,        "_base_meadow", 1,     0},
    {"_base_boulder",  "_base_boulder",    0,    0,     true,  12000, 5000,  20000,  1,      PLANTABLE_MASK,             0,        "_base_meadow", 0,     0},
    {"_base_rocks",    "_base_rock_small", 0,    0,     false, 10000, 20000, 50000,  1,      PLANTABLE_MASK | ROCKY_MASK, 0,       "_base_meadow", 0,     1},
    {"_base_stones",   "_base_rock_small", 0,    0,     false, 10000, 10000, 30000,  1,      SANDY_MASK,                 0,        "_base_dunes",  0,     0},
    {"_base_grass",    nullptr,            1,    1,     false, 10000, 0,     0,      10,     PLANTABLE_MASK,             4,        "_base_meadow", 0,     2},
    {"_base_flowers",  nullptr,            1,    2,     false, 10000, 0,     0,      3,      PLANTABLE_MASK,             3,        "_base_meadow", 1,     2},
    {"_base_reeds",    nullptr,            1,    3,     false, 10000, 0,     0,      3,      PLANTABLE_MASK | SANDY_MASK, 2,       "_base_meadow", 0,     3},
    {"_base_cactus",   nullptr,            1,    4,     false, 10000, 0,     0,      1,      SANDY_MASK,                 2,        "_base_dunes",  0,     2},
};

// Decor that stands on surface patches of an ore.
const struct {
    const char* terrainBlockType;
    const char* decor;
} ORE_DECOR[] = {
    {"_base_ore_xenoferrite", "_base_rocks"},
};

// Special world objects: a building placed by chance (per million) in the chunks of a
// biome, between two distances from above the world origin.
struct SpecialObjectRecord {
    const char* identifier;
    const char* building;
    const char* biome;
    uint64_t chancePerMillion;
    int32_t minDistance, maxDistance;
};

const SpecialObjectRecord SPECIAL_OBJECTS[] = {
    {"_base_crash_site", "_base_crash_site", "_base_meadow", 250000, 64, 100000},
};

// Decor ids, reservoir template ids and special world object template ids.
uint64_t decorId(const char* identifier) {
    return caseInsensitiveStringHash(std::string("wd_") + identifier);
}
uint64_t reservoirId(const char* identifier) {
    return caseInsensitiveStringHash(std::string("rt_") + identifier);
}
uint64_t specialObjectId(const char* identifier) {
    return caseInsensitiveStringHash(std::string("swo_") + identifier);
}

// What a rail miner spends on a removable block (ticks per hit at full power, and hits): soil
// goes in one quick hit, stone in one slow one, ore in two that each yield its ore.
struct RailMining {
    int32_t time = 0;
    int32_t passes = 0;
};
RailMining railMiningOf(const TerrainRecord& terrain) {
    if (!terrain.removable) {
        return {};
    }
    if (terrain.oreItem != nullptr) {
        return {30, 2};
    }
    return terrain.blockIdx == STONE ? RailMining{20, 1} : RailMining{5, 1};
}

// A terrain block type in the registry (with the registry flag unless 0) and among the chunk
// manager's terrain types.
uint64_t addTerrainType(const NativeLibrary& library, const TerrainRecord& terrain, int32_t flag,
                        ContentSummary& summary) {
    const uint64_t typeId = id(TemplateKind::TerrainBlockType, terrain.identifier);
    const uint64_t oreItemId = terrain.oreItem != nullptr ? id(TemplateKind::Item, terrain.oreItem) : 0;
    const RailMining railMining = railMiningOf(terrain);
    library.get<native::AddTerrainBlockTypeFn>("templateManager_addTerrainBlockType")(
        typeId, terrain.identifier, 0, terrain.name, "", terrain.blockIdx, terrain.removable ? 1 : 0, 0, oreItemId,
        terrain.red, terrain.green, terrain.blue, 0, 0, 0, 0, terrain.miningHardness, railMining.time, oreItemId,
        railMining.passes, 0);
    if (flag != 0) {
        library.get<native::SetTerrainBlockTypeFlagFn>("templateManager_setTerrainBlockTypeFlag")(typeId, flag);
    }
    // The block byte doubles as the texture index of the meshers.
    library.get<native::RegisterTerrainTypeFn>("chunks_registerTerrainType")(
        terrain.blockIdx, terrain.blockIdx, 0, 0, 0, 0, 0, terrain.generationFlags, terrain.decorMask, 1,
        terrain.blends ? 1 : 0);
    ++summary.terrainBlockTypes;
    return typeId;
}

void registerBlockTypes(const NativeLibrary& library, ContentSummary& summary) {
    auto setDecorFlag = library.get<native::SetTerrainBlockTypeFlagFn>("templateManager_setTerrainBlockTypeDecorFlag");
    for (const TerrainRecord& terrain : TERRAIN) {
        // The reservoirs' gas rock is what pumpjacks drill for.
        const int32_t flag =
            terrain.oreItem != nullptr ? ORE_BLOCK : (terrain.blockIdx == GAS_ROCK ? RESERVOIR_BLOCK : 0);
        const uint64_t typeId = addTerrainType(library, terrain, flag, summary);
        if (terrain.decorMask & PLANTABLE_MASK) {
            setDecorFlag(typeId, PLANTABLE_GROUND);
        }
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
            const uint32_t suppresses = entry.suppressesDecorAndPlants ? 1 : 0;
            addLayerData(layerId, TERRAIN_ENTRY, entry.placementChance, entry.usesNoise ? 1 : 0, entry.seedOffset, 0,
                         1, entry.frequency, 3, 2.0f, 0.0f, 0.5f, 0.0f, 1, 1, 1.0f, entry.threshold, 0,
                         entry.isTerrainVariant ? 1 : 0, entry.top, entry.subsurface, entry.underLiquid, suppresses,
                         suppresses, 0, 0, 0);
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

void registerDeposits(const NativeLibrary& library, ContentSummary& summary) {
    auto registerOre = library.get<native::RegisterOreTypeFn>("chunks_registerOreType");
    for (const OreRecord& ore : ORES) {
        registerOre(id(TemplateKind::TerrainBlockType, ore.terrainBlockType), ore.blockType, ore.minCenterY,
                    ore.maxCenterY, ore.flags, ore.minSize[0], ore.minSize[1], ore.minSize[2], ore.maxSize[0],
                    ore.maxSize[1], ore.maxSize[2], ore.sizeVariance, ore.baseYield, ore.yieldVariance_fpm,
                    ore.yieldPerDepth, ore.undergroundChance, ore.surfaceChance);
        ++summary.oreTypes;
    }
    auto registerFixedPatch = library.get<native::RegisterFixedOrePatchDataFn>("chunks_registerFixedOrePatchData");
    for (const FixedPatchRecord& patch : FIXED_PATCHES) {
        registerFixedPatch(id(TemplateKind::TerrainBlockType, patch.terrainBlockType), patch.chunkX0, patch.chunkZ0,
                           patch.chunkX1, patch.chunkZ1, patch.heightOffset, patch.hardnessKey);
    }
    auto registerReservoir = library.get<native::RegisterReservoirTypeFn>("chunks_registerReservoirType");
    for (const ReservoirRecord& reservoir : RESERVOIRS) {
        registerReservoir(reservoirId(reservoir.identifier), id(TemplateKind::Element, reservoir.element),
                          reservoir.maxContent_fpm, reservoir.blockType, reservoir.minContent_fpm,
                          reservoir.minCenterY, reservoir.maxCenterY, reservoir.minSize[0], reservoir.minSize[1],
                          reservoir.minSize[2], reservoir.maxSize[0], reservoir.maxSize[1], reservoir.maxSize[2],
                          reservoir.contentPerDepth_fpm, reservoir.flags, reservoir.undergroundChance,
                          reservoir.surfaceChance, reservoir.fixedChunkX, reservoir.fixedChunkZ);
        ++summary.reservoirTypes;
    }
}

void registerDecor(const NativeLibrary& library, ContentSummary& summary) {
    auto createDecorType = library.get<native::CreateDecorTypeFn>("WorldDecorGenerationSystem_createDecorType");
    auto mapDecorIdToBot = library.get<native::MapDecorIdToBotFn>("WorldDecorGenerationSystem_mapDecorIdToBot");
    auto addToLayer = library.get<native::AddBiomeLayerDecorFn>("templateManager_addBiomeLayerDecor");
    auto addToOre = library.get<native::RegisterDecorWithTerrainBlockTypeFn>(
        "WorldDecorGenerationSystem_registerDecorWithTerrainBlockType");
    std::vector<void*> handles;
    for (const DecorRecord& decor : DECOR) {
        const uint64_t botId = decor.building != nullptr ? id(TemplateKind::BuildableObject, decor.building) : 0;
        // Plants have no building: their size is their own.
        void* handle = createDecorType(decorId(decor.identifier), decor.vegetationKind, decor.decorKind, 1, 1, 1,
                                       decor.randomYaw ? 1 : 0, decor.maxScale_fpm, decor.minCount_fpm,
                                       decor.maxCount_fpm, decor.weight, decor.spawnMask, botId, decor.variants);
        if (botId != 0) {
            mapDecorIdToBot(decorId(decor.identifier), botId);
        }
        addToLayer(id(TemplateKind::BiomeLayer, decor.layer), decor.layerEntry, handle, decor.placement);
        handles.push_back(handle);
        ++summary.decorTypes;
    }
    for (const auto& oreDecor : ORE_DECOR) {
        for (size_t i = 0; i < std::size(DECOR); ++i) {
            if (std::string(DECOR[i].identifier) == oreDecor.decor) {
                addToOre(id(TemplateKind::TerrainBlockType, oreDecor.terrainBlockType), handles[i]);
            }
        }
    }
}

void registerSpecialObjects(const NativeLibrary& library, ContentSummary& summary) {
    auto registerObject =
        library.get<native::RegisterSpecialWorldObjectTemplateFn>("templateManager_registerSpecialWorldObjectTemplate");
    auto addToBiome = library.get<native::RegisterBiomeIdWithSpecialWorldObjectTemplateFn>(
        "templateManager_registerBiomeIdWithSpecialWorldObjectTemplate");
    for (const SpecialObjectRecord& object : SPECIAL_OBJECTS) {
        const uint64_t objectId = specialObjectId(object.identifier);
        registerObject(objectId, object.identifier, 0, object.identifier,
                       id(TemplateKind::BuildableObject, object.building), object.minDistance, object.maxDistance,
                       object.chancePerMillion, 1, 0, 0);
        addToBiome(objectId, id(TemplateKind::Biome, object.biome));
        ++summary.specialWorldObjects;
    }
}

// --- the ore vein (host/OreVeinMining.cpp): a xenoferrite core in a shell the rail mines
// through, inside an exterior the rail cannot pass; water is its mining fluid ---
struct VeinBlockRecord {
    TerrainRecord terrain;
    int32_t flag;
};

// Flags of the registry's terrain block types: 0x08 the vein's exterior, 0x04 a shell block
// and 0x10 a core block, both carrying the additional block data that names their vein.
// identifier               name             byte  removable  hardness  map colour          gen flags      decor  blends  ore item                  flag
const VeinBlockRecord VEIN_BLOCKS[] = {
    {{"_base_vein_exterior", "Vein exterior", 9,    false,     0,        0.30f, 0.25f, 0.25f, NO_VEGETATION, 0,     false,  "_base_ore_xenoferrite"}, 0x08},
    {{"_base_vein_shell",    "Vein shell",    10,   true,      0,        0.50f, 0.30f, 0.25f, NO_VEGETATION, 0,     false,  "_base_ore_xenoferrite"}, 0x04},
    {{"_base_vein_core",     "Vein core",     11,   true,      0,        0.65f, 0.30f, 0.20f, NO_VEGETATION, 0,     false,  "_base_ore_xenoferrite"}, 0x10},
};
constexpr const char* VEIN_TEMPLATE = "_base_vein_xenoferrite";
constexpr const char* VEIN_ORE = "_base_ore_xenoferrite";
constexpr int32_t VEIN_MAP_COLOUR = 0xA64D33;
// Litres of mining fluid per hour of mining.
constexpr float VEIN_FLUID_PER_HOUR = 25.0f;

uint64_t oreVeinTemplateId(const char* identifier) {
    return caseInsensitiveStringHash(std::string("ovt_") + identifier);
}

void registerOreVein(const NativeLibrary& library, ContentSummary& summary) {
    for (const VeinBlockRecord& block : VEIN_BLOCKS) {
        addTerrainType(library, block.terrain, block.flag, summary);
    }
    const auto typeId = [](int i) { return id(TemplateKind::TerrainBlockType, VEIN_BLOCKS[i].terrain.identifier); };
    library.get<native::RegisterOreVeinTemplateFn>("templateManager_registerOreVeinTemplate")(
        oreVeinTemplateId(VEIN_TEMPLATE), VEIN_TEMPLATE, 0, "Xenoferrite vein", typeId(0), typeId(1), typeId(2),
        id(TemplateKind::Element, WATER), VEIN_FLUID_PER_HOUR, VEIN_MAP_COLOUR, 0, 0, 0, 0, 0, 0);
}

}  // namespace

SampleOreVein sampleOreVein() {
    return {oreVeinTemplateId(VEIN_TEMPLATE), VEIN_BLOCKS[0].terrain.blockIdx, VEIN_BLOCKS[1].terrain.blockIdx,
            VEIN_BLOCKS[2].terrain.blockIdx, VEIN_ORE};
}

HandOre sampleHandOre() {
    for (const TerrainRecord& terrain : TERRAIN) {
        if (terrain.oreItem != nullptr && terrain.miningHardness == 0) {
            return {terrain.blockIdx, terrain.oreItem, terrain.name};
        }
    }
    return {};
}

void registerSampleWorld(const NativeLibrary& library, const std::string& contentDir, ContentSummary& summary) {
    registerBlockTypes(library, summary);
    registerWater(library, summary);
    registerBiomes(library, contentDir, summary);
    registerNoiseChannels(library, summary);
    registerDeposits(library, summary);
    registerDecor(library, summary);
    registerSpecialObjects(library, summary);
    registerOreVein(library, summary);
}

}  // namespace host
