/*
 * Stands between the host's plain C calls and the voxel meshing code: exports that need the world
 * first obtain the chunk manager, then check their arguments, and only then pass them on. The
 * index from chunks_createVoxelMesher is what the mesh and block type exports take, and
 * mesherForExport turns it back into a pointer. The job exports share an in-flight counter and a
 * callback table with the job code. A refused call answers -1, null or 0, or does nothing.
 */
#include "exports/ChunkMeshingExports.h"

#include "exports/ExportChecks.h"
#include "foundation/JobQueue.h"
#include "foundation/Log.h"
#include "world/ChunkManager.h"
#include "world/meshing/MeshGenerationJob.h"
#include "world/meshing/VoxelMesher.h"

namespace {

// The manager's vector keeps ownership through its smart pointer, so callers only borrow the
// result and must not delete it.
VoxelMesher* mesherForExport(const char* exportName, int32_t mesherIdx) {
    ChunkManager* manager = chunkManagerForExport(exportName);
    if (manager == nullptr) {
        return nullptr;
    }
    // With 3 meshers registered, indices 0 to 2 pass and 3 is refused.
    if (mesherIdx < 0 || static_cast<size_t>(mesherIdx) >= manager->vec_voxelMeshers.size()) {
        logError("{}: no voxel mesher {} ({} registered)", exportName, mesherIdx, manager->vec_voxelMeshers.size());
        return nullptr;
    }
    return manager->vec_voxelMeshers[static_cast<size_t>(mesherIdx)].get();
}

}  // namespace

NATIVE_EXPORT int32_t chunks_createVoxelMesher(const uint32_t* table, int32_t tableCount, int32_t meshesPerLevel,
                                               int32_t levelCount, uint8_t rank) {
    constexpr const char* NAME = "chunks_createVoxelMesher";
    ChunkManager* manager = chunkManagerForExport(NAME);
    if (manager == nullptr || !pointerGiven(NAME, table, "table")) {
        return -1;
    }
    // The sign is tested before the cast because -1 would become 4294967295 and pass as a large
    // enough table.
    if (tableCount < 0 || static_cast<uint32_t>(tableCount) < VOXEL_CONFIGURATION_COUNT) {
        logError("{}: the table holds {} entries, every one of the {} configurations needs one", NAME, tableCount,
                 VOXEL_CONFIGURATION_COUNT);
        return -1;
    }
    if (levelCount < VOXEL_MESHER_MIN_LEVELS) {
        logError("{}: {} levels of detail, meshing needs {}", NAME, levelCount, VOXEL_MESHER_MIN_LEVELS);
        return -1;
    }
    // Must come before the loop below, whose cast would turn a negative meshesPerLevel into a huge
    // limit that lets bad entries through.
    if (meshesPerLevel < 1) {
        logError("{}: {} meshes per level", NAME, meshesPerLevel);
        return -1;
    }
    // Walks the whole table, including entries past the required count. With 10 meshes per level
    // the values 0 to 9 pass; the first larger one refuses the mesher before anything is
    // registered.
    for (int32_t i = 0; i < tableCount; ++i) {
        if (table[i] >= static_cast<uint32_t>(meshesPerLevel)) {
            logError("{}: entry {} names mesh {} of a level of {}", NAME, i, table[i], meshesPerLevel);
            return -1;
        }
    }
    return createVoxelMesher(*manager, table, tableCount, meshesPerLevel, levelCount, rank);
}

NATIVE_EXPORT VoxelMeshHandle chunks_addVoxelMeshToMesher(int32_t mesherIdx, int32_t meshIdx, int32_t levelIdx,
                                                          const float* positions, const float* normals,
                                                          const int32_t* indices, int32_t vertexCount,
                                                          int32_t indexCount) {
    constexpr const char* NAME = "chunks_addVoxelMeshToMesher";
    VoxelMesher* mesher = mesherForExport(NAME, mesherIdx);
    // The null test comes first because the index checks read their limits from the mesher itself.
    if (mesher == nullptr || !indexBelow(NAME, "level", levelIdx, mesher->levelCount) ||
        !indexBelow(NAME, "mesh", meshIdx, mesher->meshesPerLevel) || !countValid(NAME, vertexCount) ||
        !countValid(NAME, indexCount)) {
        return nullptr;
    }
    // Pointers are demanded only for a count above 0, so an empty mesh may come with null arrays.
    if ((vertexCount > 0 && !pointersGiven(NAME, {positions, normals}, "vertex")) ||
        (indexCount > 0 && !pointerGiven(NAME, indices, "index"))) {
        return nullptr;
    }
    return addVoxelMeshToMesher(*mesher, meshIdx, levelIdx, positions, normals, indices, vertexCount, indexCount);
}

NATIVE_EXPORT uint8_t chunks_setTerrainTypeVoxelMesher(int32_t blockType, int32_t mesherIdx) {
    constexpr const char* NAME = "chunks_setTerrainTypeVoxelMesher";
    VoxelMesher* mesher = mesherForExport(NAME, mesherIdx);
    // The range test also protects the narrowing below: 256 cast to uint8_t would silently become
    // block type 0.
    if (mesher == nullptr || !indexBelow(NAME, "block type", blockType, TERRAIN_BLOCK_TYPE_ARRAY_SIZE)) {
        return 0;
    }
    return setTerrainTypeVoxelMesher(*chunkManager, static_cast<uint8_t>(blockType), *mesher);
}

NATIVE_EXPORT void chunks_createVoxelTiler(uint8_t blockType, const uint32_t* entries, uint32_t count) {
    constexpr const char* NAME = "chunks_createVoxelTiler";
    ChunkManager* manager = chunkManagerForExport(NAME);
    if (manager == nullptr || !pointerGiven(NAME, entries, "entries")) {
        return;
    }
    if (count < VOXEL_TILER_MASK_COUNT) {
        logError("{}: the table holds {} entries, every one of the {} tiler masks needs one", NAME, count,
                 VOXEL_TILER_MASK_COUNT);
        return;
    }
    createVoxelTiler(*manager, blockType, entries, count);
}

NATIVE_EXPORT void validateVoxelMeshers() {
    if (ChunkManager* manager = chunkManagerForExport("validateVoxelMeshers")) {
        // The argument selects the overload that takes a manager, so this is not a recursive call.
        validateVoxelMeshers(*manager);
    }
}

NATIVE_EXPORT uint8_t chunks_canPushMeshGenerationJob(uint64_t chunkId) {
    if (chunkManagerForExport("chunks_canPushMeshGenerationJob") == nullptr) {
        return 0;
    }
    return canPushMeshGenerationJob(chunkId) ? 1 : 0;
}

NATIVE_EXPORT void chunks_pushMeshGenerationJob(uint64_t chunkId, int32_t priority, HostBool lightOnly) {
    // A job needs the queue as well as the manager; without either the push is dropped.
    if (chunkManagerForExport("chunks_pushMeshGenerationJob") == nullptr || quorJobQueue == nullptr) {
        return;
    }
    pushMeshGenerationJob(chunkId, priority, hostBool(lightOnly));
}

NATIVE_EXPORT int32_t chunks_getMeshGenerationJobsInFlight() {
    // A snapshot: workers may change the count before the host reads the answer.
    return jobsInFlight.load();
}

NATIVE_EXPORT void chunks_registerSpawnEnvironmentEffectsAsyncCB(SpawnEnvironmentEffectsCallback callback) {
    // Needs no chunk manager, so the host can register before one exists. A later registration
    // replaces the earlier one.
    managedCallbacks.spawnEnvironmentEffects = callback;
}
