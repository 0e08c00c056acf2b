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

    plan.liquid = source.baseWaterLiquidIdx;
    if (biome.baseBiomeLayerId != 0) {
        NoiseLake lake;
        if (chunks_checkForNoiseBasedLiquidPlacement(noise, source.biomeIndex, 0, lake) &&
            !isOriginChunk(source.chunkX, source.chunkZ) && surface >= LAKE_MIN_LAND_HEIGHT &&
            surface <= LAKE_MAX_LAND_HEIGHT) {
            surface = lakeSurfaceHeight(lake);
            plan.liquid = lake.liquidIdx;
        }
    }

    const BiomeLayerData* terrainEntry =
        baseTerrainEntry(biome.baseBiomeLayerId != 0 ? manager.getBiomeLayerById(biome.baseBiomeLayerId) : nullptr);
    const BiomeLayerData* blocks = terrainEntry;
    if (terrainEntry != nullptr) {
        if (const BiomeLayerData* variant = getColumnTerrainVariant(noise, source.biomeIndex, 0)) {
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

void fillTerrainColumns(std::span<const TerrainColumnPlan> plans, const TerrainColumnTarget& target) {
    const ChunkManager& manager = *chunkManager;
    auto record = [&](uint32_t column, int32_t y, uint8_t type) {
        if (y > target.surfaceHeight[column]) {
            target.surfaceHeight[column] = y;
            target.surfaceBlockType[column] = type;
            target.mapTopBlockType[column] = type;
        }
    };
    int32_t highest = 0;
    for (const TerrainColumnPlan& plan : plans) {
        if (plan.valid) {
            highest = std::max(highest, plan.top);
        }
    }
    // Level by level from the top, as the arrays lie in memory; each column's blocks come
    // top down, as its top record expects.
    for (int32_t y = highest; y >= 1; --y) {
        const uint32_t level = static_cast<uint32_t>(y) * CHUNK_COLUMN_COUNT;
        for (const TerrainColumnPlan& plan : plans) {
            if (!plan.valid || y > plan.top) {
                continue;
            }
            const uint32_t idx = plan.column + level;
            if (y > plan.surface) {
                target.liquidTypes[idx] = plan.liquid;
                target.liquidLevels[idx] = FULL_LIQUID_LEVEL;
                continue;
            }
            uint8_t type = plan.fillerBlock;
            if (y == plan.surface) {
                type = plan.topBlock;
                if (plan.readsLiquidAbove) {
                    // Liquid levels are read too: a liquid numbered 0 would otherwise match every dry block.
                    const uint32_t above = idx + CHUNK_COLUMN_COUNT;
                    if (y < CHUNKSIZE_Y - 1 && target.liquidLevels[above] != 0 &&
                        target.liquidTypes[above] == plan.liquid) {
                        type = plan.underLiquidBlock;
                    }
                }
            }
            if (y <= SEA_LEVEL) {
                for (int32_t layer = manager.worldLayerCount - 1; layer >= 0; --layer) {
                    if (plan.layerHeights[static_cast<size_t>(layer) * CHUNK_COLUMN_COUNT + plan.column] >= y) {
                        type = manager.worldLayers[static_cast<size_t>(layer)].blockType;
                        break;
                    }
                }
            } else if (y > MOUNTAIN_CAP_BASE_HEIGHT && y >= plan.capHeight) {
                type = manager.worldLayers[0].blockType;
            }
            target.terrain[idx] = type;
            record(plan.column, y, type);
        }
    }
    for (const TerrainColumnPlan& plan : plans) {
        if (plan.valid) {
            target.terrain[plan.column] = manager.bedrockBlockType;
            record(plan.column, 0, manager.bedrockBlockType);
        }
    }
}
