#include "world/meshing/LightPropagation.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int32_t WINDOW = LIGHT_WINDOW_XZ;
constexpr int32_t SLICE = LIGHT_WINDOW_SLICE;
constexpr int32_t TOP_LEVEL = LIGHT_LEVELS - 1;
// The spread stays within these levels: below the world and the top layer are never
// reached from a neighbour.
constexpr int32_t LOWEST_SPREAD_LEVEL = 1;
constexpr int32_t HIGHEST_SPREAD_LEVEL = 255;
constexpr uint8_t SKY_SEED_LIGHT = 14;
// Window columns of the neighbours on each side.
constexpr int32_t MARGIN = 16;
constexpr uint32_t LIGHT_QUEUE_INITIAL_ENTRIES = 1u << 20;

constexpr uint32_t cellOf(int32_t x, int32_t level, int32_t z) {
    return static_cast<uint32_t>(x + level * WINDOW + z * SLICE);
}

// The grid slot (0..2 on an axis) and local coordinate of a window coordinate.
constexpr int32_t slotOf(int32_t w) {
    return w < MARGIN ? 0 : w < MARGIN + CHUNKSIZE_XZ ? 1 : 2;
}
constexpr int32_t localOf(int32_t w) {
    return w - (slotOf(w) - 1) * CHUNKSIZE_XZ - MARGIN;
}

// One row of the window, walking down: full sky above a column's topmost block, dark
// from it down; found and height follow each column. Restrict parameters and no branches,
// so that the compiler runs the row in vectors; out of line, where restrict holds.
[[gnu::noinline]] void lightRowFromAbove(const uint8_t* __restrict solidRow, int32_t level, int32_t* __restrict found,
                       int32_t* __restrict height, uint8_t* __restrict lightRow) {
    for (int32_t wx = 0; wx < WINDOW; ++wx) {
        const int32_t isSolid = solidRow[wx] != 0 ? 1 : 0;
        const int32_t topmost = isSolid & (found[wx] ^ 1);
        height[wx] = topmost != 0 ? level : height[wx];
        found[wx] |= isSolid;
        lightRow[wx] = static_cast<uint8_t>((found[wx] - 1) & MAX_LIGHT);
    }
}

// The level above which the window holds nothing but open sky: every chunk there and
// none of them with a block above it. Without all nine chunks, none.
int32_t openSkyFromLevel(const nineGrid& grid, const std::array<int32_t, 9>& highestLayers) {
    int32_t highest = -1;
    for (size_t slot = 0; slot < std::size(grid.terrain); ++slot) {
        if (grid.terrain[slot] == nullptr) {
            return TOP_LEVEL;
        }
        highest = std::max(highest, highestLayers[slot]);
    }
    return highest + 2;
}

// A run of a window row: terrain rows of one chunk of the grid, or none.
struct Run {
    const uint8_t* terrain;
    int32_t localX;
    int32_t windowX;
    int32_t length;
};

// The run's part of a solid row, of a fixed length so that the copy is inlined; without
// its chunk, solid at the bottom level only.
template <int32_t LENGTH>
void copyRun(const Run& run, int32_t y, int32_t localZ, int32_t level, uint8_t* solidRow) {
    if (run.terrain != nullptr) {
        std::memcpy(solidRow + run.windowX,
                    run.terrain + run.localX + localZ * CHUNKSIZE_XZ + y * CHUNKSIZE_XZ * CHUNKSIZE_XZ, LENGTH);
    } else {
        std::memset(solidRow + run.windowX, level == 1 ? 1 : 0, LENGTH);
    }
}

