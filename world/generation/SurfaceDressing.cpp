#include "world/generation/SurfaceDressing.h"

#include <algorithm>
#include <array>
#include <limits>

#include "foundation/DeterministicRandom.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/generation/BiomeMap.h"

namespace {

// Scales and instance counts are fixed point with this unit.
constexpr int64_t FPM_UNIT = 10000;
// Flag bits 0 and 1 of a terrain block type: nothing grows on it and no dry-land decor
// stands on it.
constexpr int32_t TERRAIN_FLAGS_BARE = 0x3;
// Special world objects keep their distance from this point above the world origin.
constexpr int32_t SPECIAL_OBJECT_CENTRE_Y = 132;
constexpr uint64_t SPAWN_CHANCE_RANGE = 1000000;
constexpr uint32_t MAX_VEGETATION_BLOCK_IDX = 0xFFFFFF;
// The constants of the per-chunk instance count hash.
constexpr uint64_t COUNT_HASH_Z = 0xba8927cff8322d99ULL;
constexpr uint64_t COUNT_HASH_X = 0xa632349b5903c302ULL;
constexpr uint64_t COUNT_HASH_SEED = 0x9805341298321533ULL;

// A product of content values in 128 bits, brought back into 64: content may name any
// size and scale.
int64_t clampedToInt64(__int128 value) {
    return static_cast<int64_t>(std::clamp<__int128>(value, std::numeric_limits<int64_t>::min(),
                                                     std::numeric_limits<int64_t>::max()));
}

bool holdsLiquid(const SurfaceDressing& dressing, int32_t x, int64_t y, int32_t z) {
    if (y < 0 || y >= CHUNKSIZE_Y) {
        return false;
    }
    return dressing.liquidLevels[chunks_getBlockIdx(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                    static_cast<uint32_t>(z))] != 0;
}

// Every footprint cell holds liquid at the box's lowest and highest block.
bool isSubmerged(const SurfaceDressing& dressing, int32_t x, int32_t y, int32_t z, int64_t sizeX, int64_t sizeY,
                 int64_t sizeZ) {
    const int64_t top = static_cast<int64_t>(y) + sizeY - 1;
    for (int64_t cz = z; cz < z + sizeZ; ++cz) {
        for (int64_t cx = x; cx < x + sizeX; ++cx) {
            if (cx >= CHUNKSIZE_XZ || cz >= CHUNKSIZE_XZ || !holdsLiquid(dressing, static_cast<int32_t>(cx), y,
                                                                          static_cast<int32_t>(cz)) ||
                !holdsLiquid(dressing, static_cast<int32_t>(cx), top, static_cast<int32_t>(cz))) {
                return false;
            }
        }
    }
    return true;
}

bool isBareBlock(uint8_t blockType) {
    return (chunkManager->terrainTypeInfos[blockType].flags & TERRAIN_FLAGS_BARE) != 0;
}

// The block under local (x, y, z) carries decor: neither flag bit 0 nor 1.
bool groundCarriesDecor(const SurfaceDressing& dressing, int32_t x, int32_t y, int32_t z) {
    if (y < 1) {
        return false;
    }
    const uint8_t below = dressing.terrain[chunks_getBlockIdx(static_cast<uint32_t>(x), static_cast<uint32_t>(y - 1),
                                                              static_cast<uint32_t>(z))];
    return !isBareBlock(below);
}

AABB localBoxInWorld(const SurfaceDressing& dressing, int32_t x, int32_t y, int32_t z, int64_t sizeX, int64_t sizeY,
                     int64_t sizeZ) {
    AABB box;
    box.set(worldBlockCoordinate(dressing.chunk->chunkX, x), y, worldBlockCoordinate(dressing.chunk->chunkZ, z),
            static_cast<int32_t>(sizeX), static_cast<int32_t>(sizeY), static_cast<int32_t>(sizeZ));
    return box;
}

// Content whose footprint no chunk can hold: skipped, reported once per chunk.
void reportUnplaceable(SurfaceDressing& dressing, const char* what, uint64_t id, int64_t sizeX, int64_t sizeY,
                       int64_t sizeZ) {
    if (!dressing.unplaceableFootprintReported) {
        dressing.unplaceableFootprintReported = true;
        logWarning("world gen: {} {} has the footprint {} x {} x {}, outside 1 to 32 blocks: not placed", what, id,
                   sizeX, sizeY, sizeZ);
    }
}

// A vegetation type without variants would divide by zero: its plants take variant 0.
void reportWithoutVariants(SurfaceDressing& dressing, const WorldDecorType& plant) {
    if (!dressing.plantWithoutVariantsReported) {
        dressing.plantWithoutVariantsReported = true;
        logWarning("world gen: vegetation type {} has {} variants: its plants take variant 0", plant.decorId,
                   plant.variantCount);
    }
}

// The scale of one decor instance: 1.0 up to (not including) the type's maximum scale.
int64_t drawScale(DeterministicRandomWrapper& generator, const WorldDecorType& decorType) {
    if (decorType.maxScale_fpm <= FPM_UNIT) {
        return FPM_UNIT;
    }
    const auto range = static_cast<uint64_t>(decorType.maxScale_fpm - FPM_UNIT);
    return FPM_UNIT + static_cast<int64_t>(generator.nextModulo(range));
}

int64_t scaledSize(int32_t size, int64_t scale) {
    return clampedToInt64(static_cast<__int128>(size) * scale / FPM_UNIT);
}

// The column pass rounds scaled sizes up, by one for every size below 10000 that is not 0.
int64_t scaledSizeRoundedUp(int32_t size, int64_t scale) {
    const int64_t scaled = scaledSize(size, scale);
    return scaled % FPM_UNIT != 0 ? scaled + 1 : scaled;
}

float scaleFactor(int64_t scale) {
    return static_cast<float>(scale) / static_cast<float>(FPM_UNIT);
}

// draw % n for a content value n; a value of 0 or less takes its draw and gives 0.
uint64_t drawBelow(DeterministicRandomWrapper& generator, int64_t n) {
    return generator.nextModulo(n > 0 ? static_cast<uint64_t>(n) : 0);
}

// The base biome layer of a biome; unknown: logged, null.
const BiomeLayer* baseLayerOf(int32_t biomeIndex) {
    const uint64_t layerId = chunkManager->biomes[static_cast<size_t>(biomeIndex)].baseBiomeLayerId;
    const BiomeLayer* layer = chunkManager->getBiomeLayerById(layerId);
    if (layer == nullptr) {
        logError("Base Biome Layer Template not found! id: {}", layerId);
    }
    return layer;
}

enum class PickKind { WorldDecor, Vegetation };

// The types of the layer's entries (world decor: noise entries only), in entry and list
// order, the lists for liquid-covered columns when submerged.
const SurfaceDressing::PickCandidates& pickCandidates(SurfaceDressing& dressing, const BiomeLayer& layer,
                                                     bool vegetation, bool submerged) {
    for (const SurfaceDressing::PickCandidates& listed : dressing.candidates) {
        if (listed.layer == &layer && listed.vegetation == vegetation && listed.submerged == submerged) {
            return listed;
        }
    }
    SurfaceDressing::PickCandidates& listed = dressing.candidates.emplace_back();
    listed.layer = &layer;
    listed.vegetation = vegetation;
    listed.submerged = submerged;
    for (const std::unique_ptr<BiomeLayerData>& entry : layer.vec_layerData) {
        if (!vegetation && !entry->usesNoise) {
            continue;
        }
        const PointerArray& list = vegetation ? (submerged ? entry->vegetationListB : entry->vegetationList)
                                              : (submerged ? entry->decorListB : entry->decorList);
        for (uint32_t i = 0; i < list.count; ++i) {
            listed.list.emplace_back(static_cast<const WorldDecorType*>(list.items[i]), entry.get());
        }
    }
    int64_t runningWeight = 0;
    for (const auto& [type, entry] : listed.list) {
        runningWeight += type->weight;
        listed.runningWeights.push_back(runningWeight);
        listed.weightsPositive = listed.weightsPositive && type->weight > 0;
    }
    return listed;
}

// The type a layer picks for a column (world decor or vegetation): none where a
// sub-biome patch of the layer covers the column; else a weighted pick among the types of
// the layer's entries (world decor: noise entries only), lists for liquid-covered columns
// when submerged, placed with the entry's chance where its noise allows, and replaced by
// the pick of the entry's sub-layer when that yields one.
const WorldDecorType* pickFromLayer(SurfaceDressing& dressing, const BiomeLayer& layer, ColumnNoise& column,
                                    bool submerged, PickKind kind, int32_t depth) {
    const bool vegetation = kind == PickKind::Vegetation;
    if (isSubLayerOverride(column, layer, vegetation, !vegetation)) {
        return nullptr;
    }
    const SurfaceDressing::PickCandidates& candidates = pickCandidates(dressing, layer, vegetation, submerged);
    if (candidates.list.empty() || layer.primaryWeightSum == 0) {
        return nullptr;
    }
    const uint64_t mark = dressing.generator->nextModulo(
        static_cast<uint64_t>(static_cast<int64_t>(layer.primaryWeightSum)));
    // The first entry whose running weight passes the mark, else the last.
    size_t pickedIndex = candidates.list.size() - 1;
    if (candidates.weightsPositive) {
        // Rising sums: the entries below the mark are counted, without a branch on the
        // random mark.
        size_t below = 0;
        for (const int64_t runningWeight : candidates.runningWeights) {
            below += static_cast<uint64_t>(runningWeight) <= mark ? 1 : 0;
        }
        pickedIndex = std::min(below, pickedIndex);
    } else {
        for (size_t i = 0; i < candidates.runningWeights.size(); ++i) {
            const int64_t runningWeight = candidates.runningWeights[i];
            if (runningWeight > 0 && mark < static_cast<uint64_t>(runningWeight)) {
                pickedIndex = i;
                break;
            }
        }
    }
    const auto picked = candidates.list[pickedIndex];

    const BiomeLayerData& entry = *picked.second;
    const auto chance = static_cast<int64_t>(dressing.generator->nextModulo(100));
    if (chance >= entry.placementChancePercent) {
        return nullptr;
    }
    if ((!vegetation || entry.usesNoise) && biomeLayerEntryNoise(entry, column) < entry.noiseThreshold) {
        return nullptr;
    }
    const WorldDecorType* type = picked.first;
    if (entry.subLayerId != 0) {
        const BiomeLayer* sub = nullptr;
        if (depth + 1 >= MAX_SUB_LAYER_DEPTH) {
            logError("Sub Biome Layer {} nested deeper than {} layers", entry.subLayerId, MAX_SUB_LAYER_DEPTH);
        } else if ((sub = chunkManager->getBiomeLayerById(entry.subLayerId)) == nullptr) {
            logError("Sub Biome Layer Template not found! id: {}", entry.subLayerId);
        }
        if (sub != nullptr) {
            if (const WorldDecorType* subType = pickFromLayer(dressing, *sub, column, submerged, kind, depth + 1)) {
                type = subType;
            }
        }
    }
    return type;
}

struct DecorPick {
    const WorldDecorType* type = nullptr;
    int64_t scale = FPM_UNIT;
    int64_t sizeX = 0;
    int64_t sizeY = 0;
    int64_t sizeZ = 0;
};

// The world decor the dominant biome's layer puts on a column, scaled, and only where it
// fits: inside the chunk, away from the start square, submerged wholly or not at all, free
// in the tree and on ground that carries decor.
DecorPick pickWorldDecor(SurfaceDressing& dressing, const BiomeLayer& layer, int32_t x, int32_t y, int32_t z) {
    ColumnNoise& column = (*dressing.columns)[chunkColumnIndex(x, z)];
    const bool submerged = holdsLiquid(dressing, x, y, z);
    DecorPick pick;
    pick.type = pickFromLayer(dressing, layer, column, submerged, PickKind::WorldDecor, 0);
    if (pick.type == nullptr) {
        return {};
    }
    pick.scale = drawScale(*dressing.generator, *pick.type);
    pick.sizeX = scaledSizeRoundedUp(pick.type->sizeX, pick.scale);
    pick.sizeY = scaledSizeRoundedUp(pick.type->sizeY, pick.scale);
    pick.sizeZ = scaledSizeRoundedUp(pick.type->sizeZ, pick.scale);
    if (!isPlaceableFootprint(pick.sizeX, pick.sizeY, pick.sizeZ)) {
        reportUnplaceable(dressing, "world decor type", pick.type->decorId, pick.sizeX, pick.sizeY, pick.sizeZ);
        return {};
    }
    if (x + pick.sizeX >= CHUNKSIZE_XZ || z + pick.sizeZ >= CHUNKSIZE_XZ) {
        return {};
    }
    const AABB box = localBoxInWorld(dressing, x, y, z, pick.sizeX, pick.sizeY, pick.sizeZ);
    if (touchesStartSquare(box)) {
        return {};
    }
    if (submerged && !isSubmerged(dressing, x, y, z, pick.sizeX, pick.sizeY, pick.sizeZ)) {
        return {};
    }
    if (dressing.tree->findFirstOverlapping(box) != nullptr || !groundCarriesDecor(dressing, x, y, z)) {
        return {};
    }
    return pick;
}

// Types in the order the layer pass places them: largest footprint first, equal
// footprints in list order, so that every peer gets the same order.
void sortLargestFirst(std::vector<const WorldDecorType*>& types) {
    std::stable_sort(types.begin(), types.end(), [](const WorldDecorType* a, const WorldDecorType* b) {
        return static_cast<int64_t>(a->sizeX) * a->sizeZ > static_cast<int64_t>(b->sizeX) * b->sizeZ;
    });
}

// Up to decorSpawnCount instances of a type at the placer's random positions; stops at
// the first footprint the placer cannot place.
void placeInstances(SurfaceDressing& dressing, const WorldDecorType& type, bool submergedOnly) {
    const int32_t count = decorSpawnCount(type, dressing.chunk->chunkX, dressing.chunk->chunkZ,
                                          pluginManager.worldSeed);
    for (int32_t attempt = 0; attempt < count; ++attempt) {
        const int64_t scale = drawScale(*dressing.generator, type);
        const int64_t sizeX = scaledSize(type.sizeX, scale);
        const int64_t sizeY = scaledSize(type.sizeY, scale);
        const int64_t sizeZ = scaledSize(type.sizeZ, scale);
        if (!isPlaceableFootprint(sizeX, sizeY, sizeZ)) {
            reportUnplaceable(dressing, "world decor type", type.decorId, sizeX, sizeY, sizeZ);
            return;
        }
        AABB box;
        WorldDecorPlacer::Position at;
        if (!dressing.placer->findPosition(static_cast<int32_t>(sizeX), static_cast<int32_t>(sizeY),
                                           static_cast<int32_t>(sizeZ), box, at)) {
            return;
        }
        if (touchesStartSquare(box) || !groundCarriesDecor(dressing, at.x, at.y, at.z)) {
            continue;
        }
        const bool fits = submergedOnly ? isSubmerged(dressing, at.x, at.y, at.z, sizeX, sizeY, sizeZ)
                                        : !holdsLiquid(dressing, at.x, at.y, at.z);
        if (fits) {
            tryPlaceWorldDecor(dressing.chunk, type, at.x, at.y, at.z, static_cast<int32_t>(sizeX),
                               static_cast<int32_t>(sizeY), static_cast<int32_t>(sizeZ), *dressing.worldDecorCounter,
                               scaleFactor(scale), *dressing.generator, *dressing.tree);
        }
    }
}

}  // namespace

