#pragma once
// The records of the tables that the managed side registers for world generation and
// meshing at every game start. They live in the chunk manager and are rebuilt, never
// saved.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ObjectPool.h"
#include "world/noise/FastNoiseLite.h"

struct BuildableObjectTemplate;
struct ElementTemplate;
class VoxelMesher;
class VoxelTiler;
struct WorldDecorType;

// One per terrain block type, indexed by its byte (1 to 127).
struct TerrainTypeInfo {
    uint8_t blockType = 0;
    uint8_t visual0 = 0;
    uint8_t visual1 = 0;
    uint8_t visual2 = 0;
    uint8_t reserved = 0;
    uint8_t extra0 = 0;
    uint8_t extra1 = 0;
    uint8_t extra2 = 0;
    // Bit 0: no vegetation, no dry-land decor, a navigation target; bit 1: no vegetation
    // and no dry-land decor.
    int32_t flags = 0;
    // AND-ed with a decor type's spawnMask.
    int32_t decorMask = 0;
};

// One per building-part block type, indexed by its byte (128 to 255).
struct BuildingPartTypeInfo {
    uint8_t blockType = 0;
    uint8_t visual0 = 0;
    uint8_t visual1 = 0;
    uint8_t visual2 = 0;
};

// What the voxel meshers know of a block type, terrain and building parts alike.
struct BlockRenderInfo {
    uint8_t blockType = 0;
    uint8_t isTerrain = 0;
    uint8_t visual0 = 0;
    uint8_t visual1 = 0;
    uint8_t visual2 = 0;
    VoxelMesher* voxelMesher = nullptr;
    VoxelTiler* voxelTiler = nullptr;
    uint8_t renderFlagB = 0;
    uint8_t renderFlagA = 0;
    uint8_t terrainFlag = 0;
};

// A rectangle of chunks (corners in any order) that gets a fixed patch of an ore.
struct FixedOrePatchData {
    int32_t chunkX0 = 0;
    int32_t chunkZ0 = 0;
    int32_t chunkX1 = 0;
    int32_t chunkZ1 = 0;
    int32_t heightOffset = 0;
    int32_t hardnessKey = 0;
};

constexpr int32_t ORE_TYPE_MAX_DECOR_TYPES = 16;

// One registered ore; owned by the chunk manager's oreTypes.
struct OreType {
    uint64_t terrainBlockTypeId = 0;
    uint8_t blockType = 0;
    int32_t minCenterY = 0;
    int32_t maxCenterY = 0;
    // Bit 0 underground patches, bit 1 surface patches, bit 2 fixed patches.
    int32_t flags = 0;
    int32_t minSizeX = 0;
    int32_t minSizeY = 0;
    int32_t minSizeZ = 0;
    uint32_t maxSizeX = 0;
    uint32_t maxSizeY = 0;
    uint32_t maxSizeZ = 0;
    int32_t sizeVariance = 0;
    int32_t baseYield = 0;
    uint64_t yieldVariance = 0;
    int32_t yieldPerDepth = 0;
    std::array<WorldDecorType*, ORE_TYPE_MAX_DECOR_TYPES> decorTypes{};
    int32_t decorTypeCount = 0;
    int32_t undergroundChance = 0;
    int32_t surfaceChance = 0;
    std::vector<FixedOrePatchData> fixedPatches;
};

// One registered reservoir kind; owned by the chunk manager's reservoirTypes.
struct ReservoirType {
    uint64_t reservoirTemplateId = 0;
    uint8_t blockType = 0;
    int32_t minSizeX = 0;
    int32_t minSizeY = 0;
    int32_t minSizeZ = 0;
    uint32_t maxSizeX = 0;
    uint32_t maxSizeY = 0;
    uint32_t maxSizeZ = 0;
    int32_t maxCenterY = 0;
    int32_t minCenterY = 0;
    uint64_t minContent = 0;
    uint64_t maxContent = 0;
    uint64_t contentPerDepth = 0;
    uint64_t elementId = 0;
    ElementTemplate* element = nullptr;
    // Bit 0 underground, bit 1 surface, bit 2 the fixed start reservoir.
    int32_t flags = 0;
    int32_t surfaceChance = 0;
    int32_t undergroundChance = 0;
    int32_t fixedChunkX = 0;
    int32_t fixedChunkZ = 0;
};

