#pragma once
// The fill of one column of a new chunk: its blocks from the surface down to bedrock,
// the water or lake liquid above a low surface, the world layers underground and the
// stone caps of high mountains. Runs on the chunk's generation worker; reads only the
// registered content and writes only the arrays it is given.
#include <cstdint>

class ColumnNoise;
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
