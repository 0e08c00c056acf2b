/*
 * Turns the noise of a column into a biome index, and the entries of that biome's layer into
 * lakes, suppressed patches and terrain variants. The entry points taking positions build a
 * ColumnNoise and pass it to the column overloads; those settle which layer is meant and start a
 * recursive walk over its entries and sub layers at depth 0. Three walks exist, and they differ in
 * which entries they descend into and in whether the first or the last match wins. The order of
 * work is height, then biome, then layer, because the biome depends on the height;
 * getHeightValueAtWorldPos runs the whole chain. Everything is read through chunkManager and the
 * template manager, so their tables must be filled first.
 */
#include "world/generation/BiomeMap.h"

#include <algorithm>

#include "foundation/Log.h"
#include "templates/TemplateManager.h"
#include "world/ChunkManager.h"
#include "world/noise/NoiseMath.h"

using noise_math::truncToInt32;

namespace {

// The biome values are sampled away from the height channels' positions.
constexpr int32_t BIOME_VALUE_OFFSET = 1000;
// Above this height the biome value A falls by one per five blocks.
constexpr int32_t BIOME_HIGHLAND_HEIGHT = 128;
// Terrain variants keep out of mountains, the sea and rivers only this far from the origin.
constexpr uint32_t VARIANT_FREE_ORIGIN_D2 = 9216;
// Lakes never fill the 64 x 64 blocks around the origin.
constexpr int32_t LAKE_FREE_ORIGIN_MIN = -32;
// Both bounds are inclusive: -32 to 31 is 64 columns, which is chunks -1 and 0 on each axis.
constexpr int32_t LAKE_FREE_ORIGIN_MAX = 31;
constexpr int32_t BIOME_MAX = MAX_BIOMES;

bool isNoiseTerrainEntry(const BiomeLayerData& entry) {
    return entry.entryKind == BIOME_LAYER_ENTRY_TERRAIN && entry.usesNoise;
}

// How a query names a sub layer it cannot find.
enum class UnknownLayer { SubBiomeLayer, Layer };

void logUnknownLayer(UnknownLayer naming, uint64_t layerId) {
    if (naming == UnknownLayer::SubBiomeLayer) {
        logError("Sub Biome Layer Template not found! id: {}", layerId);
    } else {
        logError("Layer Template not found! id: {}", layerId);
    }
}

// A sub layer to descend into at a depth; unknown or too deep: logged, null.
const BiomeLayer* subLayer(uint64_t layerId, int32_t depth, UnknownLayer naming) {
    // The walks start at depth 0 and pass depth + 1 on each descent, so depths 0 to 15 are
    // followed and 16 is refused. On null the callers skip only the descent and go on with their
    // own entries.
    if (depth >= MAX_SUB_LAYER_DEPTH) {
        logError("Sub Biome Layer {} nested deeper than {} layers", layerId, MAX_SUB_LAYER_DEPTH);
        return nullptr;
    }
    const BiomeLayer* layer = chunkManager->getBiomeLayerById(layerId);
    if (layer == nullptr) {
        logUnknownLayer(naming, layerId);
    }
    return layer;
}

// The layer a query is about (see the header); unknown: logged, null.
const BiomeLayer* queryLayer(int32_t biomeIndex, uint64_t layerId) {
    // A biome index of 0 or more wins and layerId is then ignored, so callers with a biome may
    // pass 0 for it.
    if (biomeIndex >= 0) {
        quor_assert(biomeIndex < BIOME_MAX);
        if (biomeIndex >= BIOME_MAX) {
            return nullptr;
        }
        const uint64_t baseLayerId = chunkManager->biomes[static_cast<size_t>(biomeIndex)].baseBiomeLayerId;
        const BiomeLayer* layer = chunkManager->getBiomeLayerById(baseLayerId);
        if (layer == nullptr) {
            logError("Base Biome Layer Template not found! id: {}", baseLayerId);
        }
        return layer;
    }
    const BiomeLayer* layer = chunkManager->getBiomeLayerById(layerId);
    if (layer == nullptr) {
        logUnknownLayer(UnknownLayer::SubBiomeLayer, layerId);
    }
    return layer;
}

// Unknown lake liquid: the whole query answers false, whatever matched before.
enum class LakeSearch { None, Found, Failed };

LakeSearch findLake(const ColumnNoise& column, const BiomeLayer& layer, NoiseLake& lake, int32_t depth) {
    LakeSearch result = LakeSearch::None;
    for (const std::unique_ptr<BiomeLayerData>& entry : layer.vec_layerData) {
        // This also guards the descent: a sub layer's lakes are reached only through an entry that
        // itself places lakes and uses noise.
        if (!entry->placesNoiseLakes || !entry->usesNoise) {
            continue;
        }
        // A lake found in the sub layer ends the search at once, ahead of this entry's own noise
        // and of later entries. Without one, the entry is still tested itself.
        if (entry->subLayerId != 0) {
            const BiomeLayer* sub = subLayer(entry->subLayerId, depth, UnknownLayer::SubBiomeLayer);
            // A sub layer's failure is only its own false answer.
            if (sub != nullptr && findLake(column, *sub, lake, depth + 1) == LakeSearch::Found) {
                return LakeSearch::Found;
            }
        }
        const float v = biomeLayerEntryNoise(*entry, column);
        // A value equal to the threshold is already inside the lake, with factor 0 when the
        // threshold is positive.
        if (entry->noiseThreshold > v) {
            continue;
        }
        const LiquidTemplate* liquid = templateManager_getLiquidTemplate(entry->lakeLiquidTemplateId);
        if (liquid == nullptr) {
            logError("chunks_checkForNoiseBasedLiquidPlacement liquid template not found: {0}",
                     entry->lakeLiquidTemplateId);
            return LakeSearch::Failed;
        }
        // Later matches overwrite earlier ones. The lake may already be written when a later entry
        // fails, so callers may read it only after a true answer.
        lake.depth = entry->lakeDepth;
        lake.liquidIdx = liquid->liquidIdx;
        // The lake's edge: from the threshold up to 1.2 times it the lake deepens to full.
        const float fullAt = entry->noiseThreshold * 1.2f;
        // With threshold 50, fullAt is 60: a value of 55 gives 1 - (-5 / -10) = 0.5, and 60 or
        // more gives 1. A threshold of 0 never divides by zero, since a value that passed it
        // cannot be below fullAt.
        lake.factor = v < fullAt ? 1.0f - (v - fullAt) / (entry->noiseThreshold - fullAt) : 1.0f;
        result = LakeSearch::Found;
    }
    return result;
}

bool subLayerPatchCovers(const ColumnNoise& column, const BiomeLayer& layer, bool forVegetation, bool forWorldDecor,
                         int32_t depth) {
    for (const std::unique_ptr<BiomeLayerData>& entry : layer.vec_layerData) {
        // Only entries that are not noise terrain are descended into. A noise terrain entry is
        // judged by its own patch, even if it names a sub layer.
        if (!isNoiseTerrainEntry(*entry)) {
            if (entry->subLayerId != 0) {
                const BiomeLayer* sub = subLayer(entry->subLayerId, depth, UnknownLayer::Layer);
                if (sub != nullptr && subLayerPatchCovers(column, *sub, forVegetation, forWorldDecor, depth + 1)) {
                    return true;
                }
            }
            continue;
        }
        // The entry must suppress everything asked for: when both flags are set, one that
        // suppresses only vegetation is passed over. With neither flag set, every noise terrain
        // entry counts.
        if ((forVegetation && !entry->suppressesVegetation) || (forWorldDecor && !entry->suppressesWorldDecor)) {
            continue;
        }
        if (biomeLayerEntryNoise(*entry, column) >= entry->noiseThreshold) {
            return true;
        }
    }
    return false;
}

// A variant from a sub layer returns at once, even over a candidate found earlier at this level;
// among a level's own entries the last match wins. The result points into the layer, which keeps
// ownership.
const BiomeLayerData* findTerrainVariant(const ColumnNoise& column, const BiomeLayer& layer, int32_t depth) {
    const BiomeLayerData* candidate = nullptr;
    for (const std::unique_ptr<BiomeLayerData>& entry : layer.vec_layerData) {
        if (entry->subLayerId != 0) {
            const BiomeLayer* sub = subLayer(entry->subLayerId, depth, UnknownLayer::SubBiomeLayer);
            if (sub != nullptr) {
                if (const BiomeLayerData* variant = findTerrainVariant(column, *sub, depth + 1)) {
                    return variant;
                }
            }
        }
        if (entry->isTerrainVariant && biomeLayerEntryNoise(*entry, column) >= entry->noiseThreshold) {
            candidate = entry.get();
        }
    }
    return candidate;
}

}  // namespace