int32_t decorSpawnCount(const WorldDecorType& decorType, int32_t chunkX, int32_t chunkZ, uint64_t worldSeed) {
    const int64_t min = decorType.minCount_fpm;
    // In 128 bits: the range of two content values may pass the 64-bit range.
    const __int128 range = static_cast<__int128>(decorType.maxCount_fpm) - min;
    __int128 count = 0;
    if (range <= 0) {
        count = min / FPM_UNIT + (min % FPM_UNIT >= FPM_UNIT / 2 ? 1 : 0);
    } else {
        const uint64_t hash = static_cast<uint64_t>(static_cast<int64_t>(chunkZ)) * COUNT_HASH_Z +
                              static_cast<uint64_t>(static_cast<int64_t>(chunkX)) * COUNT_HASH_X +
                              worldSeed * COUNT_HASH_SEED;
        const __int128 r = static_cast<__int128>(hash % static_cast<uint64_t>(range)) + min % FPM_UNIT;
        count = min / FPM_UNIT + r / FPM_UNIT + (r % FPM_UNIT >= FPM_UNIT / 2 ? 1 : 0);
    }
    return static_cast<int32_t>(std::clamp<__int128>(count, 0, std::numeric_limits<int32_t>::max()));
}

void placeSpecialWorldObjects(SurfaceDressing& dressing) {
    DeterministicRandomWrapper& generator = *dressing.generator;
    const Biome& biome = chunkManager->biomes[static_cast<size_t>(dressing.dominantBiome)];
    for (uint64_t templateId : biome.specialWorldObjectIds) {
        const SpecialWorldObjectTemplate* object = templateManager_getSpecialWorldObjectTemplate(templateId);
        if (object == nullptr) {
            logError("Special World Object Template not found! Id: {}", templateId);
            continue;
        }
        if (object->spawnChancePerMillion < generator.nextModulo(SPAWN_CHANCE_RANGE)) {
            continue;
        }
        const BuildableObjectTemplate* building = templateManager_getBuildableObjectTemplate(object->placedTemplateId);
        if (building == nullptr) {
            logError("Buildable Object Template (id: {}) in Special World Object Template not found! Id: {}",
                     object->placedTemplateId, templateId);
            continue;
        }
        const uint64_t orientationDraw = generator.next();
        const int32_t orientation = static_cast<int32_t>(orientationDraw & 3);
        int32_t sizeX = building->size.x;
        int32_t sizeZ = building->size.z;
        if (orientation == 1 || orientation == 3) {
            std::swap(sizeX, sizeZ);
        }
        const int32_t sizeY = building->size.y;
        if (!isPlaceableFootprint(sizeX, sizeY, sizeZ)) {
            reportUnplaceable(dressing, "special world object", templateId, sizeX, sizeY, sizeZ);
            continue;
        }
        AABB box;
        WorldDecorPlacer::Position at;
        if (!dressing.placer->findPosition(sizeX, sizeY, sizeZ, box, at)) {
            continue;
        }
        const bool allowed = holdsLiquid(dressing, at.x, at.y, at.z) ? object->allowedInLiquid : object->allowedOnLand;
        // Squared distances in wrapping 32-bit arithmetic, like the terrain's.
        const auto wx = static_cast<uint32_t>(box.x);
        const auto wz = static_cast<uint32_t>(box.z);
        const auto dy = static_cast<uint32_t>(at.y - SPECIAL_OBJECT_CENTRE_Y);
        const uint32_t d2 = wz * wz + dy * dy + wx * wx;
        const int64_t minD2 = static_cast<int64_t>(object->minDistance) * object->minDistance;
        const int64_t maxD2 = static_cast<int64_t>(object->maxDistance) * object->maxDistance;
        if (allowed && minD2 <= d2 && d2 <= maxD2) {
            placeSpecialObject(dressing.chunk, *building, at.x, at.y, at.z, sizeX, sizeY, sizeZ, orientation,
                               dressing.specialObjectCounter, *dressing.tree);
        }
    }
}

