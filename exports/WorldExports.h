#pragma once
// The world's C interface: noise generators, long chunks, world-generation registration,
// world decor types and chunk queries for the host.
#include <cstddef>
#include <cstdint>

#include "exports/ChunkGenerationExports.h"
#include "exports/ChunkMeshingExports.h"
#include "exports/Export.h"
#include "foundation/Callbacks.h"
#include "foundation/HostBool.h"
#include "world/Chunk.h"
#include "world/LongChunkSystem.h"

// A noise generator lent to the host, named by its address until it is destroyed.
using NoiseGeneratorHandle = void*;

NATIVE_EXPORT NoiseGeneratorHandle FastNoiseWrapper_createNoiseGenerator();
NATIVE_EXPORT void FastNoiseWrapper_destroyNoiseGenerator(NoiseGeneratorHandle handle);
NATIVE_EXPORT int32_t FastNoiseWrapper_getScaledNoiseXY(NoiseGeneratorHandle handle, int32_t x, int32_t y,
                                                        int32_t scale);
NATIVE_EXPORT int32_t FastNoiseWrapper_getScaledNoiseXYZ(NoiseGeneratorHandle handle, int32_t x, int32_t y, int32_t z,
                                                         int32_t scale);
NATIVE_EXPORT void FastNoiseWrapper_setSeed(NoiseGeneratorHandle handle, int32_t seed);
NATIVE_EXPORT void FastNoiseWrapper_setNoiseType(NoiseGeneratorHandle handle, int32_t noiseType);
NATIVE_EXPORT void FastNoiseWrapper_setFractalType(NoiseGeneratorHandle handle, int32_t fractalType);
NATIVE_EXPORT void FastNoiseWrapper_setFrequency(NoiseGeneratorHandle handle, float frequency);
NATIVE_EXPORT void FastNoiseWrapper_setOctaves(NoiseGeneratorHandle handle, int32_t octaves);
NATIVE_EXPORT void FastNoiseWrapper_setLacunarity(NoiseGeneratorHandle handle, float lacunarity);
NATIVE_EXPORT void FastNoiseWrapper_setWeightedStrength(NoiseGeneratorHandle handle, float weightedStrength);
NATIVE_EXPORT void FastNoiseWrapper_setFractalGain(NoiseGeneratorHandle handle, float gain);
NATIVE_EXPORT void FastNoiseWrapper_setPingPongStrength(NoiseGeneratorHandle handle, float pingPongStrength);
NATIVE_EXPORT void FastNoiseWrapper_setCellularDistanceFunction(NoiseGeneratorHandle handle, int32_t function);
NATIVE_EXPORT void FastNoiseWrapper_setCellularReturnType(NoiseGeneratorHandle handle, int32_t returnType);
NATIVE_EXPORT void FastNoiseWrapper_setCellularJitter(NoiseGeneratorHandle handle, float jitter);

// Long chunks: 256 x 256-block cells holding planned world entities, read and added by
// the host. The entity record is the host's 88-byte layout.
NATIVE_EXPORT void LongChunkSystem_validateEntityStructSize(uint64_t size);
NATIVE_EXPORT int64_t LongChunkSystem_getEntityCountForLongChunk(uint64_t longChunkId);
NATIVE_EXPORT LongChunkEntityData LongChunkSystem_getEntityInLongChunkByIdx(uint64_t longChunkId, int32_t entityIdx);
NATIVE_EXPORT void LongChunkSystem_registerEntity(uint64_t longChunkId, const LongChunkEntityData* entity);
NATIVE_EXPORT void LongChunkSystem_registerLongChunkGenerateEntitiesCB(LongChunkGenerateEntitiesCallback callback);
NATIVE_EXPORT void LongChunkSystem_registerLongChunkAddedToSimCB(LongChunkAddedToSimCallback callback);
NATIVE_EXPORT void LongChunkSystem_registerDestroyEntityCB(LongChunkDestroyEntityCallback callback);
// Makes sure the long chunk of a chunk exists and is planned; the generation loop calls
// it on the simulation thread before it queues the chunk's job.
NATIVE_EXPORT void chunks_createLongChunkThatOverlapsRegularChunk(uint64_t chunkIdx);

