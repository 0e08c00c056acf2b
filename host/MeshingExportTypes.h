#pragma once
#include <cstdint>

// Signatures of the chunk-meshing exports and callbacks, as the host calls and registers
// them. Host booleans are passed as 32-bit values (1 true, 0 false).
namespace native {
using CreateVoxelMesherFn = int32_t (*)(const uint32_t* table, int32_t tableCount, int32_t meshesPerLevel,
                                        int32_t levelCount, uint8_t rank);
using AddVoxelMeshToMesherFn = void* (*)(int32_t mesherIdx, int32_t meshIdx, int32_t levelIdx,
                                         const float* positions, const float* normals, const int32_t* indices,
                                         int32_t vertexCount, int32_t indexCount);
using SetTerrainTypeVoxelMesherFn = uint8_t (*)(int32_t blockType, int32_t mesherIdx);
using CreateVoxelTilerFn = void (*)(uint8_t blockType, const uint32_t* entries, uint32_t count);
using CanPushMeshGenerationJobFn = uint8_t (*)(uint64_t chunkId);
using PushMeshGenerationJobFn = void (*)(uint64_t chunkId, int32_t priority, uint32_t lightOnly);
using GetMeshGenerationJobsInFlightFn = int32_t (*)();
using SetLightmapDebuggingEnabledFn = void (*)(uint32_t enabled);

// The meshes and light of one chunk, on the job's worker; pointers valid during the call.
using FinishChunkMeshingCallback = void (*)(
    uint64_t chunkId, int32_t priority, int32_t collisionVertexCount, int32_t collisionIndexCount,
    const float* collisionBoundsMin, const float* collisionBoundsMax, const float* collisionPositions,
    const uint16_t* collisionIndices16, const uint32_t* collisionIndices32, const float* lod0BoundsMin,
    const float* lod0BoundsMax, int32_t lod0VertexCount, int32_t lod0IndexCount, const float* lod0Vertices,
    const uint16_t* lod0Indices16, const uint32_t* lod0Indices32, int32_t lod0WeldedPositionCount,
    int32_t lod0WeldedIndexCount, const float* lod0WeldedPositions, const uint16_t* lod0WeldedIndices16,
    const uint32_t* lod0WeldedIndices32, int32_t lod1VertexCount, int32_t lod1IndexCount, const float* lod1Vertices,
    const uint16_t* lod1Indices16, const uint32_t* lod1Indices32, int32_t lod1WeldedPositionCount,
    int32_t lod1WeldedIndexCount, const float* lod1WeldedPositions, const uint16_t* lod1WeldedIndices16,
    const uint32_t* lod1WeldedIndices32, int32_t trimmedVertexCount, int32_t trimmedIndexCount,
    const float* trimmedVertices, const uint16_t* trimmedIndices16, const uint32_t* trimmedIndices32,
    int32_t lightOnly, const uint8_t* chunkLight, const uint8_t* lightDebugVolume);
using RegisterFinishChunkMeshingFn = void (*)(FinishChunkMeshingCallback callback);
using SpawnEnvironmentEffectsCallback = void (*)(uint64_t chunkId, const uint8_t* terrain, const int32_t* boxes,
                                                 uint64_t boxCount);
using RegisterSpawnEnvironmentEffectsFn = void (*)(SpawnEnvironmentEffectsCallback callback);
}  // namespace native
