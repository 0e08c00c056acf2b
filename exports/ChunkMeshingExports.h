#pragma once
// Chunk meshing's C interface: the voxel meshers and tile tables the host registers
// before play, the mesh jobs it pushes, and the callback after each job's meshes.
#include <cstdint>

#include "exports/Export.h"
#include "foundation/Callbacks.h"
#include "foundation/HostBool.h"

// --- Voxel meshers and tilers ---
// Registered on the host's thread before any mesh job runs. A mesher needs a table of at
// least 2^19 entries (one per neighbour configuration), each below meshesPerLevel, and at
// least 2 levels; a tiler needs 512 entries (one per tiler mask). Anything less, and any
// index outside its mesher, is refused with an error and registers nothing.

// The new mesher's index, or -1 when refused.
NATIVE_EXPORT int32_t chunks_createVoxelMesher(const uint32_t* table, int32_t tableCount, int32_t meshesPerLevel,
                                               int32_t levelCount, uint8_t rank);
// The mesh stored in the slot (replacing one there), or null when refused.
using VoxelMeshHandle = void*;
NATIVE_EXPORT VoxelMeshHandle chunks_addVoxelMeshToMesher(int32_t mesherIdx, int32_t meshIdx, int32_t levelIdx,
                                                          const float* positions, const float* normals,
                                                          const int32_t* indices, int32_t vertexCount,
                                                          int32_t indexCount);
// The mesher's rank, or 0 when refused. Any block type 0 to 255.
NATIVE_EXPORT uint8_t chunks_setTerrainTypeVoxelMesher(int32_t blockType, int32_t mesherIdx);
NATIVE_EXPORT void chunks_createVoxelTiler(uint8_t blockType, const uint32_t* entries, uint32_t count);
// Logs every triangle index of every registered mesh that names no vertex.
NATIVE_EXPORT void validateVoxelMeshers();

// --- Mesh jobs ---
// True when the chunk and its eight neighbours are registered with rendering; ask first:
// a push without them logs an error and queues nothing.
NATIVE_EXPORT uint8_t chunks_canPushMeshGenerationJob(uint64_t chunkId);
NATIVE_EXPORT void chunks_pushMeshGenerationJob(uint64_t chunkId, int32_t priority, HostBool lightOnly);
// Jobs pushed whose callbacks have not all returned.
NATIVE_EXPORT int32_t chunks_getMeshGenerationJobsInFlight();
// Called on the job's worker after finishChunkMeshing.
NATIVE_EXPORT void chunks_registerSpawnEnvironmentEffectsAsyncCB(SpawnEnvironmentEffectsCallback callback);
// The light debug switch, chunkManager_setLightmapDebuggingEnabled (WorldExports.h): while
// set, each mesh job also hands the host its whole light window.
