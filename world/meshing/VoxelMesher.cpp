/*
 * Stores the voxel meshes, mesh-choice tables and shading tables that chunk meshing reads, owned
 * by the chunk manager through its vectors. A mesher is created first with empty slots, then
 * filled mesh by mesh, and block types are pointed at it; blockRenderInfos holds plain pointers
 * into that ownership. Input arrays are copied, so the caller may free its own afterwards.
 */
#include "world/meshing/VoxelMesher.h"

#include "foundation/Log.h"
#include "world/ChunkManager.h"

// Reports only: a bad index is logged and stays in the mesh. With 4 vertices, 0 to 3 pass, while
// -1 and 4 are logged.
void VoxelMesh::validate() const {
    const int32_t positionCount = vertexCount();
    // Holds the number of indices, so two triangles count as 6 here.
    const int32_t triangleCount = indexCount();
    for (int32_t i = 0; i < triangleCount; ++i) {
        const int32_t triangle = indices[static_cast<size_t>(i)];
        if (triangle < 0 || triangle >= positionCount) {
            logError("Invalid triangle: i={}, triangle={}, triangleCount={}, positionCount={}", i, triangle,
                     triangleCount, positionCount);
        }
    }
}

int32_t createVoxelMesher(ChunkManager& manager, const uint32_t* table, int32_t tableCount, int32_t meshesPerLevel,
                          int32_t levelCount, uint8_t rank) {
    auto mesher = std::make_unique<VoxelMesher>();
    mesher->configTable.assign(table, table + tableCount);
    mesher->rank = rank;
    mesher->levelCount = levelCount;
    mesher->meshesPerLevel = meshesPerLevel;
    mesher->levels.resize(static_cast<size_t>(levelCount));
    for (auto& level : mesher->levels) {
        level.resize(static_cast<size_t>(meshesPerLevel));
    }
    manager.vec_voxelMeshers.push_back(std::move(mesher));
    return static_cast<int32_t>(manager.vec_voxelMeshers.size() - 1);
}

VoxelMesh* addVoxelMeshToMesher(VoxelMesher& mesher, int32_t meshIdx, int32_t levelIdx, const float* positions,
                                const float* normals, const int32_t* indices, int32_t vertexCount,
                                int32_t indexCount) {
    auto mesh = std::make_unique<VoxelMesh>();
    const auto floats = static_cast<size_t>(vertexCount) * 3;
    if (floats > 0) {
        mesh->positions.assign(positions, positions + floats);
        mesh->normals.assign(normals, normals + floats);
    }
    if (indexCount > 0) {
        mesh->indices.assign(indices, indices + indexCount);
    }
    auto& slot = mesher.levels[static_cast<size_t>(levelIdx)][static_cast<size_t>(meshIdx)];
    // The assignment destroys a mesh already in the slot, so a pointer answered earlier for that
    // slot must no longer be used.
    slot = std::move(mesh);
    return slot.get();
}

uint8_t setTerrainTypeVoxelMesher(ChunkManager& manager, uint8_t blockType, VoxelMesher& mesher) {
    manager.blockRenderInfos[blockType].voxelMesher = &mesher;
    // The rank is copied, so a later change to mesher.rank reaches the block type only through
    // another call.
    manager.meshRankByType[blockType] = mesher.rank;
    return mesher.rank;
}

void createVoxelTiler(ChunkManager& manager, uint8_t blockType, const uint32_t* entries, uint32_t count) {
    auto tiler = std::make_unique<VoxelTiler>();
    tiler->entries.assign(entries, entries + count);
    manager.blockRenderInfos[blockType].voxelTiler = tiler.get();
    // A replaced table stays allocated: nothing that still points to it can dangle.
    manager.vec_voxelTilers.push_back(std::move(tiler));
}

void validateVoxelMeshers(const ChunkManager& manager) {
    for (const auto& mesher : manager.vec_voxelMeshers) {
        for (const auto& level : mesher->levels) {
            for (const auto& mesh : level) {
                if (mesh != nullptr) {
                    mesh->validate();
                }
            }
        }
    }
}
