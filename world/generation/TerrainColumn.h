#pragma once
// The fill of one column of a new chunk: its blocks from the surface down to bedrock,
// the water or lake liquid above a low surface, the world layers underground and the
// stone caps of high mountains. Runs on the chunk's generation worker; reads only the
// registered content and writes only the arrays it is given.
#include <climits>
#include <cstdint>
#include <span>

class ColumnNoise;
struct BiomeLayer;
struct LongChunkEntityData;

// What decides a column besides its position.
struct TerrainColumnSource {
    int32_t chunkX = 0;
    int32_t chunkZ = 0;
    int32_t localX = 0;
    int32_t localZ = 0;
    // The column's biome (getBiomeIndex), below MAX_BIOMES.
    int32_t biomeIndex = 0;
    // The chunk's world layer heights (computeLayerHeights).
    const int32_t* layerHeights = nullptr;
    // The site record of the chunk's long chunk; null when it has none.
    const LongChunkEntityData* siteRecord = nullptr;
    uint8_t baseWaterLiquidIdx = 0;
    // The biome's base layer where the caller looked it up already (a chunk looks up
    // each of its biomes' once); null: looked up here.
    const BiomeLayer* baseLayer = nullptr;
};

// Where the fill writes. terrain, liquidTypes and liquidLevels hold one byte per block
// (block index); the other three one entry per column. The column's top record
// (surfaceHeight, surfaceBlockType, mapTopBlockType) takes every block written higher
// than the height it holds.
struct TerrainColumnTarget {
    uint8_t* terrain = nullptr;
    uint8_t* liquidTypes = nullptr;
    uint8_t* liquidLevels = nullptr;
    int32_t* surfaceHeight = nullptr;
    int32_t* surfaceBlockType = nullptr;
    uint8_t* mapTopBlockType = nullptr;
};

void fillTerrainColumn(const TerrainColumnSource& source, const TerrainColumnTarget& target);
// The same for a column whose noise and surface height (getSurfaceHeight) are at hand
// already, as the generation has them from the biome map.
void fillTerrainColumn(const TerrainColumnSource& source, ColumnNoise& column, int32_t surfaceHeight,
                       const TerrainColumnTarget& target);

// What the fill decides for a column before it writes a block: every noise it reads is
// read here.
struct TerrainColumnPlan {
    // False for a biome index out of range (asserted): nothing is written.
    bool valid = false;
    // Whether the top block turns to the under-liquid block below liquid.
    bool readsLiquidAbove = false;
    uint32_t column = 0;
    int32_t surface = 0;
    // The highest block written: the surface, or the liquid up to sea level above it.
    int32_t top = 0;
    uint8_t liquid = 0;
    uint8_t fillerBlock = 0;
    uint8_t topBlock = 0;
    uint8_t underLiquidBlock = 0;
    // From this height up (above the cap base), the mountain's cap of the first world
    // layer's block.
    int32_t capHeight = INT32_MAX;
    const int32_t* layerHeights = nullptr;
};
TerrainColumnPlan planTerrainColumn(const TerrainColumnSource& source, ColumnNoise& column, int32_t surfaceHeight);
// Writes the planned columns (each its own column of the arrays) level by level, in the
// order the arrays lie in memory.
void fillTerrainColumns(std::span<const TerrainColumnPlan> plans, const TerrainColumnTarget& target);