void placeColumnDecor(SurfaceDressing& dressing) {
    const BiomeLayer* layer = baseLayerOf(dressing.dominantBiome);
    if (layer == nullptr) {
        return;
    }
    const chunk_t& chunk = *dressing.chunk;
    for (int32_t z = 0; z < CHUNKSIZE_XZ; ++z) {
        for (int32_t x = 0; x < CHUNKSIZE_XZ; ++x) {
            const int32_t y = dressing.surfaceHeight[chunkColumnIndex(x, z)] + 1;
            if (y > CHUNKSIZE_Y - 1) {
                logError(
                    "_workerPopulateTerrainArray: entity world decor  y ({}) out of bounds, seed: {}, cx: {}, cz: {}",
                    y, pluginManager.worldSeed, chunk.chunkX, chunk.chunkZ);
                continue;
            }
            const DecorPick pick = pickWorldDecor(dressing, *layer, x, y, z);
            if (pick.type != nullptr) {
                tryPlaceWorldDecor(dressing.chunk, *pick.type, x, y, z, static_cast<int32_t>(pick.sizeX),
                                   static_cast<int32_t>(pick.sizeY), static_cast<int32_t>(pick.sizeZ),
                                   *dressing.worldDecorCounter, scaleFactor(pick.scale), *dressing.generator,
                                   *dressing.tree);
            }
        }
    }
}

