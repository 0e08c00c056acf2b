#include "world/generation/ChunkGeneration.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "foundation/Callbacks.h"
#include "foundation/DeterministicRandom.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/StringHash.h"
#include "foundation/ZstdContexts.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/generation/BiomeMap.h"
#include "world/generation/LongChunkPlanning.h"
#include "world/generation/OrePatches.h"
#include "world/generation/SurfaceDressing.h"
#include "world/generation/TerrainColumn.h"
#include "world/generation/TerrainHeights.h"

namespace {

// Radii beyond these cannot come from sane content: the ellipsoid walk over them would
// keep a worker busy for hours, so such a record is refused like a failed placement.
constexpr int32_t MAX_DEPOSIT_RADIUS_XZ = CHUNKSIZE_XZ;
constexpr int32_t MAX_DEPOSIT_RADIUS_Y = CHUNKSIZE_Y;
constexpr uint32_t VEGETATION_BLOCK_IDX_MASK = 0xFFFFFF;

// Adds each step's time to the benchmark's record; reads no clock in play.
class StepClock {
public:
    explicit StepClock(ChunkGenerationStepTimes* times) : times_(times) {
        if (times_ != nullptr) {
            last_ = now();
        }
    }
    void lap(ChunkGenerationStep step) {
        if (times_ == nullptr) {
            return;
        }
        const int64_t t = now();
        times_->nanoseconds[static_cast<size_t>(step)] += t - last_;
        last_ = t;
    }

private:
    static int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    ChunkGenerationStepTimes* times_;
    int64_t last_ = 0;
};

// The liquid index of the sea. Without the base water content the sea is liquid 0.
uint8_t baseWaterLiquidIdx() {
    static const uint64_t baseWaterId = caseInsensitiveStringHash("lt__base_water");
    const LiquidTemplate* water = templateManager_getLiquidTemplate(baseWaterId);
    if (water == nullptr) {
        logError("world gen: liquid template \"lt__base_water\" not found (id {}): the sea takes liquid 0",
                 baseWaterId);
        return 0;
    }
    return water->liquidIdx;
}

const LongChunkEntityData* findSiteRecord(const std::vector<LongChunkEntityData>& records) {
    for (const LongChunkEntityData& record : records) {
        if (entityIdTag(record.entityId) == SITE_ENTITY_TAG) {
            return &record;
        }
    }
    return nullptr;
}

// The biome with the most columns; the lowest index among equals.
int32_t dominantBiome(const int32_t* biomeColumnCount) {
    int32_t best = 0;
    for (int32_t i = 1; i < MAX_BIOMES; ++i) {
        if (biomeColumnCount[i] > biomeColumnCount[best]) {
            best = i;
        }
    }
    return best;
}

// The first type of the list (registration order) with the id.
template <typename Type>
const Type* findFirstType(const PointerArray& types, uint64_t Type::*idMember, uint64_t id) {
    for (uint32_t i = 0; i < types.count; ++i) {
        const auto* type = static_cast<const Type*>(types.items[i]);
        if (type->*idMember == id) {
            return type;
        }
    }
    return nullptr;
}

bool hasWalkableRadii(const LongChunkEntityData& record) {
    return record.shared_sizeX / 2 <= MAX_DEPOSIT_RADIUS_XZ && record.shared_sizeZ / 2 <= MAX_DEPOSIT_RADIUS_XZ &&
           record.shared_sizeY / 2 <= MAX_DEPOSIT_RADIUS_Y;
}

// Carves the ore patches and reservoirs the long chunk planned for this chunk, in record
// order. A record naming an unknown type ends the step.
void placePlannedDeposits(DepositPlacement& at, const std::vector<LongChunkEntityData>& records) {
    const uint64_t chunkId = at.chunk->id;
    for (const LongChunkEntityData& record : records) {
        if (record.regularChunkId != chunkId) {
            continue;
        }
        const uint8_t tag = entityIdTag(record.entityId);
        const auto hardness = static_cast<uint8_t>(record.shared_miningLayerHardness);
        const bool isSurface = record.shared_isSurface != 0;
        if (tag == ORE_PATCH_ENTITY_TAG) {
            const OreType* ore =
                findFirstType(chunkManager->oreTypes, &OreType::terrainBlockTypeId, record.shared_subTypeId);
            if (ore == nullptr) {
                logError("spawn ores: invalid ore type.");
                return;
            }
            if (!hasWalkableRadii(record) ||
                !chunks_createOrePatch(at, record.shared_posX, record.shared_posY, record.shared_posZ,
                                       record.shared_sizeX / 2, record.shared_sizeY / 2, record.shared_sizeZ / 2, *ore,
                                       isSurface, record.entityId, hardness)) {
                logError("world gen: chunks_createOrePatch failed, chunkIdx:{}, isFixed: {}", record.regularChunkId,
                         record.shared_isFixedStartObject);
            }
        } else if (tag == RESERVOIR_ENTITY_TAG) {
            const ReservoirType* reservoir =
                findFirstType(chunkManager->reservoirTypes, &ReservoirType::reservoirTemplateId,
                              record.shared_subTypeId);
            if (reservoir == nullptr) {
                logError("spawn reservoirs: invalid res type.");
                return;
            }
            if (!hasWalkableRadii(record) ||
                !chunks_createReservoir(at, record.shared_posX, record.shared_posY, record.shared_posZ,
                                        record.shared_sizeX / 2, record.shared_sizeY / 2, record.shared_sizeZ / 2,
                                        *reservoir, isSurface, record.entityId, hardness)) {
                logError("world gen: chunks_createReservoir failed, chunkIdx:{}, isFixed: {}", record.regularChunkId,
                         record.shared_isFixedStartObject);
            }
        }
    }
}

// One level of the scan below, without branches so that it runs in vectors: a column not
// yet done is done at a block; otherwise liquid there counts (its first type kept).
[[gnu::noinline]] uint32_t scanSurfaceLiquidLevel(const uint8_t* __restrict blocks, const uint8_t* __restrict liquids,
                                                  uint8_t* __restrict done, uint8_t* __restrict types,
                                                  uint8_t* __restrict amounts) {
    uint32_t doneCount = 0;
    for (uint32_t column = 0; column < CHUNK_COLUMN_COUNT; ++column) {
        const uint8_t open = done[column] == 0 ? 1 : 0;
        const uint8_t solid = blocks[column] != 0 ? 1 : 0;
        const uint8_t wet = open & (solid ^ 1) & (liquids[column] != 0 ? 1 : 0);
        types[column] = wet != 0 && types[column] == 0 ? liquids[column] : types[column];
        amounts[column] = static_cast<uint8_t>(amounts[column] + wet);
        done[column] = static_cast<uint8_t>(done[column] | (open & solid));
        doneCount += done[column];
    }
    return doneCount;
}

bool bytesAllZero(const uint8_t* bytes, size_t count) {
    uint8_t any = 0;
    for (size_t i = 0; i < count; ++i) {
        any |= bytes[i];
    }
    return any == 0;
}

// For each column the first liquid type met from the top before any terrain, and the
// number of liquid blocks above the column's highest terrain block.
void scanSurfaceLiquid(chunk_t& chunk, const uint8_t* terrain, const uint8_t* liquidTypes, uint8_t* columnScanDone) {
    std::memset(columnScanDone, 0, CHUNK_COLUMN_COUNT);
    uint32_t doneCount = 0;
    for (int32_t y = CHUNKSIZE_Y - 1; y >= 0 && doneCount < CHUNK_COLUMN_COUNT; --y) {
        const size_t level = static_cast<size_t>(y) * CHUNK_COLUMN_COUNT;
        // A level of air changes nothing.
        if (bytesAllZero(terrain + level, CHUNK_COLUMN_COUNT) && bytesAllZero(liquidTypes + level, CHUNK_COLUMN_COUNT)) {
            continue;
        }
        doneCount = scanSurfaceLiquidLevel(terrain + level, liquidTypes + level, columnScanDone, chunk.mapLiquidType,
                                           chunk.mapLiquidAmount);
    }
}

uint32_t vegetationKey(const VegetationEntry& plant) {
    return plant.blockIdx & VEGETATION_BLOCK_IDX_MASK;
}

// The plants by block index. Each block holds at most one plant, so the order is total.
// The vegetation pass lists them by column, so a stable counting sort by level (the
// block index over the column) orders them; checked, and sorted in full otherwise.
void sortVegetation(std::vector<VegetationEntry>& plants, std::vector<VegetationEntry>& buffer) {
    std::array<uint32_t, CHUNKSIZE_Y + 1> levelStart{};
    bool levelsInRange = true;
    for (const VegetationEntry& plant : plants) {
        const uint32_t level = vegetationKey(plant) / CHUNK_COLUMN_COUNT;
        levelsInRange = levelsInRange && level < static_cast<uint32_t>(CHUNKSIZE_Y);
        ++levelStart[std::min<uint32_t>(level, CHUNKSIZE_Y - 1) + 1];
    }
    if (levelsInRange) {
        for (size_t level = 1; level < levelStart.size(); ++level) {
            levelStart[level] += levelStart[level - 1];
        }
        buffer.resize(plants.size());
        for (const VegetationEntry& plant : plants) {
            buffer[levelStart[vegetationKey(plant) / CHUNK_COLUMN_COUNT]++] = plant;
        }
        std::copy(buffer.begin(), buffer.end(), plants.begin());
    }
    const auto byBlock = [](const VegetationEntry& a, const VegetationEntry& b) {
        return vegetationKey(a) < vegetationKey(b);
    };
    if (!std::is_sorted(plants.begin(), plants.end(), byBlock)) {
        std::stable_sort(plants.begin(), plants.end(), byBlock);
    }
}

void logTerrainMarkedAsLiquid(const chunk_t& chunk, const uint8_t* terrain, const uint8_t* liquidTypes,
                              const uint8_t* liquidLevels) {
    for (uint32_t blockIdx = 0; blockIdx < CHUNK_BLOCK_COUNT; ++blockIdx) {
        if (liquidTypes[blockIdx] != 0 && liquidLevels[blockIdx] != 0 && terrain[blockIdx] != 0) {
            logError("ChunkGeneration: Block is marked as terrain and liquid! Chunk: ({} / {}), Pos: ({} / {} / {})",
                     chunk.chunkX, chunk.chunkZ, blockIdxX(blockIdx), blockIdxY(blockIdx), blockIdxZ(blockIdx));
        }
    }
}

// One zstd frame of the array at level 0 (the library's default) into the buffer, through
// the worker's own context.
size_t compressArray(const uint8_t* source, uint8_t* destination, size_t destinationCapacity, uint64_t chunkId) {
    const size_t size = compressOnThisThread(destination, destinationCapacity, source, CHUNK_BLOCK_COUNT, 0);
    if (ZSTD_isError(size)) {
        fatalError(fmt::format("_workerPopulateTerrainArray: zstd error {} for chunk {}", ZSTD_getErrorName(size),
                               chunkId));
    }
    return size;
}

// Moves the resident terrain into the chunk's compressed buffer and takes the scratch
// record's buffer back from the chunk: the chunk leaves generation compressed only.
void compressTerrain(chunk_t& chunk, ChunkGenerationScratch& scratch) {
    const size_t size = compressArray(chunk.terrainArrayDecompressed->terrainArray, scratch.compressionBuffer,
                                      sizeof(scratch.compressionBuffer), chunk.id);
    const auto compressedSize = static_cast<uint32_t>(size);
    chunk.terrainArrayCompressedDataSize = compressedSize;
    chunk.terrainArrayCompressedBufferSize = compressedTerrainBufferSize(compressedSize);
    quor_assert(compressedSize <= chunk.terrainArrayCompressedBufferSize);
    chunk.terrainArrayCompressed = static_cast<uint8_t*>(std::malloc(chunk.terrainArrayCompressedBufferSize));
    if (chunk.terrainArrayCompressed == nullptr) {
        fatalError("_workerPopulateTerrainArray: out of memory for the compressed terrain");
    }
    std::memcpy(chunk.terrainArrayCompressed, scratch.compressionBuffer, compressedSize);
    chunk.terrainArrayDecompressed = nullptr;
}

// Whether a block array holds only zeros, level by level from the sea level down, then
// up from above it: every column the fill gives liquid holds it at the sea level.
bool blockArrayIsZero(const uint8_t* blocks) {
    for (int32_t y = SEA_LEVEL; y >= 0; --y) {
        if (!bytesAllZero(blocks + static_cast<size_t>(y) * CHUNK_COLUMN_COUNT, CHUNK_COLUMN_COUNT)) {
            return false;
        }
    }
    for (int32_t y = SEA_LEVEL + 1; y < CHUNKSIZE_Y; ++y) {
        if (!bytesAllZero(blocks + static_cast<size_t>(y) * CHUNK_COLUMN_COUNT, CHUNK_COLUMN_COUNT)) {
            return false;
        }
    }
    return true;
}

// The array replaced by its zstd frame. A chunk without liquid has arrays of zeros,
// whose frame is the same each time: compressed once per scratch record, then copied;
// only the frame's bytes then need clearing for the next chunk (dirtyBytes).
size_t compressLiquidArrayInPlace(uint8_t* array, size_t& dirtyBytes, ChunkGenerationScratch& scratch,
                                  uint64_t chunkId) {
    const bool zero = blockArrayIsZero(array);
    if (zero && !scratch.zeroLiquidFrame.empty()) {
        std::memcpy(array, scratch.zeroLiquidFrame.data(), scratch.zeroLiquidFrame.size());
        dirtyBytes = std::min<size_t>(scratch.zeroLiquidFrame.size(), CHUNK_BLOCK_COUNT);
        return scratch.zeroLiquidFrame.size();
    }
    uint8_t* buffer = scratch.compressionBuffer;
    const size_t size = compressArray(array, buffer, sizeof(scratch.compressionBuffer), chunkId);
    if (zero) {
        scratch.zeroLiquidFrame.assign(buffer, buffer + size);
    }
    std::memcpy(array, buffer, size);
    dirtyBytes = zero ? std::min<size_t>(size, CHUNK_BLOCK_COUNT) : CHUNK_BLOCK_COUNT;
    return size;
}

// Each liquid array becomes a zstd frame at its own start, and the host's liquid
// simulation gets both.
void handLiquidToHost(const chunk_t& chunk, ChunkGenerationScratch& scratch) {
    const size_t typesSize =
        compressLiquidArrayInPlace(scratch.liquidTypes, scratch.liquidTypesDirtyBytes, scratch, chunk.id);
    const size_t levelsSize =
        compressLiquidArrayInPlace(scratch.liquidLevels, scratch.liquidLevelsDirtyBytes, scratch, chunk.id);
    if (managedCallbacks.liquidFinishChunkGeneration != nullptr) {
        managedCallbacks.liquidFinishChunkGeneration(chunk.id, scratch.liquidTypes, static_cast<uint32_t>(typesSize),
                                                     scratch.liquidLevels, levelsSize);
    }
}

}  // namespace

