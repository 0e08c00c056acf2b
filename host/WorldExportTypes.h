#pragma once
#include <cstdint>

// Signatures of the world-generation registration exports, as the host calls them by
// name. Host booleans are passed as 32-bit values (1 true, 0 false).
namespace native {
using RegisterBedrockIdxFn = void (*)(uint8_t blockType);
using RegisterTerrainTypeFn = void (*)(uint8_t blockType, uint8_t visual0, uint8_t visual1, uint8_t visual2,
                                       uint8_t extra0, uint8_t extra1, uint8_t extra2, int32_t flags,
                                       int32_t decorMask, uint32_t renderFlagA, uint32_t renderFlagB);
using RegisterBuildingPartTypeFn = void (*)(uint64_t buildableObjectTemplateId, uint8_t blockType, uint8_t visual0,
                                            uint8_t visual1, uint8_t visual2);
using RegisterOreTypeFn = void (*)(uint64_t terrainBlockTypeId, int32_t blockType, int32_t minCenterY,
                                   int32_t maxCenterY, int32_t flags, int32_t minSizeX, int32_t minSizeY,
                                   int32_t minSizeZ, uint32_t maxSizeX, uint32_t maxSizeY, uint32_t maxSizeZ,
                                   int32_t sizeVariance, int32_t baseYield, uint64_t yieldVariance,
                                   int32_t yieldPerDepth, int32_t undergroundChance, int32_t surfaceChance);
using RegisterFixedOrePatchDataFn = void (*)(uint64_t terrainBlockTypeId, int32_t chunkX0, int32_t chunkZ0,
                                             int32_t chunkX1, int32_t chunkZ1, int32_t heightOffset,
                                             int32_t hardnessKey);
using RegisterReservoirTypeFn = void (*)(uint64_t reservoirTemplateId, uint64_t elementId, uint64_t maxContent,
                                         uint8_t blockType, uint64_t minContent, int32_t minCenterY,
                                         int32_t maxCenterY, int32_t minSizeX, int32_t minSizeY, int32_t minSizeZ,
                                         uint32_t maxSizeX, uint32_t maxSizeY, uint32_t maxSizeZ,
                                         uint64_t contentPerDepth, int32_t flags, int32_t undergroundChance,
                                         int32_t surfaceChance, int32_t fixedChunkX, int32_t fixedChunkZ);
using RegisterWorldLayerFn = void (*)(int32_t baseHeight, int32_t amplitude, uint8_t blockType, float frequency,
                                      float perturbAmplitude, int32_t seedOffset);
using LoadBiomeGridFromPathFn = void (*)(const char* path);
using RegisterBiomeFn = void (*)(uint64_t biomeId, uint8_t defaultTopBlock, uint8_t defaultFillerBlock);
using RegisterMapColorPriorityFn = void (*)(uint8_t index, uint8_t value0, uint8_t value1, uint8_t value2,
                                            uint8_t value3);
using CreateDecorTypeFn = void* (*)(uint64_t decorId, int32_t vegetationKind, int32_t decorKind, int32_t sizeX,
                                    int32_t sizeY, int32_t sizeZ, uint32_t randomYaw, int64_t maxScale_fpm,
                                    int64_t minCount_fpm, int64_t maxCount_fpm, int32_t weight, int32_t spawnMask,
                                    uint64_t buildableObjectTemplateId, int32_t variantCount);
using MapDecorIdToBotFn = void (*)(uint64_t decorId, uint64_t buildableObjectTemplateId);
using RegisterDecorWithTerrainBlockTypeFn = void (*)(uint64_t terrainBlockTypeId, void* decorType);

// The terrain of a loaded chunk and a character's removal of one block.
using TerrainPtrFn = uint8_t* (*)(uint64_t chunkId);
using RemoveTerrainFn = uint8_t (*)(const int32_t* position, uint64_t characterNameHash, uint32_t maxUnits);

// Streaming: chunk requests, the start-up wait and the streaming window.
using ChunkRegisteredCallback = void (*)(uint64_t chunkId, uint8_t fromSavegame);
using RegisterChunkRegisteredFn = void (*)(ChunkRegisteredCallback callback);
using ChunkIdFn = void (*)(uint64_t chunkId);
using WaitUntilAllChunksFn = bool (*)(int32_t managedChunkCount);

// The tick's event-level actions and the resource distribution map.
using EventLevelActionsFn = void (*)(uint64_t tick, uint64_t* out);
using ChunkIdCallback = void (*)(uint64_t chunkId);
using RegisterChunkIdCallbackFn = void (*)(ChunkIdCallback callback);
using CreateResourceMapFn = void (*)(int32_t mapWidth, int32_t mapHeight, int32_t miningLayerFilter,
                                     uint32_t drawOreVeins, uint32_t drawChunkResources,
                                     uint32_t worldDecorGenerationEnabled);
}  // namespace native
