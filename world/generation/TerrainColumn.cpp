#include "world/generation/TerrainColumn.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>

#include "foundation/Log.h"
#include "world/ChunkManager.h"
#include "world/LongChunkSystem.h"
#include "world/generation/BiomeMap.h"
#include "world/generation/TerrainHeights.h"
#include "world/noise/NoiseMath.h"

using noise_math::truncToInt32;

namespace {

// Land this low around a site is raised towards a plateau.
constexpr int32_t SITE_MAX_RAISED_HEIGHT = 128;
constexpr int32_t SITE_PLATEAU_BASE_HEIGHT = 130;
// Lakes never fill the four chunks around the origin.
// Above this height mountains get caps of the first world layer's block.
constexpr int32_t MOUNTAIN_CAP_BASE_HEIGHT = 137;
constexpr uint8_t FULL_LIQUID_LEVEL = 255;

bool isOriginChunk(int32_t chunkX, int32_t chunkZ) {
    return (chunkX == -1 || chunkX == 0) && (chunkZ == -1 || chunkZ == 0);
}

// Land below 128 near a site rises towards a plateau around the centre of its box,
// fully within W - V blocks of it and fading out at W blocks.
int32_t raiseForSite(const ColumnNoise& column, const LongChunkEntityData& site, int32_t height) {
    const float c18 = column.raw(NoiseChannel::SITE_PLATEAU);
    const float outer = c18 * 15.0f + 85.0f;
    // The box comes from the host and may lie anywhere: no sum here may overflow.
    const int64_t centreX = static_cast<int64_t>(site.aabb.x) + site.aabb.wx / 2;
    const int64_t centreZ = static_cast<int64_t>(site.aabb.z) + site.aabb.wz / 2;
    const double dz = static_cast<double>(column.z() - centreZ);
    const double dx = static_cast<double>(column.x() - centreX);
    const auto d = static_cast<float>(dz * dz + dx * dx);
    if (!(outer * outer > d) || height >= SITE_MAX_RAISED_HEIGHT) {
        return height;
    }
    const float fade = c18 * 15.0f + 35.0f;
    const int32_t target = std::min(truncToInt32(c18 * 4.0f) + SITE_PLATEAU_BASE_HEIGHT, CHUNKSIZE_Y - 1);
    const float t = std::clamp((std::sqrt(d) - (outer - fade)) / fade, 0.0f, 1.0f);
    const auto from = static_cast<float>(height);
    return truncToInt32(from + (static_cast<float>(target) - from) * (1.0f - t));
}

// The first base terrain entry of a layer: a terrain entry without noise.
const BiomeLayerData* baseTerrainEntry(const BiomeLayer* layer) {
    if (layer == nullptr) {
        return nullptr;
    }
    for (const std::unique_ptr<BiomeLayerData>& entry : layer->vec_layerData) {
        if (entry->entryKind == BIOME_LAYER_ENTRY_TERRAIN && !entry->usesNoise) {
            return entry.get();
        }
    }
    return nullptr;
}

}  // namespace

void fillTerrainColumn(const TerrainColumnSource& source, const TerrainColumnTarget& target) {
    ColumnNoise noise(source.chunkX, source.chunkZ, source.localX, source.localZ);
    fillTerrainColumn(source, noise, getSurfaceHeight(noise), target);
}

void fillTerrainColumn(const TerrainColumnSource& source, ColumnNoise& noise, int32_t surfaceHeight,
                       const TerrainColumnTarget& target) {
    const TerrainColumnPlan plan = planTerrainColumn(source, noise, surfaceHeight);
    fillTerrainColumns(std::span(&plan, 1), target);
}