void placeLayerDecor(SurfaceDressing& dressing) {
    const BiomeLayer* layer = baseLayerOf(dressing.dominantBiome);
    if (layer == nullptr) {
        return;
    }
    std::vector<const WorldDecorType*> dryTypes;
    std::vector<const WorldDecorType*> submergedTypes;
    for (const std::unique_ptr<BiomeLayerData>& entry : layer->vec_layerData) {
        if (entry->usesNoise) {
            continue;
        }
        for (uint32_t i = 0; i < entry->decorList.count; ++i) {
            dryTypes.push_back(static_cast<const WorldDecorType*>(entry->decorList.items[i]));
        }
        for (uint32_t i = 0; i < entry->decorListB.count; ++i) {
            submergedTypes.push_back(static_cast<const WorldDecorType*>(entry->decorListB.items[i]));
        }
    }
    sortLargestFirst(dryTypes);
    sortLargestFirst(submergedTypes);
    for (const WorldDecorType* type : dryTypes) {
        placeInstances(dressing, *type, false);
    }
    for (const WorldDecorType* type : submergedTypes) {
        placeInstances(dressing, *type, true);
    }
}

void placeVegetation(SurfaceDressing& dressing) {
    chunk_t& chunk = *dressing.chunk;
    // Each biome's base layer is looked up (and a missing one reported) once per chunk.
    std::array<const BiomeLayer*, MAX_BIOMES> layers{};
    std::array<bool, MAX_BIOMES> layerKnown{};
    std::array<int32_t, MAX_VEGETATION_KINDS_PER_CHUNK> kinds{};
    int32_t kindCount = 0;
    // Serials follow the world decor's without advancing its counter.
    const uint64_t firstSerial = *dressing.worldDecorCounter;
    uint64_t placedCount = 0;
    for (int32_t z = 0; z < CHUNKSIZE_XZ; ++z) {
        for (int32_t x = 0; x < CHUNKSIZE_XZ; ++x) {
            const size_t column = chunkColumnIndex(x, z);
            const int32_t y = dressing.surfaceHeight[column] + 1;
            if (y > CHUNKSIZE_Y - 1) {
                logError("_workerPopulateTerrainArray: vegetation  y ({}) out of bounds, seed: {}, cx: {}, cz: {}", y,
                         pluginManager.worldSeed, chunk.chunkX, chunk.chunkZ);
                continue;
            }
            const auto top = static_cast<uint8_t>(dressing.surfaceBlockType[column]);
            if (isBareBlock(top)) {
                continue;
            }
            const auto biome = static_cast<size_t>(dressing.columnBiome[column]);
            if (!layerKnown[biome]) {
                layers[biome] = baseLayerOf(static_cast<int32_t>(biome));
                layerKnown[biome] = true;
            }
            if (layers[biome] == nullptr) {
                continue;
            }
            const WorldDecorType* plant = pickFromLayer(dressing, *layers[biome], (*dressing.columns)[column],
                                                        holdsLiquid(dressing, x, y, z), PickKind::Vegetation, 0);
            if (plant == nullptr || (plant->spawnMask & chunkManager->terrainTypeInfos[top].decorMask) == 0) {
                continue;
            }
            const auto kindEnd = kinds.begin() + kindCount;
            if (std::find(kinds.begin(), kindEnd, plant->vegetationKind) == kindEnd) {
                if (kindCount == MAX_VEGETATION_KINDS_PER_CHUNK) {
                    continue;
                }
                kinds[static_cast<size_t>(kindCount++)] = plant->vegetationKind;
            }
            const uint32_t blockIdx =
                chunks_getBlockIdx(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z));
            quor_assert(blockIdx <= MAX_VEGETATION_BLOCK_IDX);
            if (plant->variantCount <= 0) {
                reportWithoutVariants(dressing, *plant);
            }
            VegetationEntry entry;
            entry.vegetationKind = static_cast<uint32_t>(plant->vegetationKind);
            entry.serial = static_cast<uint32_t>(firstSerial + ++placedCount);
            entry.blockIdx = blockIdx;
            entry.variant = static_cast<uint32_t>(drawBelow(*dressing.generator, plant->variantCount));
            chunk.vec_vegetation.push_back(entry);
        }
        chunk.vegetationKindCount = kindCount;
    }
}