// Sky light above every column's top, the terrain copied into the solid volume, and the
// column heights; answers the level from which the window is open sky. A row (wz, level)
// of the window is three runs of terrain rows.
int32_t fillColumns(const nineGrid& grid, const std::array<int32_t, 9>& highestLayers, LightVolume& volume) {
    uint8_t* __restrict light = volume.lightLevels.data();
    uint8_t* __restrict solid = volume.lightSolid.data();
    // Above the highest block the walk down would find nothing: full sky, nothing solid.
    // Where the last call left open sky it is still there.
    const int32_t openSky = openSkyFromLevel(grid, highestLayers);
    const int32_t writtenBelow = std::max(openSky, std::min(volume.openSkyKeptFrom, LIGHT_LEVELS));
    for (int32_t wz = 0; wz < WINDOW; ++wz) {
        const int32_t slotRow = slotOf(wz) * 3;
        const int32_t localZ = localOf(wz);
        const Run runs[3] = {{grid.terrain[slotRow], CHUNKSIZE_XZ - MARGIN, 0, MARGIN},
                             {grid.terrain[slotRow + 1], 0, MARGIN, CHUNKSIZE_XZ},
                             {grid.terrain[slotRow + 2], 0, MARGIN + CHUNKSIZE_XZ, MARGIN}};
        int32_t found[WINDOW] = {};
        int32_t height[WINDOW] = {};
        for (const Run& run : runs) {
            if (run.terrain == nullptr) {
                std::fill_n(found + run.windowX, run.length, 1);
                std::fill_n(height + run.windowX, run.length, 1);
            }
        }
        for (int32_t level = writtenBelow - 1; level >= openSky; --level) {
            std::memset(light + cellOf(0, level, wz), MAX_LIGHT, WINDOW);
            std::memset(solid + cellOf(0, level, wz), 0, WINDOW);
        }
        // Once every column has met its topmost block, the rows below are dark and the
        // heights stay.
        bool allFound = false;
        for (int32_t level = openSky - 1; level >= 1; --level) {
            const int32_t y = level - 1;
            uint8_t* __restrict solidRow = solid + cellOf(0, level, wz);
            copyRun<MARGIN>(runs[0], y, localZ, level, solidRow);
            copyRun<CHUNKSIZE_XZ>(runs[1], y, localZ, level, solidRow);
            copyRun<MARGIN>(runs[2], y, localZ, level, solidRow);
            if (allFound) {
                std::memset(light + cellOf(0, level, wz), 0, WINDOW);
                continue;
            }
            lightRowFromAbove(solidRow, level, found, height, light + cellOf(0, level, wz));
            if (level % 8 == 0) {
                int32_t all = 1;
                for (int32_t wx = 0; wx < WINDOW; ++wx) {
                    all &= found[wx];
                }
                allFound = all != 0;
            }
        }
        std::memset(light + cellOf(0, 0, wz), 0, WINDOW);
        std::memset(solid + cellOf(0, 0, wz), 0, WINDOW);
        std::copy_n(height, WINDOW, volume.columnHeights.data() + wz * WINDOW);
    }
    return openSky;
}

void seedSkyBetween(LightVolume& volume, int32_t x, int32_t z, int32_t lowerHeight, int32_t higherHeight) {
    for (int32_t level = lowerHeight + 1; level < higherHeight; ++level) {
        const uint32_t cell = cellOf(x, level, z);
        if (volume.lightSolid[cell] == 0 && volume.lightLevels[cell] == 0) {
            volume.lightLevels[cell] = SKY_SEED_LIGHT;
            volume.queue.push_back({static_cast<uint8_t>(SKY_SEED_LIGHT - 1), static_cast<uint8_t>(x),
                                    static_cast<uint8_t>(z), static_cast<uint16_t>(level)});
        }
    }
}

// Cells of overhangs and caves that face open sky: between the heights of two adjacent
// columns, inside the higher one.
void seedSkyLight(LightVolume& volume) {
    const int32_t* heights = volume.columnHeights.data();
    auto seedPair = [&](int32_t xA, int32_t zA, int32_t xB, int32_t zB) {
        const int32_t hA = heights[xA + zA * WINDOW];
        const int32_t hB = heights[xB + zB * WINDOW];
        if (hA < hB) {
            seedSkyBetween(volume, xB, zB, hA, hB);
        } else if (hB < hA) {
            seedSkyBetween(volume, xA, zA, hB, hA);
        }
    };
    for (int32_t z = 0; z < WINDOW; ++z) {
        for (int32_t x = 0; x + 1 < WINDOW; ++x) {
            seedPair(x, z, x + 1, z);
        }
    }
    for (int32_t z = 0; z + 1 < WINDOW; ++z) {
        for (int32_t x = 0; x < WINDOW; ++x) {
            seedPair(x, z, x, z + 1);
        }
    }
}

// Emitters inside the window set their block light and hand on one less.
void seedBlockLight(const std::array<BlockLightEmitterList, 9>& emitters, LightVolume& volume) {
    for (int32_t slot = 0; slot < 9; ++slot) {
        const int32_t dx = slot % 3 - 1;
        const int32_t dz = slot / 3 - 1;
        for (const BlockLightEmitter& emitter : emitters[static_cast<size_t>(slot)]) {
            if (emitter.blockIdx >= CHUNK_BLOCK_COUNT) {
                continue;
            }
            const int32_t wx = dx * CHUNKSIZE_XZ + static_cast<int32_t>(blockIdxX(emitter.blockIdx)) + MARGIN;
            const int32_t wz = dz * CHUNKSIZE_XZ + static_cast<int32_t>(blockIdxZ(emitter.blockIdx)) + MARGIN;
            if (wx < 0 || wx >= WINDOW || wz < 0 || wz >= WINDOW) {
                continue;
            }
            const int32_t level = static_cast<int32_t>(blockIdxY(emitter.blockIdx)) + 1;
            // A nibble holds at most 15; a dark emitter hands nothing on.
            const uint8_t emitted = std::min(emitter.level, MAX_LIGHT);
            const uint32_t cell = cellOf(wx, level, wz);
            volume.lightLevels[cell] = static_cast<uint8_t>((emitted << 4) | (volume.lightLevels[cell] & 0x0F));
            volume.queue.push_back({static_cast<uint8_t>(emitted == 0 ? 0 : emitted - 1), static_cast<uint8_t>(wx),
                                    static_cast<uint8_t>(wz), static_cast<uint16_t>(level)});
        }
    }
}