float biomeLayerEntryNoise(const BiomeLayerData& entry, const ColumnNoise& column) {
    const float value = entry.noise.getNoise(static_cast<float>(column.x()), static_cast<float>(column.z()));
    return normalizeNoiseValue(value, 0.9f) * 100.0f;
}

int32_t getBiomeIndex(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t localZ) {
    ColumnNoise column(chunkX, chunkZ, localX, localZ);
    return getBiomeIndex(column, getSurfaceHeight(column));
}

int32_t getBiomeIndex(const ColumnNoise& column, int32_t surfaceHeight) {
    float px = static_cast<float>(offsetCoordinate(column.x(), BIOME_VALUE_OFFSET));
    float pz = static_cast<float>(offsetCoordinate(column.z(), BIOME_VALUE_OFFSET));
    const auto& channels = chunkManager->noiseGenerators;
    // The warp changes px and pz in place, so it must come before both samples; A and B then read
    // the same warped position.
    channels[NoiseChannel::BIOME_WARP].domainWarp(px, pz);
    float a = normalizeNoiseValue(channels[NoiseChannel::BIOME_A].getNoise(px, pz), 0.55f) * 100.0f;
    const float b = normalizeNoiseValue(channels[NoiseChannel::BIOME_B].getNoise(px, pz), 0.55f) * 100.0f;
    // A height of 178 lowers A by 50 / 5 = 10.
    if (surfaceHeight > BIOME_HIGHLAND_HEIGHT) {
        a -= static_cast<float>(surfaceHeight - BIOME_HIGHLAND_HEIGHT) / 5.0f;
    }
    // Clamping after the drop keeps A at 0 or more, so biomes with minGridX 0 stay within reach at
    // great heights. The upper limit of 100 keeps out biomes without grid cells, whose minimum is
    // 1000.
    a = std::clamp(a, 0.0f, 100.0f);
    // Highest grid thresholds first: the first biome the values reach wins.
    for (int32_t i = 0; i < chunkManager->biomeCount; ++i) {
        const Biome& biome = chunkManager->biomes[static_cast<size_t>(i)];
        if (a >= static_cast<float>(biome.minGridX) && b >= static_cast<float>(biome.minGridY)) {
            return i;
        }
    }
    return 0;
}

