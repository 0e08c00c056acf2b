// The light step on small worlds: sky light over flat ground, an emitter in a closed
// cave, emitters in a neighbour, a cave opening in a hillside and worst cases for the
// queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "tests/world/meshing/MeshingTestSupport.h"
#include "world/meshing/LightPropagation.h"

namespace {

constexpr uint8_t LIGHT_STONE = 2;

// Light of the chunk's bordered part at local (x, world y, z), x and z in -1..32.
uint8_t lightAt(const LightVolume& volume, int32_t x, int32_t y, int32_t z) {
    return volume.chunkLight[static_cast<size_t>((x + 1) + (y + 1) * CHUNK_LIGHT_XZ +
                                                 (z + 1) * CHUNK_LIGHT_XZ * LIGHT_LEVELS)];
}
uint8_t skyAt(const LightVolume& volume, int32_t x, int32_t y, int32_t z) {
    return lightAt(volume, x, y, z) & 0x0F;
}
uint8_t blockLightAt(const LightVolume& volume, int32_t x, int32_t y, int32_t z) {
    return lightAt(volume, x, y, z) >> 4;
}

using Emitters = std::array<BlockLightEmitterList, 9>;

void light(NineChunks& chunks, const Emitters& emitters, LightVolume& volume, bool debugging = false) {
    chunkGI_generateGIDataForChunk(chunks.grid(), emitters, debugging, volume);
}

class LightPropagation : public testing::Test {
protected:
    // Several megabytes: one per test program.
    static LightVolume& volume() {
        static LightVolume shared;
        return shared;
    }
    NineChunks chunks;
    Emitters emitters;
};

TEST_F(LightPropagation, FlatGroundIsFullSkyAboveAndDarkBelow) {
    chunks.fillAll(20, LIGHT_STONE);
    light(chunks, emitters, volume());
    for (int32_t z = -1; z <= 32; ++z) {
        for (int32_t x = -1; x <= 32; ++x) {
            for (int32_t y = 0; y <= 20; ++y) {
                ASSERT_EQ(lightAt(volume(), x, y, z), 0) << x << ", " << y << ", " << z;
            }
            for (int32_t y = 21; y <= 256; ++y) {
                ASSERT_EQ(lightAt(volume(), x, y, z), MAX_LIGHT) << x << ", " << y << ", " << z;
            }
        }
    }
}

TEST_F(LightPropagation, AnEmitterInAClosedCaveFallsByOnePerStep) {
    chunks.fillAll(100, LIGHT_STONE);
    // A closed box of 11 open cells a side around the emitter at (16, 50, 16).
    for (int32_t y = 45; y <= 55; ++y) {
        for (int32_t z = 11; z <= 21; ++z) {
            for (int32_t x = 11; x <= 21; ++x) {
                chunks.set(x, y, z, 0);
            }
        }
    }
    emitters[4].push_back({chunks_getBlockIdx(16, 50, 16), 15});
    light(chunks, emitters, volume());
    for (int32_t y = 45; y <= 55; ++y) {
        for (int32_t z = 11; z <= 21; ++z) {
            for (int32_t x = 11; x <= 21; ++x) {
                const int32_t distance = std::abs(x - 16) + std::abs(y - 50) + std::abs(z - 16);
                ASSERT_EQ(blockLightAt(volume(), x, y, z), std::max(15 - distance, 0)) << x << ", " << y << ", " << z;
                ASSERT_EQ(skyAt(volume(), x, y, z), 0);
            }
        }
    }
    // The stone around it stays dark.
    EXPECT_EQ(lightAt(volume(), 16, 44, 16), 0);
    EXPECT_EQ(lightAt(volume(), 10, 50, 16), 0);
}

TEST_F(LightPropagation, EmittersInANeighbourReachUpToSixteenBlocksBeyondTheEdge) {
    // Open air: the block light alone. East neighbour, 5 blocks beyond the edge.
    emitters[5].push_back({chunks_getBlockIdx(5, 100, 10), 15});
    // West neighbour, 17 blocks beyond the edge: outside the window.
    emitters[3].push_back({chunks_getBlockIdx(14, 100, 20), 15});
    light(chunks, emitters, volume());
    EXPECT_EQ(blockLightAt(volume(), 32, 100, 10), 10);
    EXPECT_EQ(blockLightAt(volume(), 31, 100, 10), 9);
    EXPECT_EQ(blockLightAt(volume(), 23, 100, 10), 1);
    EXPECT_EQ(blockLightAt(volume(), 22, 100, 10), 0);
    for (int32_t x = -1; x <= 32; ++x) {
        ASSERT_EQ(blockLightAt(volume(), x, 100, 20), 0) << x;
    }
    // The emitter 16 blocks beyond the west edge lights the border cell with 15 - 16.
    emitters = {};
    emitters[3].push_back({chunks_getBlockIdx(16, 100, 20), 15});
    light(chunks, emitters, volume());
    EXPECT_EQ(blockLightAt(volume(), -1, 100, 20), 0);
    emitters[3].back().blockIdx = chunks_getBlockIdx(17, 100, 20);
    light(chunks, emitters, volume());
    EXPECT_EQ(blockLightAt(volume(), -1, 100, 20), 1);
    EXPECT_EQ(blockLightAt(volume(), 0, 100, 20), 0);
}

TEST_F(LightPropagation, ACaveOpeningInAHillsideStartsAtFourteenAndDarkensInward) {
    chunks.fillAll(10, LIGHT_STONE);
    // A hill over the east half of the chunk and the whole east neighbours, with a
    // tunnel one block high running east from its western face at y = 20, z = 10.
    for (int32_t dz = -1; dz <= 1; ++dz) {
        for (int32_t y = 11; y <= 40; ++y) {
            for (int32_t z = 0; z < 32; ++z) {
                for (int32_t x = 0; x < 32; ++x) {
                    chunks.set(1, dz, x, y, z, LIGHT_STONE);
                    if (dz == 0 && x >= 16) {
                        chunks.set(x, y, z, LIGHT_STONE);
                    }
                }
            }
        }
    }
    for (int32_t x = 16; x <= 24; ++x) {
        chunks.set(x, 20, 10, 0);
    }
    light(chunks, emitters, volume());
    // In front of the hill: open sky.
    EXPECT_EQ(skyAt(volume(), 15, 20, 10), 15);
    for (int32_t x = 16; x <= 24; ++x) {
        EXPECT_EQ(skyAt(volume(), x, 20, 10), 14 - (x - 16)) << x;
    }
    EXPECT_EQ(skyAt(volume(), 16, 21, 10), 0);
}

TEST_F(LightPropagation, TheDebugVolumeIsTheWholeWindowOnlyWhileDebugging) {
    chunks.fillAll(20, LIGHT_STONE);
    volume().lightDebugVolume.assign(LIGHT_WINDOW_CELLS, 0xAB);
    light(chunks, emitters, volume(), false);
    EXPECT_EQ(volume().lightDebugVolume[0], 0xAB);
    light(chunks, emitters, volume(), true);
    EXPECT_EQ(volume().lightDebugVolume, volume().lightLevels);
}

// A volume lit before, its open sky kept from the scene before, gives what a fresh one
// gives, scene after scene: block light high in open sky, then lower and higher ground,
// with each chunk's highest layer found or told (a layer above it may be told).
TEST_F(LightPropagation, AVolumeLitBeforeGivesWhatAFreshOneGives) {
    struct Scene {
        int32_t groundHeight;
        int32_t pillarTop;
        int32_t emitterY;
        int32_t toldAbove;
    };
    const Scene scenes[] = {{200, -1, 230, -1}, {20, -1, -1, -1}, {20, -1, -1, 7},  {60, 120, -1, 0},
                            {10, -1, -1, 3},    {10, -1, 150, 0}, {10, -1, -1, -1}, {0, 30, -1, 0}};
    for (const Scene& scene : scenes) {
        NineChunks scenery;
        scenery.fillAll(scene.groundHeight, LIGHT_STONE);
        for (int32_t y = 0; y <= scene.pillarTop; ++y) {
            scenery.set(1, -1, 3, y, 30, LIGHT_STONE);
        }
        Emitters sources;
        if (scene.emitterY >= 0) {
            sources[4].push_back({chunks_getBlockIdx(16, static_cast<uint32_t>(scene.emitterY), 16), 15});
        }
        if (scene.toldAbove < 0) {
            light(scenery, sources, volume());
        } else {
            std::array<int32_t, 9> highest{};
            for (size_t slot = 0; slot < highest.size(); ++slot) {
                highest[slot] = std::min(highestTerrainLayer(scenery.grid().terrain[slot]) + scene.toldAbove, 255);
            }
            chunkGI_generateGIDataForChunk(scenery.grid(), highest, sources, false, volume());
        }
        LightVolume fresh;
        light(scenery, sources, fresh);
        ASSERT_EQ(volume().lightLevels, fresh.lightLevels) << scene.groundHeight << ", " << scene.emitterY;
        ASSERT_EQ(volume().chunkLight, fresh.chunkLight) << scene.groundHeight << ", " << scene.emitterY;
    }
}

// Every cell an emitter of a level that varies, over a 3-D checkerboard in all nine
// chunks: cells are queued again as their level rises, past the window's cell count.
TEST_F(LightPropagation, EveryBlockAnEmitterOverACheckerboardGrowsTheQueueAndStaysInBounds) {
    for (int32_t dz = -1; dz <= 1; ++dz) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            BlockLightEmitterList& list = emitters[static_cast<size_t>((dz + 1) * 3 + dx + 1)];
            for (uint32_t idx = 0; idx < CHUNK_BLOCK_COUNT; ++idx) {
                const uint32_t x = blockIdxX(idx);
                const uint32_t y = blockIdxY(idx);
                const uint32_t z = blockIdxZ(idx);
                chunks.set(dx, dz, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z),
                           (x + y + z) % 2 == 0 ? LIGHT_STONE : 0);
                list.push_back({idx, static_cast<uint8_t>(1 + (idx * 7) % 15)});
            }
        }
    }
    light(chunks, emitters, volume());
    EXPECT_GT(volume().queue.size(), size_t{1} << 20);
    // Open cells touch only solid ones, which keep their own emitter's level and hand
    // one less to the open cell: its light is the larger of its own and that.
    auto emitted = [](int32_t x, int32_t y, int32_t z) {
        return static_cast<int32_t>(1 + (chunks_getBlockIdx(x, y, z) * 7) % 15);
    };
    for (const auto& [x, y, z] : {std::array{10, 10, 11}, std::array{0, 100, 31}, std::array{31, 254, 0}}) {
        ASSERT_EQ((x + y + z) % 2, 1);
        int32_t expected = emitted(x, y, z);
        for (const auto& [ox, oy, oz] : {std::array{1, 0, 0}, std::array{-1, 0, 0}, std::array{0, 1, 0},
                                          std::array{0, -1, 0}, std::array{0, 0, 1}, std::array{0, 0, -1}}) {
            // Neighbours across the chunk's edge lie in the next chunk, whose emitters
            // repeat the same pattern by local index.
            const int32_t nx = (x + ox + 32) % 32;
            const int32_t nz = (z + oz + 32) % 32;
            expected = std::max(expected, emitted(nx, y + oy, nz) - 1);
        }
        EXPECT_EQ(blockLightAt(volume(), x, y, z), expected) << x << ", " << y << ", " << z;
        EXPECT_EQ(blockLightAt(volume(), x + 1 > 31 ? x - 1 : x + 1, y, z),
                  emitted(x + 1 > 31 ? x - 1 : x + 1, y, z));
    }
}

}  // namespace