// Breadth-first over the queue as it grows: a neighbour that is not solid and darker
// than the light handed on takes it and is queued with one less.
template <int SHIFT>
void spread(LightVolume& volume) {
    uint8_t* light = volume.lightLevels.data();
    const uint8_t* solid = volume.lightSolid.data();
    std::vector<LightQueueEntry>& queue = volume.queue;
    constexpr uint8_t KEEP = SHIFT == 0 ? 0xF0 : 0x0F;
    for (size_t i = 0; i < queue.size(); ++i) {
        const LightQueueEntry entry = queue[i];
        const uint8_t v = entry.light;
        if (v == 0) {
            continue;
        }
        const int32_t x = entry.x;
        const int32_t z = entry.z;
        const int32_t level = entry.level;
        const uint32_t cell = cellOf(x, level, z);
        auto visit = [&](uint32_t neighbour, int32_t nx, int32_t nLevel, int32_t nz) {
            const uint8_t current = light[neighbour];
            if (solid[neighbour] == 0 && ((current >> SHIFT) & 0x0F) < v) {
                light[neighbour] = static_cast<uint8_t>((current & KEEP) | (v << SHIFT));
                queue.push_back({static_cast<uint8_t>(v - 1), static_cast<uint8_t>(nx), static_cast<uint8_t>(nz),
                                 static_cast<uint16_t>(nLevel)});
            }
        };
        if (x < WINDOW - 1) {
            visit(cell + 1, x + 1, level, z);
        }
        if (x > 0) {
            visit(cell - 1, x - 1, level, z);
        }
        if (z < WINDOW - 1) {
            visit(cell + SLICE, x, level, z + 1);
        }
        if (z > 0) {
            visit(cell - SLICE, x, level, z - 1);
        }
        if (level < HIGHEST_SPREAD_LEVEL) {
            visit(cell + WINDOW, x, level + 1, z);
        }
        if (level > LOWEST_SPREAD_LEVEL) {
            visit(cell - WINDOW, x, level - 1, z);
        }
    }
}

void copyChunkLight(LightVolume& volume) {
    const uint8_t* light = volume.lightLevels.data();
    uint8_t* out = volume.chunkLight.data();
    for (int32_t z = -1; z <= CHUNKSIZE_XZ; ++z) {
        for (int32_t level = 0; level < LIGHT_LEVELS; ++level) {
            std::memcpy(out + level * CHUNK_LIGHT_XZ + (z + 1) * CHUNK_LIGHT_XZ * LIGHT_LEVELS,
                        light + cellOf(MARGIN - 1, level, z + MARGIN), CHUNK_LIGHT_XZ);
        }
    }
}

}  // namespace

LightVolume::LightVolume()
    : lightLevels(LIGHT_WINDOW_CELLS),
      lightSolid(LIGHT_WINDOW_CELLS),
      columnHeights(WINDOW * WINDOW),
      chunkLight(CHUNK_LIGHT_CELLS),
      lightDebugVolume(LIGHT_WINDOW_CELLS) {
    queue.reserve(LIGHT_QUEUE_INITIAL_ENTRIES);
}

int32_t highestTerrainLayer(const uint8_t* terrain) {
    constexpr int32_t LAYER_BYTES = CHUNKSIZE_XZ * CHUNKSIZE_XZ;
    for (int32_t y = CHUNKSIZE_Y - 1; y >= 0; --y) {
        // The whole layer at once, without a branch per row.
        const uint8_t* layer = terrain + y * LAYER_BYTES;
        uint8_t any = 0;
        for (int32_t i = 0; i < LAYER_BYTES; ++i) {
            any |= layer[i];
        }
        if (any != 0) {
            return y;
        }
    }
    return -1;
}

void chunkGI_generateGIDataForChunk(const nineGrid& grid, const std::array<BlockLightEmitterList, 9>& emitters,
                                    bool lightmapDebugging, LightVolume& volume) {
    std::array<int32_t, 9> highestLayers{};
    for (size_t slot = 0; slot < highestLayers.size(); ++slot) {
        highestLayers[slot] = grid.terrain[slot] == nullptr ? TOP_LEVEL : highestTerrainLayer(grid.terrain[slot]);
    }
    chunkGI_generateGIDataForChunk(grid, highestLayers, emitters, lightmapDebugging, volume);
}

void chunkGI_generateGIDataForChunk(const nineGrid& grid, const std::array<int32_t, 9>& highestLayers,
                                    const std::array<BlockLightEmitterList, 9>& emitters, bool lightmapDebugging,
                                    LightVolume& volume) {
    const int32_t openSky = fillColumns(grid, highestLayers, volume);
    volume.queue.clear();
    seedSkyLight(volume);
    spread<0>(volume);
    volume.queue.clear();
    seedBlockLight(emitters, volume);
    // Sky light is full above the open-sky level already and nothing solid is written
    // there: only block light could change it.
    const bool noBlockLight = volume.queue.empty();
    spread<4>(volume);
    if (lightmapDebugging) {
        volume.lightDebugVolume = volume.lightLevels;
    }
    copyChunkLight(volume);
    volume.openSkyKeptFrom = noBlockLight ? openSky : LIGHT_LEVELS;
}
