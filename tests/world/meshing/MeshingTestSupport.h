#pragma once
// Small fixtures for the mesh steps: the terrain of a chunk and its eight neighbours as
// the mesh job holds it, filled block by block, and voxel meshers built in place.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "world/Chunk.h"
#include "world/WorldGenTables.h"
#include "world/meshing/VoxelMesher.h"

// Nine chunks of terrain, the job's own in slot 4; missing ones read as empty.
class NineChunks {
public:
    NineChunks() {
        for (size_t slot = 0; slot < 9; ++slot) {
            terrain_[slot].assign(CHUNK_BLOCK_COUNT, 0);
            grid_.terrain[slot] = terrain_[slot].data();
        }
    }

    // Neighbour (dx, dz), local block (x, y, z).
    void set(int32_t dx, int32_t dz, int32_t x, int32_t y, int32_t z, uint8_t type) {
        terrain_[slot(dx, dz)][static_cast<size_t>(x + z * 32 + y * 1024)] = type;
    }
    void set(int32_t x, int32_t y, int32_t z, uint8_t type) { set(0, 0, x, y, z, type); }
    uint8_t at(int32_t x, int32_t y, int32_t z) const {
        return terrain_[4][static_cast<size_t>(x + z * 32 + y * 1024)];
    }
    // Every chunk filled with type at the layers up to and including height.
    void fillAll(int32_t height, uint8_t type) {
        for (auto& chunk : terrain_) {
            for (int32_t y = 0; y <= height; ++y) {
                std::fill_n(chunk.begin() + y * 1024, 1024, type);
            }
        }
    }
    void fillOwn(int32_t y0, int32_t y1, uint8_t type) {
        std::fill(terrain_[4].begin() + y0 * 1024, terrain_[4].begin() + (y1 + 1) * 1024, type);
    }

    uint8_t* own() { return terrain_[4].data(); }
    const nineGrid& grid() const { return grid_; }
    nineGrid& grid() { return grid_; }

private:
    static size_t slot(int32_t dx, int32_t dz) { return static_cast<size_t>((dz + 1) * 3 + (dx + 1)); }

    std::array<std::vector<uint8_t>, 9> terrain_;
    nineGrid grid_;
};

// A mesher whose every configuration selects slot 0 of each of its two levels, holding
// the given mesh; its rank is given.
inline std::unique_ptr<VoxelMesher> singleMeshMesher(const VoxelMesh& mesh, uint8_t rank = 1) {
    auto mesher = std::make_unique<VoxelMesher>();
    mesher->configTable.assign(VOXEL_CONFIGURATION_COUNT, 0);
    mesher->rank = rank;
    mesher->levelCount = 2;
    mesher->meshesPerLevel = 1;
    mesher->levels.resize(2);
    for (auto& level : mesher->levels) {
        level.push_back(std::make_unique<VoxelMesh>(mesh));
    }
    return mesher;
}

// The top face of a block: a quad at y = 1 over the whole block.
inline VoxelMesh topFaceMesh() {
    VoxelMesh mesh;
    mesh.positions = {0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0};
    mesh.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}
