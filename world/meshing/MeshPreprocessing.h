#pragma once
// The first mesh step of a mesh job: the job's nine terrain copies become the per-block
// tables the collision and render meshes are built from. The chunk's block types and
// mesh ranks with a one-block border, the exposed faces of every block, the 19-neighbour
// configuration that selects a block's mesh, the 9-neighbour pattern that selects its
// tile and the flags of blocks that blend with neighbouring types.
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "foundation/ZeroPageAllocator.h"
#include "world/Chunk.h"

struct BlockRenderInfo;
struct TerrainRemovalPlaceholder;

// The bordered volume: x and z from -1 to 32, y from -1 to 256.
constexpr int32_t CHUNKSIZE_WITH_BORDER_XZ = 34;
constexpr int32_t CHUNKSIZE_WITH_BORDER_Y = 258;
constexpr int32_t BORDERED_LAYER_SIZE = CHUNKSIZE_WITH_BORDER_XZ * CHUNKSIZE_WITH_BORDER_XZ;
constexpr uint32_t BORDERED_CELL_COUNT = BORDERED_LAYER_SIZE * CHUNKSIZE_WITH_BORDER_Y;
// The rank of the layers below and above the chunk: no bottom face at y = 0.
constexpr uint8_t BORDER_LAYER_MESH_RANK = 8;

constexpr uint32_t borderedIdx(int32_t x, int32_t y, int32_t z) {
    return static_cast<uint32_t>((x + 1) + (z + 1) * CHUNKSIZE_WITH_BORDER_XZ + (y + 1) * BORDERED_LAYER_SIZE);
}

// Face bits of faceFlags, the neighbour whose rank 0 exposes the face.
namespace FaceBit {
constexpr uint8_t POS_X = 1;
constexpr uint8_t NEG_X = 2;
constexpr uint8_t POS_Y = 4;
constexpr uint8_t NEG_Y = 8;
constexpr uint8_t POS_Z = 16;
constexpr uint8_t NEG_Z = 32;
}  // namespace FaceBit

// Configuration bits that meshing reads by name.
constexpr int32_t CONFIGURATION_BIT_SELF = 9;
constexpr int32_t CONFIGURATION_BIT_ABOVE = 16;

// A building near the chunk: world block position and size.
struct MeshBuildingBox {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t sizeX = 0;
    int32_t sizeY = 0;
    int32_t sizeZ = 0;
};
static_assert(sizeof(MeshBuildingBox) == 6 * sizeof(int32_t), "the host reads six i32 per box");

// What preprocessing writes (all of it, every call) and its working state. About 3.4 MB.
struct MeshPreprocessingTables {
    MeshPreprocessingTables();

    // Bordered (borderedIdx).
    ZeroPageVector<uint8_t> blockTypes;
    ZeroPageVector<uint8_t> meshRanks;
    // By block index (x + z * 32 + y * 1024).
    ZeroPageVector<uint8_t> faceFlags;
    ZeroPageVector<int32_t> neighbourConfig;
    ZeroPageVector<int32_t> tilerMask;
    ZeroPageVector<uint8_t> trimFlags;
    // Bordered cells beneath a covering box: all zero between calls, cleared through the list.
    ZeroPageVector<uint8_t> occupiedCells;
    std::vector<uint32_t> occupiedCellList;
    // Per layer of the chunk, what the last call left there, so that a layer that stays
    // so is not written again: configurations and faces all zero or all neighbours and
    // no face (or mixed), tiler masks all the block's own bit, trim flags all zero.
    std::vector<uint8_t> configurationLayerStates;
    std::vector<uint8_t> selfOnlyTilerLayers;
    std::vector<uint8_t> zeroTrimLayers;
};

// ownTerrain is the job's copy of its own chunk (slot 4 of the grid), with the removal
// placeholders of the chunk already applied. A missing neighbour reads as empty.
void preprocessChunk(uint64_t chunkId, const nineGrid& grid, const uint8_t* ownTerrain,
                     const std::vector<TerrainRemovalPlaceholder>& placeholders,
                     const std::vector<MeshBuildingBox>& coveringBoxes, const std::array<uint8_t, 256>& meshRankByType,
                     const std::array<BlockRenderInfo, 256>& blockRenderInfos, MeshPreprocessingTables& tables);
