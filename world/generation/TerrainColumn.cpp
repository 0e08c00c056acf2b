#include "world/generation/TerrainColumn.h"

#include <algorithm>
#include <cmath>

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
    quor_assert(source.biomeIndex >= 0 && source.biomeIndex < MAX_BIOMES);
    if (source.biomeIndex < 0 || source.biomeIndex >= MAX_BIOMES) {
        return;
    }
    const ChunkManager& manager = *chunkManager;
    const Biome& biome = manager.biomes[static_cast<size_t>(source.biomeIndex)];
    const auto column = static_cast<uint32_t>(source.localX + source.localZ * CHUNKSIZE_XZ);

    int32_t surface = surfaceHeight;
    if (source.siteRecord != nullptr && source.siteRecord->shared_isFixedStartObject != 0) {
        surface = raiseForSite(noise, *source.siteRecord, surface);
    }

    uint8_t liquid = source.baseWaterLiquidIdx;
    if (biome.baseBiomeLayerId != 0) {
        NoiseLake lake;
        if (chunks_checkForNoiseBasedLiquidPlacement(noise, source.biomeIndex, 0, lake) &&
            !isOriginChunk(source.chunkX, source.chunkZ) && surface >= LAKE_MIN_LAND_HEIGHT &&
            surface <= LAKE_MAX_LAND_HEIGHT) {
            surface = lakeSurfaceHeight(lake);
            liquid = lake.liquidIdx;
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

    auto record = [&](int32_t y, uint8_t type) {
        if (y > target.surfaceHeight[column]) {
            target.surfaceHeight[column] = y;
            target.surfaceBlockType[column] = type;
            target.mapTopBlockType[column] = type;
        }
    };

    // Sampled once, for the first block above the cap base.
    int32_t capHeight = 0;
    bool capKnown = false;
    // The surface never passes 255 (the site plateau stops there); kept in the array regardless.
    const int32_t top = std::min(std::max(surface, SEA_LEVEL), CHUNKSIZE_Y - 1);
    for (int32_t y = top; y >= 1; --y) {
        const uint32_t idx = column + static_cast<uint32_t>(y) * CHUNK_COLUMN_COUNT;
        if (y > surface) {
            target.liquidTypes[idx] = liquid;
            target.liquidLevels[idx] = FULL_LIQUID_LEVEL;
            continue;
        }
        uint8_t type = 0;
        if (blocks != nullptr) {
            // Liquid levels are read too: a liquid numbered 0 would otherwise match every dry block.
            const uint32_t above = idx + CHUNK_COLUMN_COUNT;
            const bool underLiquid =
                y < CHUNKSIZE_Y - 1 && target.liquidLevels[above] != 0 && target.liquidTypes[above] == liquid;
            type = y < surface ? blocks->subsurfaceBlockType
                   : underLiquid ? blocks->underLiquidBlockType
                                 : blocks->topBlockType;
        } else {
            type = y < surface ? biome.defaultFillerBlock : biome.defaultTopBlock;
        }
        if (y <= SEA_LEVEL) {
            for (int32_t layer = manager.worldLayerCount - 1; layer >= 0; --layer) {
                if (source.layerHeights[static_cast<size_t>(layer) * CHUNK_COLUMN_COUNT + column] >= y) {
                    type = manager.worldLayers[static_cast<size_t>(layer)].blockType;
                    break;
                }
            }
        } else if (y > MOUNTAIN_CAP_BASE_HEIGHT && manager.worldLayerCount > 0) {
            if (!capKnown) {
                const float m = normalizeNoiseValue(
                    manager.fixedGenerationNoise.getNoise(static_cast<float>(noise.x()), static_cast<float>(noise.z())),
                    0.8f);
                capHeight = MOUNTAIN_CAP_BASE_HEIGHT + truncToInt32(m * 30.0f);
                capKnown = true;
            }
            if (y >= capHeight) {
                type = manager.worldLayers[0].blockType;
            }
        }
        target.terrain[idx] = type;
        record(y, type);
    }
    target.terrain[column] = manager.bedrockBlockType;
    record(0, manager.bedrockBlockType);
}