TerrainColumnPlan planTerrainColumn(const TerrainColumnSource& source, ColumnNoise& noise, int32_t surfaceHeight) {
    TerrainColumnPlan plan;
    quor_assert(source.biomeIndex >= 0 && source.biomeIndex < MAX_BIOMES);
    if (source.biomeIndex < 0 || source.biomeIndex >= MAX_BIOMES) {
        return plan;
    }
    const ChunkManager& manager = *chunkManager;
    const Biome& biome = manager.biomes[static_cast<size_t>(source.biomeIndex)];
    plan.column = static_cast<uint32_t>(source.localX + source.localZ * CHUNKSIZE_XZ);
    plan.layerHeights = source.layerHeights;

    int32_t surface = surfaceHeight;
    if (source.siteRecord != nullptr && source.siteRecord->shared_isFixedStartObject != 0) {
        surface = raiseForSite(noise, *source.siteRecord, surface);
    }

    // A base layer that is missing is looked up (and reported) by each query as before.
    const BiomeLayer* baseLayer = nullptr;
    if (biome.baseBiomeLayerId != 0) {
        baseLayer = source.baseLayer != nullptr ? source.baseLayer : manager.getBiomeLayerById(biome.baseBiomeLayerId);
    }
    plan.liquid = source.baseWaterLiquidIdx;
    if (biome.baseBiomeLayerId != 0) {
        NoiseLake lake;
        const bool lakeHere = baseLayer != nullptr
                                  ? chunks_checkForNoiseBasedLiquidPlacement(noise, *baseLayer, lake)
                                  : chunks_checkForNoiseBasedLiquidPlacement(noise, source.biomeIndex, 0, lake);
        if (lakeHere && !isOriginChunk(source.chunkX, source.chunkZ) && surface >= LAKE_MIN_LAND_HEIGHT &&
            surface <= LAKE_MAX_LAND_HEIGHT) {
            surface = lakeSurfaceHeight(lake);
            plan.liquid = lake.liquidIdx;
        }
    }

    const BiomeLayerData* terrainEntry = baseTerrainEntry(baseLayer);
    const BiomeLayerData* blocks = terrainEntry;
    if (terrainEntry != nullptr) {
        if (const BiomeLayerData* variant = getColumnTerrainVariant(noise, *baseLayer)) {
            blocks = variant;
        }
    }
    plan.readsLiquidAbove = blocks != nullptr;
    if (blocks != nullptr) {
        plan.fillerBlock = blocks->subsurfaceBlockType;
        plan.topBlock = blocks->topBlockType;
        plan.underLiquidBlock = blocks->underLiquidBlockType;
    } else {
        plan.fillerBlock = biome.defaultFillerBlock;
        plan.topBlock = biome.defaultTopBlock;
    }
    // The surface never passes 255 (the site plateau stops there); kept in the array regardless.
    plan.surface = surface;
    plan.top = std::min(std::max(surface, SEA_LEVEL), CHUNKSIZE_Y - 1);
    if (surface > MOUNTAIN_CAP_BASE_HEIGHT && manager.worldLayerCount > 0) {
        const float m = normalizeNoiseValue(
            manager.fixedGenerationNoise.getNoise(static_cast<float>(noise.x()), static_cast<float>(noise.z())), 0.8f);
        plan.capHeight = MOUNTAIN_CAP_BASE_HEIGHT + truncToInt32(m * 30.0f);
    }
    plan.valid = true;
    return plan;
}

namespace {

// The planned columns as byte arrays by column, so that a level of the fill runs in
// vectors. Heights are kept as bytes for the levels 1 to 255 the fill writes: a column
// without a plan has top 0 and is never written.
struct ColumnFillRows {
    uint8_t top[CHUNK_COLUMN_COUNT];
    // The surface clamped to 0..255 (y <= it for every y the surface reaches), and the
    // surface where it is a level the fill writes, 0 otherwise (never equal).
    uint8_t surfaceAtLeast[CHUNK_COLUMN_COUNT];
    uint8_t surfaceLevel[CHUNK_COLUMN_COUNT];
    uint8_t liquid[CHUNK_COLUMN_COUNT];
    uint8_t filler[CHUNK_COLUMN_COUNT];
    uint8_t topBlock[CHUNK_COLUMN_COUNT];
    uint8_t underLiquid[CHUNK_COLUMN_COUNT];
    uint8_t readsLiquidAbove[CHUNK_COLUMN_COUNT];
    // The cap's first level, 0 where the column has no cap below 256.
    uint8_t capFrom[CHUNK_COLUMN_COUNT];
    uint8_t layerHeight[MAX_WORLD_LAYERS][CHUNK_COLUMN_COUNT];
};

uint8_t clampedLevel(int64_t value) {
    return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, CHUNKSIZE_Y - 1));
}

// The world layers (the highest matching one wins) over a level's block types at and
// below the sea level, the cap above its base.
inline void overlayLayersAndCap(const ColumnFillRows& __restrict rows, size_t first, size_t end, int32_t level,
                                int32_t layerCount, const uint8_t* __restrict layerTypes,
                                uint8_t* __restrict types) {
    const auto y = static_cast<uint8_t>(level);
    if (level <= SEA_LEVEL) {
        for (int32_t layer = 0; layer < layerCount; ++layer) {
            const uint8_t* __restrict heights = rows.layerHeight[layer];
            const uint8_t layerType = layerTypes[layer];
            for (size_t c = first; c < end; ++c) {
                const uint8_t type = types[c];
                types[c] = heights[c] >= y ? layerType : type;
            }
        }
    } else if (level > MOUNTAIN_CAP_BASE_HEIGHT) {
        const uint8_t capType = layerTypes[0];
        for (size_t c = first; c < end; ++c) {
            const uint8_t type = types[c];
            const uint8_t capped = (rows.capFrom[c] != 0 ? 1 : 0) & (y >= rows.capFrom[c] ? 1 : 0);
            types[c] = capped != 0 ? capType : type;
        }
    }
}