// --- World-generation registration ---
// At every game start, after templateManager_initialize_gameStart and before the first
// chunk is requested, on the host's thread. Terrain block types are 1 to 127 and
// building-part block types 128 to 255: a block type of the other range is refused with
// an error. Biomes must be registered after the biome grid is loaded.
NATIVE_EXPORT void chunks_registerBedrockIdx(uint8_t blockType);
NATIVE_EXPORT void chunks_registerTerrainType(uint8_t blockType, uint8_t visual0, uint8_t visual1, uint8_t visual2,
                                              uint8_t extra0, uint8_t extra1, uint8_t extra2, int32_t flags,
                                              int32_t decorMask, HostBool renderFlagA, HostBool renderFlagB);
NATIVE_EXPORT void chunks_registerBuildingPartType(uint64_t buildableObjectTemplateId, uint8_t blockType,
                                                   uint8_t visual0, uint8_t visual1, uint8_t visual2);
NATIVE_EXPORT void chunks_registerOreType(uint64_t terrainBlockTypeId, int32_t blockType, int32_t minCenterY,
                                          int32_t maxCenterY, int32_t flags, int32_t minSizeX, int32_t minSizeY,
                                          int32_t minSizeZ, uint32_t maxSizeX, uint32_t maxSizeY, uint32_t maxSizeZ,
                                          int32_t sizeVariance, int32_t baseYield, uint64_t yieldVariance,
                                          int32_t yieldPerDepth, int32_t undergroundChance, int32_t surfaceChance);
NATIVE_EXPORT void chunks_registerFixedOrePatchData(uint64_t terrainBlockTypeId, int32_t chunkX0, int32_t chunkZ0,
                                                    int32_t chunkX1, int32_t chunkZ1, int32_t heightOffset,
                                                    int32_t hardnessKey);
NATIVE_EXPORT void chunks_registerReservoirType(uint64_t reservoirTemplateId, uint64_t elementId, uint64_t maxContent,
                                                uint8_t blockType, uint64_t minContent, int32_t minCenterY,
                                                int32_t maxCenterY, int32_t minSizeX, int32_t minSizeY,
                                                int32_t minSizeZ, uint32_t maxSizeX, uint32_t maxSizeY,
                                                uint32_t maxSizeZ, uint64_t contentPerDepth, int32_t flags,
                                                int32_t undergroundChance, int32_t surfaceChance, int32_t fixedChunkX,
                                                int32_t fixedChunkZ);
NATIVE_EXPORT void chunks_registerWorldLayer(int32_t baseHeight, int32_t amplitude, uint8_t blockType, float frequency,
                                             float perturbAmplitude, int32_t seedOffset);
// The file: a little-endian i32 N, then N x N little-endian u64 biome ids, row by row.
// A file that is missing, shorter than N says or gives N <= 0 is logged and adds nothing.
NATIVE_EXPORT void chunks_loadBiomeGridFromPath(const char* path);
NATIVE_EXPORT void chunks_registerBiome(uint64_t biomeId, uint8_t defaultTopBlock, uint8_t defaultFillerBlock);
NATIVE_EXPORT void chunks_registerMapColorPriority(uint8_t index, uint8_t value0, uint8_t value1, uint8_t value2,
                                                   uint8_t value3);

// --- World decor types ---
// A decor type as the host holds it: the pointer createDecorType answered. The exports
// that take one refuse (with an error) any pointer the library did not hand out.
using WorldDecorTypeHandle = void*;
NATIVE_EXPORT WorldDecorTypeHandle WorldDecorGenerationSystem_createDecorType(
    uint64_t decorId, int32_t vegetationKind, int32_t decorKind, int32_t sizeX, int32_t sizeY, int32_t sizeZ,
    HostBool randomYaw, int64_t maxScale_fpm, int64_t minCount_fpm, int64_t maxCount_fpm, int32_t weight,
    int32_t spawnMask, uint64_t buildableObjectTemplateId, int32_t variantCount);
NATIVE_EXPORT void WorldDecorGenerationSystem_mapDecorIdToBot(uint64_t decorId, uint64_t buildableObjectTemplateId);
NATIVE_EXPORT void WorldDecorGenerationSystem_registerDecorWithTerrainBlockType(uint64_t terrainBlockTypeId,
                                                                                WorldDecorTypeHandle decorType);

