#pragma once
// The render meshes of a chunk: one registered mesh per block, runs of equal blocks
// merged into stretched meshes, in two levels of detail with a welded position-only
// companion each, and blended meshes for blocks that border other blending types in a
// trimmed mesh. Built from preprocessing's tables and the voxel meshers (VoxelMesher.h).
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/ZeroPageAllocator.h"
#include "world/meshing/MeshBuffer.h"
#include "world/meshing/WeldMap.h"

struct BlockRenderInfo;
struct MeshPreprocessingTables;
struct VoxelMesh;

// The host's layouts.
struct LodVertex {
    float x, y, z;
    float normalX, normalY, normalZ;
    float shade;
    // Block type + 0.5.
    float type;
    // 1 - the mesh-local y.
    float meshHeight;
    float blockY;
};
static_assert(sizeof(LodVertex) == 40, "the host reads 40-byte LOD vertices");

struct TrimmedVertex {
    float x, y, z;
    float normalX, normalY, normalZ;
    float shade;
    float type;
    float meshHeight;
    float blockY;
    // 9-bit masks of the 3 x 3 cells of the block's layer, as floats.
    float ownMask;
    float meshX;
    float meshZ;
    float firstType;
    float firstMask;
    float secondType;
    float secondMask;
};
static_assert(sizeof(TrimmedVertex) == 68, "the host reads 68-byte trimmed vertices");

// Steps of 32,000 vertices and 48,000 indices from room for 64,000 and 128,000.
struct LodMeshBuffer : MeshBuffer<LodVertex> {
    LodMeshBuffer();
    void clear();

    // Positions equal to a hundredth of a block share one welded position; the welded
    // index lists run beside the index lists.
    std::vector<MeshPosition> weldedPositions;
    ZeroPageVector<uint16_t> weldedIndices16;
    ZeroPageVector<uint32_t> weldedIndices32;
    WeldMap weldMap;
    // The welded index of every vertex.
    ZeroPageVector<int32_t> weldedIndexOfVertex;
};

struct TrimmedMeshBuffer : MeshBuffer<TrimmedVertex> {
    TrimmedMeshBuffer();
};

constexpr int32_t RENDER_LOD_COUNT = 2;

struct RenderMeshBuilder {
    // Empties the three meshes (counts 0, bounds at their start values).
    void clear();

    std::array<LodMeshBuffer, RENDER_LOD_COUNT> lods;
    TrimmedMeshBuffer trimmed;
    bool building = false;
};

// ownTerrain is the job's copy of its chunk: cells merged into runs along z are cleared
// in it, as the environment-effects callback then sees.
void rebuildRenderMesh(RenderMeshBuilder& builder, uint8_t* ownTerrain, const MeshPreprocessingTables& tables,
                       const std::array<BlockRenderInfo, 256>& blockRenderInfos);