// One level of the columns first to end: a block up to the surface, liquid above it up
// to the top, nothing above the top. Loops without branches over the columns, so that
// they run in vectors; the world layers (the highest matching one wins) apply at and
// below the sea level, the cap above its base.
inline void fillTerrainLevel(const ColumnFillRows& __restrict rows, size_t first, size_t end, int32_t level,
                             int32_t layerCount, const uint8_t* __restrict layerTypes, uint8_t* __restrict terrain,
                             uint8_t* __restrict liquidTypes, uint8_t* __restrict liquidLevels,
                             const uint8_t* __restrict liquidTypesAbove, const uint8_t* __restrict liquidLevelsAbove) {
    const auto y = static_cast<uint8_t>(level);
    // Every operand is loaded before it is chosen, so that the choices need no branch.
    uint8_t types[CHUNK_COLUMN_COUNT];
    for (size_t c = first; c < end; ++c) {
        const uint8_t topBlock = rows.topBlock[c];
        const uint8_t filler = rows.filler[c];
        types[c] = y == rows.surfaceLevel[c] ? topBlock : filler;
    }
    // A top block under the column's liquid turns to the under-liquid block. Liquid levels
    // are read too: a liquid numbered 0 would otherwise match every dry block.
    if (liquidTypesAbove != nullptr) {
        for (size_t c = first; c < end; ++c) {
            const uint8_t underLiquid = rows.underLiquid[c];
            const uint8_t type = types[c];
            const uint8_t reads = rows.readsLiquidAbove[c];
            const uint8_t levelAbove = liquidLevelsAbove[c];
            const uint8_t typeAbove = liquidTypesAbove[c];
            const uint8_t liquid = rows.liquid[c];
            const uint8_t surface = rows.surfaceLevel[c];
            const uint8_t under = reads & (levelAbove != 0 ? 1 : 0) & (typeAbove == liquid ? 1 : 0) &
                                  (y == surface ? 1 : 0);
            types[c] = under != 0 ? underLiquid : type;
        }
    }
    overlayLayersAndCap(rows, first, end, level, layerCount, layerTypes, types);
    // Kept cells written back through masks: a choice between a new value and the
    // stored one would become a branch around the store.
    for (size_t c = first; c < end; ++c) {
        const uint8_t written = y <= rows.top[c] ? 0xFF : 0;
        const uint8_t solid = y <= rows.surfaceAtLeast[c] ? 0xFF : 0;
        const auto block = static_cast<uint8_t>(written & solid);
        const auto wet = static_cast<uint8_t>(written & ~solid);
        terrain[c] = static_cast<uint8_t>((types[c] & block) | (terrain[c] & ~block));
        liquidTypes[c] = static_cast<uint8_t>((rows.liquid[c] & wet) | (liquidTypes[c] & ~wet));
        liquidLevels[c] = static_cast<uint8_t>((FULL_LIQUID_LEVEL & wet) | (liquidLevels[c] & ~wet));
    }
}

// A level below every column's surface: the filler, or the world layer or cap over it,
// in every column, and no liquid. The same blocks fillTerrainLevel writes there, without
// reading what the level held or touching its liquid.
inline void fillSolidTerrainLevel(const ColumnFillRows& __restrict rows, size_t first, size_t end, int32_t level,
                                  int32_t layerCount, const uint8_t* __restrict layerTypes,
                                  uint8_t* __restrict terrain) {
    for (size_t c = first; c < end; ++c) {
        terrain[c] = rows.filler[c];
    }
    overlayLayersAndCap(rows, first, end, level, layerCount, layerTypes, terrain);
}

// The levels from highest down to 1, each reading the liquid of the level above; those
// below solidBelow lie under every column's surface and take the solid level's loops.
// Out of line, so that the level's loops keep what restrict tells the compiler.
[[gnu::noinline]] void fillTerrainLevels(const ColumnFillRows& __restrict rows, size_t first, size_t end,
                                         int32_t highest, int32_t solidBelow, int32_t layerCount,
                                         const uint8_t* __restrict layerTypes, uint8_t* __restrict terrain,
                                         uint8_t* __restrict liquidTypes, uint8_t* __restrict liquidLevels) {
    int32_t y = highest;
    for (; y >= 1 && y >= solidBelow; --y) {
        const size_t level = static_cast<size_t>(y) * CHUNK_COLUMN_COUNT;
        const bool belowTop = y < CHUNKSIZE_Y - 1;
        fillTerrainLevel(rows, first, end, y, layerCount, layerTypes, terrain + level, liquidTypes + level,
                         liquidLevels + level, belowTop ? liquidTypes + level + CHUNK_COLUMN_COUNT : nullptr,
                         belowTop ? liquidLevels + level + CHUNK_COLUMN_COUNT : nullptr);
    }
    for (; y >= 1; --y) {
        fillSolidTerrainLevel(rows, first, end, y, layerCount, layerTypes,
                              terrain + static_cast<size_t>(y) * CHUNK_COLUMN_COUNT);
    }
}

}  // namespace