// --- Chunk queries ---
// Chunks are named by id ((u64)chunkZ << 32 | (u32)chunkX); a chunk that does not exist
// answers false, 0 or nothing. Block indices (x + z * 32 + y * 1024) must be below
// 262,144; an index out of range, a missing output pointer or a buffer smaller than the
// data is logged as an error and changes nothing. Booleans are answered in the low byte.

// Records filled for the host (little-endian; padding bytes are not written).
struct OrePatchInfo {
    uint64_t id;
    uint8_t oreTypeIdx;
    uint8_t miningLayerHardness;
    uint32_t sizeX, sizeY, sizeZ;
    uint32_t minX, minY, minZ;
};
static_assert(sizeof(OrePatchInfo) == 40 && offsetof(OrePatchInfo, sizeX) == 12 && offsetof(OrePatchInfo, minX) == 24);

struct ReservoirInfo {
    uint64_t id;
    uint64_t reservoirTypeId;
    int64_t amount_fpm;
    uint32_t sizeX, sizeY, sizeZ;
    uint32_t minX, minY, minZ;
    uint8_t miningLayerHardness;
};
static_assert(sizeof(ReservoirInfo) == 56 && offsetof(ReservoirInfo, minX) == 36 &&
              offsetof(ReservoirInfo, miningLayerHardness) == 48);

struct AdditionalBlockDataInfo {
    uint8_t kind;
    uint64_t refId;
    uint32_t amount;
};
static_assert(sizeof(AdditionalBlockDataInfo) == 24 && offsetof(AdditionalBlockDataInfo, amount) == 16);

NATIVE_EXPORT uint32_t c_inc(uint32_t a);
// The block's terrain byte (decompressing the terrain when needed).
NATIVE_EXPORT uint8_t chunks_getTerrainData(uint64_t chunkId, uint32_t blockIdx);
// Fills a 262,144-byte buffer with the chunk's building-part bytes (terrain stays 0).
NATIVE_EXPORT void chunks_getBuildingPartArrayCopy(uint64_t chunkId, uint8_t* buffer, int32_t size);
NATIVE_EXPORT uint8_t chunks_removeTerrainBlock(uint64_t chunkId, uint32_t blockIdx, uint8_t* oldType);
// Only terrain block types (1 to 127) are placed.
NATIVE_EXPORT uint8_t chunks_addTerrainBlock(uint64_t chunkId, uint32_t blockIdx, uint8_t blockType);
NATIVE_EXPORT uint8_t chunks_getBuildingPartBlock(uint64_t chunkId, uint32_t blockIdx, uint64_t* entityId);
NATIVE_EXPORT uint8_t chunks_checkBlockEmpty(int32_t x, int32_t y, int32_t z, HostBool terrainOccupies,
                                             HostBool buildingPartOccupies);
NATIVE_EXPORT uint8_t chunks_getAdditionalBlockData(uint64_t chunkId, uint32_t blockIdx,
                                                    AdditionalBlockDataInfo* info);
// The vegetation exports read the chunks registered with rendering.
NATIVE_EXPORT uint8_t chunks_tryGetVegetationCount(uint64_t chunkId, int32_t* count);
NATIVE_EXPORT void chunks_populateVegetationData(uint64_t chunkId, uint8_t* buffer, uint32_t capacity);
NATIVE_EXPORT uint32_t chunks_getVegetationDespawnCount(uint64_t chunkId);
NATIVE_EXPORT void chunks_populateVegetationDespawnData(uint64_t chunkId, uint8_t* buffer, uint32_t capacity);
NATIVE_EXPORT uint32_t chunks_getOrePatchCount(uint64_t chunkId);
// Fills min(count, capacity) records and answers the chunk's count.
NATIVE_EXPORT uint32_t chunks_populateOrePatchData(uint64_t chunkId, OrePatchInfo* buffer, uint32_t capacity);
NATIVE_EXPORT uint32_t chunks_getReservoirCount(uint64_t chunkId);
NATIVE_EXPORT uint32_t chunks_populateReservoirData(uint64_t chunkId, ReservoirInfo* buffer, uint32_t capacity);
NATIVE_EXPORT uint8_t chunks_getReservoirData(uint64_t chunkId, uint64_t reservoirId, ReservoirInfo* info);
// Copies the chunk's map layers into the chunk's 32 x 32 cell of four images widthInChunks
// chunks wide, only those whose version differs from the known one.
NATIVE_EXPORT void chunks_populateMapArray(uint64_t chunkId, uint8_t* topBlockImage, uint8_t* entityColourImage,
                                           uint8_t* liquidAmountImage, uint8_t* liquidTypeImage, int32_t cellX,
                                           int32_t cellZ, uint32_t widthInChunks, int32_t knownTerrainVersion,
                                           int32_t knownEntityVersion, int32_t* terrainVersion,
                                           int32_t* entityVersion, int32_t* exists);