ChunkGenerationScratch::ChunkGenerationScratch() {
    clearForNextChunk();
    std::memset(columnScanDone, 0, sizeof(columnScanDone));
    decorPlacer = std::make_unique<WorldDecorPlacer>();
    columns.reserve(CHUNK_COLUMN_COUNT);
    // Its pages are touched by the record's first generation, like the liquid arrays'.
    terrain = std::make_unique_for_overwrite<TerrainArrayBuffer>();
}

ChunkGenerationScratch::~ChunkGenerationScratch() {
    decorPlacer.reset();
}

void ChunkGenerationScratch::clearForNextChunk() {
    std::memset(surfaceHeight, 0, sizeof(surfaceHeight));
    std::memset(spawnMask, 0, sizeof(spawnMask));
    std::memset(surfaceBlockType, 0, sizeof(surfaceBlockType));
    std::memset(biomeColumnCount, 0, sizeof(biomeColumnCount));
    std::memset(columnBiome, 0, sizeof(columnBiome));
}

void _workerPopulateTerrainArray(chunk_t* chunk, ChunkGenerationScratch* scratch,
                                 uint8_t decorAndVegetationGenerationEnabled, uint8_t worldDecorGenerationEnabled) {
    StepClock clock(scratch->stepTimes);
    ChunkManager& manager = *chunkManager;
    const int32_t chunkX = chunk->chunkX;
    const int32_t chunkZ = chunk->chunkZ;

    std::memset(scratch->liquidTypes, 0, scratch->liquidTypesDirtyBytes);
    std::memset(scratch->liquidLevels, 0, scratch->liquidLevelsDirtyBytes);
    quor_assert(chunk->terrainArrayCompressed == nullptr);
    quor_assert(chunk->lightPropagationArrayCompressed == nullptr);
    quor_assert(chunk->terrainArrayDecompressed == nullptr);
    TerrainArrayBuffer* resident = scratch->terrain.get();
    std::memset(resident->terrainArray, 0, sizeof(resident->terrainArray));
    resident->lastUseTime = 0;
    chunk->terrainArrayDecompressed = resident;
    uint8_t* terrain = resident->terrainArray;

    // The biome map; each column's noise stays for the later steps.
    std::vector<ColumnNoise>& columns = scratch->columns;
    columns.clear();
    for (int32_t z = 0; z < CHUNKSIZE_XZ; ++z) {
        for (int32_t x = 0; x < CHUNKSIZE_XZ; ++x) {
            ColumnNoise& column = columns.emplace_back(chunkX, chunkZ, x, z);
            scratch->noiseSurfaceHeight[chunkColumnIndex(x, z)] = getSurfaceHeight(column);
            const int32_t biome = getBiomeIndex(column, scratch->noiseSurfaceHeight[chunkColumnIndex(x, z)]);
            quor_assert(biome >= 0 && biome < MAX_BIOMES);
            scratch->columnBiome[chunkColumnIndex(x, z)] = biome;
            ++scratch->biomeColumnCount[biome];
        }
    }
    clock.lap(ChunkGenerationStep::BiomeMap);

    computeLayerHeights(scratch->layerHeights, chunkX, chunkZ);
    clock.lap(ChunkGenerationStep::LayerHeights);

    const uint8_t baseWater = baseWaterLiquidIdx();
    DeterministicRandomWrapper generator(pluginManager.worldSeed + chunk->id);

    // The long chunk's records as they stand now: the simulation may add and remove
    // records while this generation reads them.
    std::vector<LongChunkEntityData>& records = scratch->longChunkRecords;
    const LongChunkSystem* longChunks = LongChunkSystem::singleton;
    if (longChunks == nullptr || !longChunks->copyEntities(LongChunk::chunkIdToLongChunkId(chunk->id), records)) {
        quorAssertFailed("longChunk != nullptr");
        records.clear();
    }
    const LongChunkEntityData* site = findSiteRecord(records);

    const TerrainColumnTarget target{terrain,
                                     scratch->liquidTypes,
                                     scratch->liquidLevels,
                                     scratch->surfaceHeight,
                                     scratch->surfaceBlockType,
                                     chunk->mapTopBlockType};
    // The base layer of each biome the chunk has, looked up once.
    std::array<const BiomeLayer*, MAX_BIOMES> baseLayers{};
    for (int32_t biome = 0; biome < MAX_BIOMES; ++biome) {
        const uint64_t layerId = manager.biomes[static_cast<size_t>(biome)].baseBiomeLayerId;
        if (scratch->biomeColumnCount[biome] > 0 && layerId != 0) {
            baseLayers[static_cast<size_t>(biome)] = manager.getBiomeLayerById(layerId);
        }
    }
    std::vector<TerrainColumnPlan>& plans = scratch->columnPlans;
    plans.clear();
    for (int32_t z = 0; z < CHUNKSIZE_XZ; ++z) {
        for (int32_t x = 0; x < CHUNKSIZE_XZ; ++x) {
            const size_t column = chunkColumnIndex(x, z);
            const int32_t biome = scratch->columnBiome[column];
            const TerrainColumnSource source{chunkX,        chunkZ, x,         z, biome, scratch->layerHeights,
                                             site,          baseWater,
                                             baseLayers[static_cast<size_t>(biome)]};
            plans.push_back(planTerrainColumn(source, columns[column], scratch->noiseSurfaceHeight[column]));
        }
    }
    fillTerrainColumns(plans, target);
    clock.lap(ChunkGenerationStep::ColumnFill);

    const int32_t dominant = dominantBiome(scratch->biomeColumnCount);
    if (managedCallbacks.stampOreVein != nullptr) {
        managedCallbacks.stampOreVein(chunk->id, terrain, chunk, scratch->liquidTypes, scratch->liquidLevels);
    }
    clock.lap(ChunkGenerationStep::OreVeins);

    scratch->reservedBoxes.clear();
    ChunkPlacementTree& tree = scratch->placementTree;
    initChunkPlacementTree(tree, chunkX, chunkZ);
    uint64_t worldDecorCounter = 0;
    if (decorAndVegetationGenerationEnabled == 1) {
        DepositPlacement at{chunk,
                            &generator,
                            scratch->surfaceHeight,
                            scratch->liquidTypes,
                            scratch->liquidLevels,
                            &scratch->reservedBoxes,
                            &tree,
                            &worldDecorCounter};
        placePlannedDeposits(at, records);
    }
    clock.lap(ChunkGenerationStep::Deposits);

    const Biome& biome = manager.biomes[static_cast<size_t>(dominant)];
    const BiomeLayer* baseLayer = manager.getBiomeLayerById(biome.baseBiomeLayerId);
    if (baseLayer == nullptr) {
        logError("Base Biome Layer Template not found! id: {}. Biome id: {}. Map seed: {}", biome.baseBiomeLayerId,
                 biome.id, pluginManager.worldSeed);
    } else {
        for (uint32_t column = 0; column < CHUNK_COLUMN_COUNT; ++column) {
            scratch->spawnMask[column] = isSubLayerOverride(columns[column], *baseLayer, false, true) ? 0 : 1;
        }
    }
    scratch->decorPlacer->reset(scratch->surfaceHeight, scratch->spawnMask, &tree, &generator,
                                worldBlockCoordinate(chunkX, 0), 0, worldBlockCoordinate(chunkZ, 0));
    clock.lap(ChunkGenerationStep::SpawnMask);

    SurfaceDressing dressing;
    dressing.chunk = chunk;
    dressing.terrain = terrain;
    dressing.surfaceHeight = scratch->surfaceHeight;
    dressing.surfaceBlockType = scratch->surfaceBlockType;
    dressing.columnBiome = scratch->columnBiome;
    dressing.liquidLevels = scratch->liquidLevels;
    dressing.columns = &columns;
    dressing.dominantBiome = dominant;
    dressing.generator = &generator;
    dressing.placer = scratch->decorPlacer.get();
    dressing.tree = &tree;
    dressing.worldDecorCounter = &worldDecorCounter;
    placeSpecialWorldObjects(dressing);
    clock.lap(ChunkGenerationStep::SpecialObjects);

    if (decorAndVegetationGenerationEnabled == 1 && worldDecorGenerationEnabled == 1) {
        placeColumnDecor(dressing);
        clock.lap(ChunkGenerationStep::ColumnDecor);
        placeLayerDecor(dressing);
        clock.lap(ChunkGenerationStep::LayerDecor);
        placeVegetation(dressing);
        clock.lap(ChunkGenerationStep::Vegetation);
    }

    scanSurfaceLiquid(*chunk, terrain, scratch->liquidTypes, scratch->columnScanDone);
    sortVegetation(chunk->vec_vegetation, scratch->vegetationOrder);
    if (extraConsistencyChecks) {
        logTerrainMarkedAsLiquid(*chunk, terrain, scratch->liquidTypes, scratch->liquidLevels);
    }
    clock.lap(ChunkGenerationStep::SurfaceLiquid);

    compressTerrain(*chunk, *scratch);
    handLiquidToHost(*chunk, *scratch);
    tree = ChunkPlacementTree{};
    scratch->reservedBoxes.clear();
    clock.lap(ChunkGenerationStep::Compression);
}