void fillTerrainColumns(std::span<const TerrainColumnPlan> plans, const TerrainColumnTarget& target) {
    const ChunkManager& manager = *chunkManager;
    const int32_t layerCount = manager.worldLayerCount;
    uint32_t first = CHUNK_COLUMN_COUNT;
    uint32_t end = 0;
    int32_t highest = 0;
    for (const TerrainColumnPlan& plan : plans) {
        if (plan.valid) {
            highest = std::max(highest, plan.top);
            first = std::min(first, plan.column);
            end = std::max(end, plan.column + 1);
        }
    }
    if (first >= end) {
        return;
    }
    highest = std::min(highest, CHUNKSIZE_Y - 1);
    ColumnFillRows rows;
    for (uint8_t* row : {rows.top, rows.surfaceAtLeast, rows.surfaceLevel, rows.liquid, rows.filler, rows.topBlock,
                         rows.underLiquid, rows.readsLiquidAbove, rows.capFrom}) {
        std::fill(row + first, row + end, uint8_t{0});
    }
    for (int32_t layer = 0; layer < layerCount; ++layer) {
        std::fill(rows.layerHeight[layer] + first, rows.layerHeight[layer] + end, uint8_t{0});
    }
    for (const TerrainColumnPlan& plan : plans) {
        if (!plan.valid) {
            continue;
        }
        const uint32_t c = plan.column;
        rows.top[c] = clampedLevel(plan.top);
        rows.surfaceAtLeast[c] = clampedLevel(plan.surface);
        const bool surfaceWritten = plan.surface >= 1 && plan.surface < CHUNKSIZE_Y;
        rows.surfaceLevel[c] = surfaceWritten ? static_cast<uint8_t>(plan.surface) : 0;
        rows.liquid[c] = plan.liquid;
        rows.filler[c] = plan.fillerBlock;
        rows.topBlock[c] = plan.topBlock;
        rows.underLiquid[c] = plan.underLiquidBlock;
        rows.readsLiquidAbove[c] = plan.readsLiquidAbove ? 1 : 0;
        rows.capFrom[c] = plan.capHeight < CHUNKSIZE_Y ? clampedLevel(std::max(plan.capHeight, 1)) : 0;
        for (int32_t layer = 0; layer < layerCount; ++layer) {
            const int32_t height = plan.layerHeights[static_cast<size_t>(layer) * CHUNK_COLUMN_COUNT + c];
            rows.layerHeight[layer][c] = clampedLevel(height);
        }
    }
    uint8_t layerTypes[MAX_WORLD_LAYERS] = {};
    for (int32_t layer = 0; layer < layerCount; ++layer) {
        layerTypes[layer] = manager.worldLayers[static_cast<size_t>(layer)].blockType;
    }
    // Below the lowest surface of the columns every level is solid throughout (a column
    // without a plan has surface 0).
    int32_t solidBelow = CHUNKSIZE_Y;
    for (uint32_t c = first; c < end; ++c) {
        solidBelow = std::min<int32_t>(solidBelow, rows.surfaceAtLeast[c]);
    }
    // Level by level from the top, as the arrays lie in memory.
    fillTerrainLevels(rows, first, end, highest, solidBelow, layerCount, layerTypes, target.terrain,
                      target.liquidTypes, target.liquidLevels);
    // Each column's top record takes its highest block: the first the fill wrote from the
    // top, else the bedrock (level 0 is above any record not yet set).
    for (const TerrainColumnPlan& plan : plans) {
        if (!plan.valid) {
            continue;
        }
        const uint32_t c = plan.column;
        target.terrain[c] = manager.bedrockBlockType;
        const int32_t highestBlock = std::min(plan.surface, std::min(plan.top, CHUNKSIZE_Y - 1));
        const int32_t y = highestBlock >= 1 ? highestBlock : 0;
        const uint8_t type = target.terrain[c + static_cast<uint32_t>(y) * CHUNK_COLUMN_COUNT];
        if (y > target.surfaceHeight[c]) {
            target.surfaceHeight[c] = y;
            target.surfaceBlockType[c] = type;
            target.mapTopBlockType[c] = type;
        }
    }
}