NATIVE_EXPORT uint32_t chunks_getMapArrayIdx(uint32_t x, int32_t z);

// --- Streaming ---
// The host requests chunks; the library generates them and tells the host through the
// chunkRegisteredWithRendering and chunkRegisteredWithSimulation callbacks (fromSavegame
// 0) when each may be drawn and when it joins the simulation, 120 ticks after its
// request. The streaming window: chunks to show and hide wait for the next update with a
// new centre chunk.
NATIVE_EXPORT void createChunkAsyncEvent_processEvent(uint64_t chunkId);
NATIVE_EXPORT void chunkManager_addVisibleChunk(uint64_t chunkId);
NATIVE_EXPORT void chunkManager_removeVisibleChunk(uint64_t chunkId);
NATIVE_EXPORT void chunkManager_slidingWindowUpdateCallback(uint64_t centreChunkId);
// Changes nothing for a chunk that is not in the simulation.
NATIVE_EXPORT void chunkManager_setIfChunkIsWithinCameraFrustum(uint64_t chunkId, HostBool within);
// Applies every light interface's desired state in the chunks of the window's rings.
NATIVE_EXPORT void chunks_refreshAllLightInterfaces();

// --- Chunk manager ---
// Chunks not in the map an export reads answer false, null or 0; those that need the
// chunk also log it ("quor_assert failed: chunk != nullptr"). Positions are world blocks.
NATIVE_EXPORT uint8_t chunkManager_doesChunkExist(uint64_t chunkId);
NATIVE_EXPORT uint8_t chunkManager_doesRenderChunkExist(uint64_t chunkId);
NATIVE_EXPORT void* chunkManager_getChunkPtr(uint64_t chunkId);
// The 262,144-byte terrain, made resident; valid for at least 10 seconds of frames.
NATIVE_EXPORT uint8_t* chunkManager_getTerrainPtr(uint64_t chunkId);
NATIVE_EXPORT uint64_t chunkManager_getBiomeInArea(int32_t x, int32_t unused, int32_t z);
// The first terrain byte at y, y - 1, ..., 1 of the column (rendering's chunks); y
// outside 0..255 is logged and answers 0.
NATIVE_EXPORT uint8_t chunkManager_getTerrainInArea(int32_t x, int32_t y, int32_t z);
NATIVE_EXPORT int32_t chunkManager_getHeightMapHeight(int32_t x, int32_t z);
NATIVE_EXPORT int32_t chunkManager_getHeightValueAtWorldPos(int32_t x, int32_t z);
NATIVE_EXPORT int64_t chunkManager_getOrePatchCount(uint64_t chunkId);
NATIVE_EXPORT uint8_t chunkManager_doesChunkHaveAnyBuildings(uint64_t chunkId);
// records: count x {i32 column index 0..1023, i32 liquid type, i32 amount}.
NATIVE_EXPORT void chunkManager_updateLiquidMap(uint64_t chunkId, int32_t count, const int32_t* records);
NATIVE_EXPORT void chunkManager_setLightmapDebuggingEnabled(HostBool enabled);
NATIVE_EXPORT void chunkManager_setDecorAndVegetationGenerationEnabled(HostBool enabled);
NATIVE_EXPORT void chunkManager_setDebugChunkCell(uint64_t chunkId, int32_t cell);
NATIVE_EXPORT void chunks_setOreVeinDebuggingEnabled(HostBool enabled);
NATIVE_EXPORT void chunkManager_fixMissingOrePatches();
NATIVE_EXPORT void chunkManager_flushCompressionQueue();

// --- Terrain modification ---
// position: world block x, y, z. Answers whether the removal had an effect.
NATIVE_EXPORT uint8_t removeTerrainEvent_process(const int32_t* position, uint64_t characterNameHash,
                                                 uint32_t maxUnits);