bool chunks_checkForNoiseBasedLiquidPlacement(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t localZ,
                                              int32_t biomeIndex, uint64_t layerId, NoiseLake& lake) {
    const ColumnNoise column(chunkX, chunkZ, localX, localZ);
    return chunks_checkForNoiseBasedLiquidPlacement(column, biomeIndex, layerId, lake);
}

bool chunks_checkForNoiseBasedLiquidPlacement(const ColumnNoise& column, int32_t biomeIndex, uint64_t layerId,
                                              NoiseLake& lake) {
    const BiomeLayer* layer = queryLayer(biomeIndex, layerId);
    return layer != nullptr && chunks_checkForNoiseBasedLiquidPlacement(column, *layer, lake);
}

bool chunks_checkForNoiseBasedLiquidPlacement(const ColumnNoise& column, const BiomeLayer& layer, NoiseLake& lake) {
    return findLake(column, layer, lake, 0) == LakeSearch::Found;
}

int32_t lakeSurfaceHeight(const NoiseLake& lake) {
    // The fraction is cut off before the minimum applies: depth 5 at factor 0.5 gives 2 blocks,
    // and at factor 0.1 it gives 0, raised to 1.
    const int32_t depth = truncToInt32(static_cast<float>(lake.depth) * lake.factor);
    return SEA_LEVEL - std::max(1, depth);
}

