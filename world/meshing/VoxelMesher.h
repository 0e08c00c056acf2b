#pragma once
// The small meshes from which chunk meshing assembles a chunk's render meshes. A voxel
// mesher holds, for each level of detail, a set of meshes and the table that picks the
// mesh for a block's 19-bit neighbour configuration; a voxel tiler picks a block's
// shading value from its 9-bit same-surface pattern. Every block type is given a mesher
// and optionally a tiler.
//
// The host registers them before play, on its own thread; mesh jobs on workers only read
// them. A registered mesher's table covers every configuration and names only slots of
// its levels, and every tiler covers every pattern (the exports refuse anything less), so
// meshing never indexes past a table; a slot the host left empty is met at meshing time.
// They live until the chunk manager goes.
#include <cstdint>
#include <memory>
#include <vector>

class ChunkManager;

// Configurations are 19-bit values and tiler masks 9-bit ones: a complete table has an
// entry for each.
constexpr uint32_t VOXEL_CONFIGURATION_COUNT = 1u << 19;
constexpr uint32_t VOXEL_TILER_MASK_COUNT = 1u << 9;
// Meshing emits levels 0 and 1 of every mesher it meets.
constexpr int32_t VOXEL_MESHER_MIN_LEVELS = 2;

// One registered mesh: positions in block units (normally within 0..1), a normal per
// vertex and three indices per triangle.
struct VoxelMesh {
    int32_t vertexCount() const { return static_cast<int32_t>(positions.size() / 3); }
    int32_t indexCount() const { return static_cast<int32_t>(indices.size()); }
    // Logs every index that names no vertex.
    void validate() const;

    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<int32_t> indices;
};

class VoxelMesher {
public:
    // The mesh a configuration selects in a level; null where the host added none.
    const VoxelMesh* meshFor(int32_t level, uint32_t configuration) const {
        return levels[static_cast<size_t>(level)][configTable[configuration]].get();
    }

    // levelCount levels of meshesPerLevel slots each.
    std::vector<std::vector<std::unique_ptr<VoxelMesh>>> levels;
    // The slot of a level for each neighbour configuration.
    std::vector<uint32_t> configTable;
    // The occlusion rank preprocessing compares (copied into meshRankByType).
    uint8_t rank = 0;
    int32_t levelCount = 0;
    int32_t meshesPerLevel = 0;
};

class VoxelTiler {
public:
    uint8_t shadeFor(uint32_t tilerMask) const { return static_cast<uint8_t>(entries[tilerMask]); }

    // The shading value for each tiler mask, in the low byte.
    std::vector<uint32_t> entries;
};

// Registration. The callers (the exports) have checked what the host passed: a table of
// at least VOXEL_CONFIGURATION_COUNT entries each below meshesPerLevel, at least
// VOXEL_MESHER_MIN_LEVELS levels, indices inside the mesher, counts and pointers.

// Appends a mesher with a copy of the table and empty slots; answers its index.
int32_t createVoxelMesher(ChunkManager& manager, const uint32_t* table, int32_t tableCount, int32_t meshesPerLevel,
                          int32_t levelCount, uint8_t rank);
// Copies the arrays into a new mesh in the slot (replacing one there) and answers it.
VoxelMesh* addVoxelMeshToMesher(VoxelMesher& mesher, int32_t meshIdx, int32_t levelIdx, const float* positions,
                                const float* normals, const int32_t* indices, int32_t vertexCount, int32_t indexCount);
// Gives the block type the mesher and its rank; answers the rank.
uint8_t setTerrainTypeVoxelMesher(ChunkManager& manager, uint8_t blockType, VoxelMesher& mesher);
// Makes a copy of the entries the block type's tile table.
void createVoxelTiler(ChunkManager& manager, uint8_t blockType, const uint32_t* entries, uint32_t count);
// Validates every mesh of every level of every mesher, meshers in index order.
void validateVoxelMeshers(const ChunkManager& manager);