NATIVE_EXPORT int32_t chunkManager_getNumberOfChunksWithRemovedVegetation();
// Writes at most the count the last call above answered (ascending ids); the rest wait.
NATIVE_EXPORT void chunkManager_getAndClearChunksWithRemovedVegetation(uint64_t* ids);
// x, y, z inside the chunk (0..31, 0..255, 0..31); outside is refused (logged, 0).
NATIVE_EXPORT uint64_t chunks_createTerrainRemovalPlaceholder(uint64_t chunkId, int32_t x, int32_t y, int32_t z);
NATIVE_EXPORT void chunks_removeTerrainRemovalPlaceholder(uint64_t placeholderId);
NATIVE_EXPORT uint64_t chunks_createTerrainRemovalPlaceholder_BuildingParts(uint64_t chunkId, int32_t x, int32_t y,
                                                                            int32_t z);
NATIVE_EXPORT void chunks_removeTerrainRemovalPlaceholder_BuildingParts(uint64_t placeholderId);
// The block writes since the last clear, 16 bytes each; the pointer is valid until the
// list next changes.
NATIVE_EXPORT int64_t chunkManager_getTerrainModificationCount();
NATIVE_EXPORT const TerrainModification* chunkManager_getTerrainModifications();
NATIVE_EXPORT void chunkManager_clearTerrainModifications();
// Draws every building into the building map of every loaded chunk.
NATIVE_EXPORT void _debug_redrawBuildingMaps();

// --- Chunk library block ---
// 32 bytes the host stores beside the savegame: two zero words, the last building-part
// chunk group id and the last energy system id. Write and read need the whole block
// (false and logged otherwise; a refused read changes nothing).
NATIVE_EXPORT uint32_t chunks_toSavegame_getRequiredByteSizeForLibData();
NATIVE_EXPORT uint8_t chunks_toSavegame_writeLibData(uint8_t* buffer, uint32_t size);
NATIVE_EXPORT uint8_t chunks_fromSavegame_readLibData(const uint8_t* buffer, uint32_t size);

// --- Ore veins ---
// position: the vein's world block x, y, z.
NATIVE_EXPORT void oreVeinSystem_spawnOreVein(uint64_t oreVeinId, uint64_t oreVeinTemplateId, const int32_t* position);
// From the ore-vein stamping callback of a chunk being generated (on its worker): marks a
// block of that chunk (the pointer the callback was given) unless it is marked already.
// A pointer to no chunk of this game, a block index outside 0..262,143 and a kind whose
// low byte is above 3 are refused with an error.
NATIVE_EXPORT void oreVeinSystem_setAdditionalBlockDataByPtr(void* chunk, int32_t blockIdx, int32_t kind,
                                                             uint64_t refId, int32_t amount);

// --- Liquid bridge ---
// The host's liquid simulation reports changed regions and reads chunk terrain. A missing
// chunk is logged ("quor_assert failed: chunk != nullptr") and answered empty: null, 0,
// or -1 from the fill. Ask LiquidSystem_doesTerrainChunkExist first.
struct LiquidActiveRegion;
// Refuses a negative count and null regions; see LiquidSystem::postProcessActiveRegions.
NATIVE_EXPORT void LiquidSystem_postProcessActiveRegions(const LiquidActiveRegion* regions, int32_t count);
NATIVE_EXPORT uint8_t* LiquidSystem_getTerrainArrayForChunkId(uint64_t chunkId);
NATIVE_EXPORT uint8_t LiquidSystem_doesTerrainChunkExist(uint64_t chunkId);
// 0 when the terrain is resident (the fill then copies 262,144 bytes), else the size of
// its zstd frame.
NATIVE_EXPORT int32_t LiquidSystem_getChunkCompressedSize(uint64_t chunkId);
// Writes exactly what the last LiquidSystem_getChunkCompressedSize of the chunk announced
// and answers 0 (the resident array) or the frame's size; -1 and nothing written when the
// chunk changed since then, was not asked about, or is missing.
NATIVE_EXPORT int32_t LiquidSystem_fillTerrainArray(uint64_t chunkId, uint8_t* destination);
NATIVE_EXPORT void LiquidSystem_registerTryGetLiquidCellContentsCB(TryGetLiquidCellContentsCallback callback);
NATIVE_EXPORT void LiquidSystem_registerFinishChunkGenerationCB(LiquidFinishChunkGenerationCallback callback);
