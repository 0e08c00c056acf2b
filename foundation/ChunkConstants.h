#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// A chunk is a column of 32 x 256 x 32 blocks.
constexpr int32_t CHUNKSIZE_XZ = 32;
constexpr int32_t CHUNKSIZE_Y = 256;
// Blocks of a chunk: the size of its terrain array, indexed by x + z * 32 + y * 1024.
constexpr uint32_t CHUNK_BLOCK_COUNT = 262144;
// Columns of a chunk: the size of each map layer, indexed by x + z * 32.
constexpr uint32_t CHUNK_COLUMN_COUNT = 1024;
constexpr size_t chunkColumnIndex(int32_t x, int32_t z) {
    return static_cast<size_t>(x + z * CHUNKSIZE_XZ);
}
// Strides of that index: a step in z, a step in y.
constexpr int32_t CHUNK_ROW_STRIDE = CHUNKSIZE_XZ;
constexpr int32_t CHUNK_LAYER_STRIDE = CHUNKSIZE_XZ * CHUNKSIZE_XZ;

// Terrain bytes 1 to 127 are terrain block types, 128 to 255 building-part block types.
constexpr int32_t BUILDING_PART_ARRAY_IDX_START = 128;
constexpr int32_t TERRAIN_BLOCK_TYPE_ARRAY_SIZE = 256;

// A cell of any grid over the x-z plane (chunks, long chunks, quadtree cells) is named by
// cellZ in the high 32 bits and cellX in the low 32 bits, both as two's-complement
// words. Every map of cells is ordered by it as an unsigned number.
constexpr uint64_t xzCellId(int32_t cellX, int32_t cellZ) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(cellZ)) << 32) | static_cast<uint32_t>(cellX);
}
constexpr uint64_t chunkIdOf(int32_t chunkX, int32_t chunkZ) {
    return xzCellId(chunkX, chunkZ);
}
constexpr int32_t chunkXOfId(uint64_t id) {
    return static_cast<int32_t>(static_cast<uint32_t>(id));
}
constexpr int32_t chunkZOfId(uint64_t id) {
    return static_cast<int32_t>(static_cast<uint32_t>(id >> 32));
}
// The chunk of a world block column (arithmetic shift: block -1 lies in chunk -1).
constexpr uint64_t chunkIdOfBlock(int32_t worldX, int32_t worldZ) {
    return chunkIdOf(worldX >> 5, worldZ >> 5);
}

// The world block coordinate of a local one. Wraps like the 32-bit arithmetic of the
// terrain functions instead of overflowing for chunk coordinates beyond 2^26.
constexpr int32_t worldBlockCoordinate(int32_t chunkCoordinate, int32_t local) {
    return static_cast<int32_t>(static_cast<uint32_t>(chunkCoordinate) * 32u + static_cast<uint32_t>(local));
}

// Whether the 32 bytes of a row along x (of blocks, or of anything kept per block) are
// all zero: the mesh steps pass over such rows.
inline bool chunkRowIsZero(const uint8_t* row) {
    uint64_t words[4];
    std::memcpy(words, row, sizeof(words));
    return (words[0] | words[1] | words[2] | words[3]) == 0;
}
static_assert(CHUNKSIZE_XZ == 32, "a chunk row is four words");

// Local coordinates of a block index.
constexpr uint32_t blockIdxX(uint32_t blockIdx) {
    return blockIdx & 31u;
}
constexpr uint32_t blockIdxZ(uint32_t blockIdx) {
    return (blockIdx >> 5) & 31u;
}
constexpr uint32_t blockIdxY(uint32_t blockIdx) {
    return blockIdx >> 10;
}
// The column of a block index: its low 10 bits, the index into the map layers.
constexpr uint32_t blockIdxColumn(uint32_t blockIdx) {
    return blockIdx & 1023u;
}
