#pragma once
// The light step of every mesh job: a sky-light and a block-light level (0 dark to 15
// full) for every cell of a window of 64 x 64 columns around the chunk, from the terrain
// of the nine chunks and the light emitters up to 16 blocks beyond the chunk's edges.
// Light falls by one per step in six directions and never passes a solid cell; sky light
// is 15 in open sky above the terrain and spreads sideways and down into caves from the
// edges of taller columns.
//
// The window's columns: window x = local x + 16 (the chunk in the middle, 16 columns of
// each neighbour around it), level L = world y + 1 (level 0 below the world, 257 above
// it), cell index wx + L * 64 + wz * 16,512.
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/ZeroPageAllocator.h"
#include "world/Chunk.h"

constexpr int32_t LIGHT_WINDOW_XZ = 64;
constexpr int32_t LIGHT_LEVELS = 258;
constexpr int32_t LIGHT_WINDOW_SLICE = LIGHT_WINDOW_XZ * LIGHT_LEVELS;
constexpr uint32_t LIGHT_WINDOW_CELLS = LIGHT_WINDOW_SLICE * LIGHT_WINDOW_XZ;
// The chunk's part with a one-block border: x and z from -1 to 32, every level; index
// (x + 1) + L * 34 + (z + 1) * 8,772 (x, then level, then z, unlike the terrain).
constexpr int32_t CHUNK_LIGHT_XZ = 34;
constexpr uint32_t CHUNK_LIGHT_CELLS = CHUNK_LIGHT_XZ * LIGHT_LEVELS * CHUNK_LIGHT_XZ;
constexpr uint8_t MAX_LIGHT = 15;

// One light source of a chunk: block index (x + z * 32 + y * 1024) and level.
struct BlockLightEmitter {
    uint32_t blockIdx = 0;
    uint8_t level = 0;
};
// A chunk's emitters in ascending block index, slot by slot as the nine-grid.
using BlockLightEmitterList = std::vector<BlockLightEmitter>;

// A cell whose light rose, with the light it hands on to its neighbours.
struct LightQueueEntry {
    uint8_t light;
    uint8_t x;
    uint8_t z;
    uint16_t level;
};

// The working volumes and the results of the light step. About 5.5 MB, plus the queue.
struct LightVolume {
    LightVolume();

    // Low nibble sky light, high nibble block light.
    ZeroPageVector<uint8_t> lightLevels;
    // Non-zero (the block type) where a cell blocks light.
    ZeroPageVector<uint8_t> lightSolid;
    // Per window column (wx + wz * 64): the level of its topmost block, 0 without blocks.
    ZeroPageVector<int32_t> columnHeights;
    // Read in order while appended to. A cell is queued again each time its light rises,
    // so a pass can exceed the window's cells: the queue grows, it never drops an entry.
    std::vector<LightQueueEntry> queue;
    // The chunk's part, for the host.
    ZeroPageVector<uint8_t> chunkLight;
    // The whole window, copied only while the host debugs light.
    ZeroPageVector<uint8_t> lightDebugVolume;
    // The levels from this one up hold full sky light, no block light and nothing solid
    // in every cell, as the last call left them: the next call need not write them again.
    int32_t openSkyKeptFrom = LIGHT_LEVELS;
};

// A missing chunk of the grid counts as a column of height 1 with a solid floor.
void chunkGI_generateGIDataForChunk(const nineGrid& grid, const std::array<BlockLightEmitterList, 9>& emitters,
                                    bool lightmapDebugging, LightVolume& volume);
// The same, with a layer for each chunk of the grid at or above its highest block (-1 for
// a chunk without blocks), known beforehand.
void chunkGI_generateGIDataForChunk(const nineGrid& grid, const std::array<int32_t, 9>& highestLayers,
                                    const std::array<BlockLightEmitterList, 9>& emitters, bool lightmapDebugging,
                                    LightVolume& volume);
// The highest layer of a chunk's terrain that holds a block, -1 for none.
int32_t highestTerrainLayer(const uint8_t* terrain);