constexpr int32_t MAX_WORLD_LAYERS = 32;

// An underground stratum; its noise object sits in the chunk manager's worldLayerNoise.
struct WorldLayer {
    int32_t baseHeight = 0;
    int32_t amplitude = 0;
    uint8_t blockType = 0;
    int32_t noiseType = 0;
    float perturbAmplitude = 0.0f;
};

// A cell of the 100 x 100 biome grid.
struct BiomeGridCell {
    uint64_t biomeId = 0;
    uint32_t gridX = 0;
    uint32_t gridY = 0;
};

constexpr int32_t MAX_BIOMES = 32;

struct Biome {
    uint64_t id = 0;
    uint8_t defaultTopBlock = 0;
    uint8_t defaultFillerBlock = 0;
    // The lowest grid cell of the biome; 1000 when the grid has none.
    int32_t minGridX = 0;
    int32_t minGridY = 0;
    uint64_t baseBiomeLayerId = 0;
    std::vector<uint64_t> specialWorldObjectIds;
};

// The initial capacity of each decor list of a layer-data record.
constexpr uint32_t BIOME_LAYER_DECOR_LIST_CAPACITY = 32;
// entryKind of a terrain entry: it supplies surface and filler blocks or a sub-biome patch.
constexpr int32_t BIOME_LAYER_ENTRY_TERRAIN = 4;

// One entry of a biome layer: terrain blocks, decor and vegetation lists, and the noise
// patch it applies in.
struct BiomeLayerData {
    int32_t entryKind = 0;
    // WorldDecorType pointers, filed by the decor type's kind and placement kind.
    PointerArray decorList{BIOME_LAYER_DECOR_LIST_CAPACITY};
    PointerArray vegetationList{BIOME_LAYER_DECOR_LIST_CAPACITY};
    PointerArray vegetationListB{BIOME_LAYER_DECOR_LIST_CAPACITY};
    PointerArray decorListB{BIOME_LAYER_DECOR_LIST_CAPACITY};
    int32_t placementChancePercent = 0;
    uint64_t subLayerId = 0;
    bool usesNoise = false;
    FastNoiseLite noise;
    float noiseThreshold = 0.0f;
    uint8_t topBlockType = 0;
    uint8_t subsurfaceBlockType = 0;
    uint8_t underLiquidBlockType = 0;
    bool suppressesWorldDecor = false;
    bool suppressesVegetation = false;
    bool isTerrainVariant = false;
    bool placesNoiseLakes = false;
    uint64_t lakeLiquidTemplateId = 0;
    int32_t lakeDepth = 0;
};

// A biome layer with its entries in registration order. The entries are held by pointer
// so that generation may keep a pointer to one (the column's terrain variant).
struct BiomeLayer {
    uint64_t id = 0;
    std::vector<std::unique_ptr<BiomeLayerData>> vec_layerData;
    // Weights of the decor types of the dry-land lists and of the liquid-covered lists.
    int32_t primaryWeightSum = 0;
    int32_t secondaryWeightSum = 0;
};

// A kind of world decor or vegetation that generation scatters.
struct WorldDecorType {
    uint64_t decorId = 0;
    int32_t vegetationKind = 0;
    // 0 world decor (a building), 1 vegetation.
    int32_t decorKind = 0;
    int32_t sizeX = 0;
    int32_t sizeY = 0;
    int32_t sizeZ = 0;
    int64_t maxScale_fpm = 0;
    bool randomYaw = false;
    int64_t minCount_fpm = 0;
    int64_t maxCount_fpm = 0;
    int32_t weight = 0;
    int32_t spawnMask = 0;
    int32_t variantCount = 0;
    BuildableObjectTemplate* buildableObjectTemplate = nullptr;
};

// Four bytes per map colour index, kept for the managed side.
struct MapColorPriority {
    uint8_t values[4] = {};
};