bool isSubLayerOverride(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t /*y*/, int32_t localZ,
                        uint64_t layerId, bool forVegetation, bool forWorldDecor) {
    const BiomeLayer* layer = chunkManager->getBiomeLayerById(layerId);
    if (layer == nullptr) {
        logUnknownLayer(UnknownLayer::Layer, layerId);
        return false;
    }
    ColumnNoise column(chunkX, chunkZ, localX, localZ);
    return isSubLayerOverride(column, *layer, forVegetation, forWorldDecor);
}

bool isSubLayerOverride(ColumnNoise& column, const BiomeLayer& layer, bool forVegetation, bool forWorldDecor) {
    // Mountains are not excluded here, unlike for terrain variants.
    if (column.isSea() || column.isRiver()) {
        return false;
    }
    return subLayerPatchCovers(column, layer, forVegetation, forWorldDecor, 0);
}

const BiomeLayerData* getColumnTerrainVariant(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t /*height*/,
                                              int32_t localZ, int32_t biomeIndex, uint64_t layerId) {
    ColumnNoise column(chunkX, chunkZ, localX, localZ);
    return getColumnTerrainVariant(column, biomeIndex, layerId);
}

const BiomeLayerData* getColumnTerrainVariant(ColumnNoise& column, int32_t biomeIndex, uint64_t layerId) {
    const BiomeLayer* layer = queryLayer(biomeIndex, layerId);
    return layer != nullptr ? getColumnTerrainVariant(column, *layer) : nullptr;
}

const BiomeLayerData* getColumnTerrainVariant(ColumnNoise& column, const BiomeLayer& layer) {
    // 9216 is 96 squared, and the comparison is strict. Near the origin the short circuit skips
    // all three terrain tests.
    if (column.d2() > VARIANT_FREE_ORIGIN_D2 && (column.isMountain() || column.isSea() || column.isRiver())) {
        return nullptr;
    }
    return findTerrainVariant(column, layer, 0);
}

int32_t getHeightValueAtWorldPos(int32_t x, int32_t z) {
    // The shift rounds down and the mask keeps the local part in 0 to 31, so negative positions
    // work too: x = -1 is local 31 of chunk -1.
    ColumnNoise column(x >> 5, z >> 5, x & 31, z & 31);
    const int32_t height = getSurfaceHeight(column);
    const int32_t biomeId = getBiomeIndex(column, height);
    quor_assert(biomeId < BIOME_MAX);
    // A base layer id of 0 means the biome has no layer; returning here avoids the error that the
    // lookup would log.
    if (biomeId >= BIOME_MAX || chunkManager->biomes[static_cast<size_t>(biomeId)].baseBiomeLayerId == 0) {
        return height;
    }
    NoiseLake lake;
    if (!chunks_checkForNoiseBasedLiquidPlacement(column, biomeId, 0, lake)) {
        return height;
    }
    const bool nearOrigin = x >= LAKE_FREE_ORIGIN_MIN && x <= LAKE_FREE_ORIGIN_MAX && z >= LAKE_FREE_ORIGIN_MIN &&
                            z <= LAKE_FREE_ORIGIN_MAX;
    // The limits apply to the land height before the lake, both ends included, so land at 128 to
    // 131 is lowered and any other keeps its height.
    if (nearOrigin || height < LAKE_MIN_LAND_HEIGHT || height > LAKE_MAX_LAND_HEIGHT) {
        return height;
    }
    return lakeSurfaceHeight(lake);
}
