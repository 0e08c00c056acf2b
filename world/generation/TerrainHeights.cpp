#include "world/generation/TerrainHeights.h"

#include <algorithm>
#include <cmath>

#include "foundation/ChunkConstants.h"
#include "foundation/Log.h"
#include "templates/TemplateManager.h"
#include "world/ChunkManager.h"
#include "world/noise/NoiseMath.h"

using noise_math::truncToInt32;

namespace {

// The mountain mask and the rivers are sampled away from the other channels' positions,
// so that they do not line up with them.
constexpr int32_t MOUNTAIN_MASK_OFFSET = 1000;
constexpr int32_t RIVER_OFFSET = 10000;

// Near the origin the land is kept flat: within these squared distances the sea floor,
// the rivers and the mountains fade in, and the surface is pulled to the origin height.
constexpr uint32_t ORIGIN_PLATEAU_D2 = 169;
constexpr uint32_t FLAT_LAND_D2 = 16384;
constexpr uint32_t FULL_TERRAIN_D2 = 36864;
constexpr uint32_t MOUNTAIN_START_D2 = 9216;
constexpr uint32_t MOUNTAIN_FULL_D2 = 25600;

constexpr int32_t MIN_SURFACE_HEIGHT = 1;
constexpr int32_t MAX_SURFACE_HEIGHT = 254;
// Rivers cut only into land that stands above this.
constexpr int32_t RIVER_MIN_LAND_HEIGHT = 122;
// World layer heights are relative to this.
constexpr int32_t WORLD_LAYER_BASE = 128;

float channelAt(int32_t channel, float x, float z) {
    return chunkManager->noiseGenerators[static_cast<size_t>(channel)].getNoise(x, z);
}

// A river channel at (x + 10000, z + 10000) moved by its warp channel, normalised to 0 to 1.
float riverValue(int32_t warpChannel, int32_t riverChannel, int32_t x, int32_t z) {
    float px = static_cast<float>(offsetCoordinate(x, RIVER_OFFSET));
    float pz = static_cast<float>(offsetCoordinate(z, RIVER_OFFSET));
    chunkManager->noiseGenerators[static_cast<size_t>(warpChannel)].domainWarp(px, pz);
    return normalizeNoiseValue(channelAt(riverChannel, px, pz), 1.0f);
}

// 0 up to the start of a blend, 1 from its end, linear between: d2 / scale - offset.
float blend(uint32_t d2, uint32_t start, uint32_t end, float scale, float offset) {
    if (d2 < start) {
        return 0.0f;
    }
    if (d2 > end) {
        return 1.0f;
    }
    return static_cast<float>(d2) / scale - offset;
}

// Where a river cuts in: fully (value at or above full) to its bed depth, partly on its
// banks (value above bank, below full), only away from the origin. bankWidth is full -
// bank as a constant of its own: the float difference of the two rounds otherwise.
int64_t cutRiver(int64_t w, float value, float bank, float full, float bankWidth, int64_t bedDepth, uint32_t d2,
                 float f) {
    if (value >= full) {
        if (d2 >= FLAT_LAND_D2 && d2 <= FULL_TERRAIN_D2) {
            w -= truncToInt32(static_cast<float>(bedDepth - SEA_LEVEL + w) * f);
        } else if (d2 > FULL_TERRAIN_D2) {
            w = SEA_LEVEL - bedDepth;
        }
    } else if (value > bank && d2 > FLAT_LAND_D2) {
        w -= truncToInt32(static_cast<float>(bedDepth - SEA_LEVEL + w) * (value - bank) / bankWidth * f);
    }
    return w;
}

const TerrainBlockType* blockTypeOfLayer(int32_t layer) {
    if (templateManager == nullptr) {
        return nullptr;
    }
    return templateManager->terrainBlockTypesByIdx[chunkManager->worldLayers[static_cast<size_t>(layer)].blockType];
}

}  // namespace

float normalizeNoiseValue(float value, float range) {
    if (!(range > 0.0f)) {
        // Dividing by a range of 0 would give infinities and NaN to every caller.
        logError("normalizeNoiseValue: invalid usage");
        return 0.0f;
    }
    const float clamped = std::clamp(value, -range, range);
    return std::clamp((clamped + range) / (range * 2.0f), 0.0f, 1.0f);
}

ColumnNoise::ColumnNoise(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t localZ)
    : x_(worldBlockCoordinate(chunkX, localX)), z_(worldBlockCoordinate(chunkZ, localZ)) {
    const auto ux = static_cast<uint32_t>(x_);
    const auto uz = static_cast<uint32_t>(z_);
    d2_ = ux * ux + uz * uz;
}

float ColumnNoise::raw(int32_t channel) const {
    return channelAt(channel, static_cast<float>(x_), static_cast<float>(z_));
}

float ColumnNoise::normalized(int32_t channel, float range) const {
    return normalizeNoiseValue(raw(channel), range);
}

float ColumnNoise::continent() {
    if (!(cached_ & CONTINENT)) {
        continent_ = normalized(NoiseChannel::CONTINENT, 0.9f);
        cached_ |= CONTINENT;
    }
    return continent_;
}

float ColumnNoise::mountainMask() {
    if (!(cached_ & MOUNTAIN)) {
        const float px = static_cast<float>(offsetCoordinate(x_, MOUNTAIN_MASK_OFFSET));
        const float pz = static_cast<float>(offsetCoordinate(z_, MOUNTAIN_MASK_OFFSET));
        mountainMask_ = normalizeNoiseValue(channelAt(NoiseChannel::MOUNTAIN_MASK, px, pz), 0.75f);
        cached_ |= MOUNTAIN;
    }
    return mountainMask_;
}

float ColumnNoise::firstRiver() {
    if (!(cached_ & FIRST_RIVER)) {
        firstRiver_ = riverValue(NoiseChannel::FIRST_RIVER_WARP, NoiseChannel::FIRST_RIVER, x_, z_);
        cached_ |= FIRST_RIVER;
    }
    return firstRiver_;
}

float ColumnNoise::secondRiver() {
    if (!(cached_ & SECOND_RIVER)) {
        secondRiver_ = riverValue(NoiseChannel::SECOND_RIVER_WARP, NoiseChannel::SECOND_RIVER, x_, z_);
        cached_ |= SECOND_RIVER;
    }
    return secondRiver_;
}

int32_t getSurfaceHeight(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t localZ) {
    ColumnNoise column(chunkX, chunkZ, localX, localZ);
    return getSurfaceHeight(column);
}

int32_t getSurfaceHeight(ColumnNoise& column) {
    const uint32_t d2 = column.d2();
    if (d2 <= ORIGIN_PLATEAU_D2) {
        return ORIGIN_SURFACE_HEIGHT;
    }
    // Held in 64 bits: noise of odd content may truncate to the int32 limits, and the
    // sums below must not overflow on them.
    int64_t w = SEA_LEVEL;
    const float f = blend(d2, FLAT_LAND_D2, FULL_TERRAIN_D2, 20480.0f, 0.8f);

    // The sea floor, falling up to 64 blocks below the sea level.
    const float a = column.continent();
    if (a < 0.275f) {
        const int32_t depth = 64 - truncToInt32(a / 0.275f * 64.0f);
        w = SEA_LEVEL - truncToInt32(static_cast<float>(depth) * f);
    }
    w += truncToInt32(column.raw(NoiseChannel::SURFACE_DETAIL_RAW) * 4.0f +
                      column.normalized(NoiseChannel::SURFACE_DETAIL, 0.9f) * 10.0f);

    const float m = column.mountainMask();
    if (m > 0.55f) {
        const float e = blend(d2, MOUNTAIN_START_D2, MOUNTAIN_FULL_D2, 16384.0f, 0.5625f);
        const float peak = column.normalized(NoiseChannel::MOUNTAIN_HEIGHT, 0.9f) * 25.0f + 215.0f -
                           static_cast<float>(w);
        const int64_t k = static_cast<int64_t>(truncToInt32((m - 0.55f) / 0.45f * peak)) +
                          truncToInt32(column.raw(NoiseChannel::MOUNTAIN_DETAIL) * 8.0f);
        w += truncToInt32(static_cast<float>(k) * e);
    }

    if (w > RIVER_MIN_LAND_HEIGHT) {
        const float s = column.normalized(NoiseChannel::RIVER_BANKS, 0.9f);
        // s is NaN where the river-bank noise is: its truncation is INT32_MIN.
        const int64_t q = truncToInt32(static_cast<float>(5 - int64_t{truncToInt32(s * -10.0f)}) * f);
        w = cutRiver(w, column.firstRiver(), 0.8f, 0.99f, 0.19f, q, d2, f);
        const int64_t q2 = 3 - int64_t{truncToInt32(s * -5.0f)};
        w = cutRiver(w, column.secondRiver(), 0.95f, 0.995f, 0.045f, q2, d2, f);
    }

    const auto c = static_cast<int32_t>(std::clamp<int64_t>(w, MIN_SURFACE_HEIGHT, MAX_SURFACE_HEIGHT));
    if (d2 <= FLAT_LAND_D2) {
        const auto b = static_cast<int32_t>((d2 - ORIGIN_PLATEAU_D2) * 100 / 16215);
        return c + (100 - b) * (ORIGIN_SURFACE_HEIGHT - c) / 100;
    }
    return c;
}

int32_t getWorldLayerHeight(int32_t layer, int32_t x, int32_t z) {
    const WorldLayer& worldLayer = chunkManager->worldLayers[static_cast<size_t>(layer)];
    const FastNoise& noise = *chunkManager->worldLayerNoise[static_cast<size_t>(layer)];
    float px = static_cast<float>(x);
    float pz = static_cast<float>(z);
    if (worldLayer.perturbAmplitude != 0.0f) {
        noise.gradientPerturbFractal(px, pz);
    }
    const float v = noise.getNoise(px, pz);
    // std::round rounds half away from zero.
    const int64_t height = static_cast<int64_t>(worldLayer.baseHeight) +
                           truncToInt32(std::round(static_cast<float>(worldLayer.amplitude) * v)) + WORLD_LAYER_BASE;
    return static_cast<int32_t>(std::clamp<int64_t>(height, 0, CHUNKSIZE_Y - 1));
}

void computeLayerHeights(int32_t* out, int32_t chunkX, int32_t chunkZ) {
    for (int32_t layer = 0; layer < chunkManager->worldLayerCount; ++layer) {
        int32_t* heights = out + static_cast<size_t>(layer) * CHUNK_COLUMN_COUNT;
        for (int32_t localZ = 0; localZ < CHUNKSIZE_XZ; ++localZ) {
            const int32_t z = worldBlockCoordinate(chunkZ, localZ);
            for (int32_t localX = 0; localX < CHUNKSIZE_XZ; ++localX) {
                heights[localX + localZ * CHUNKSIZE_XZ] = getWorldLayerHeight(layer, worldBlockCoordinate(chunkX, localX), z);
            }
        }
    }
}

// Both hardness queries need only the one column's layer heights, which are those the
// whole chunk's table would hold.
int32_t getLayerHeightForMiningHardness(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t localZ,
                                        int32_t hardness) {
    const int32_t x = worldBlockCoordinate(chunkX, localX);
    const int32_t z = worldBlockCoordinate(chunkZ, localZ);
    for (int32_t layer = 0; layer < chunkManager->worldLayerCount; ++layer) {
        const TerrainBlockType* blockType = blockTypeOfLayer(layer);
        if (blockType != nullptr && blockType->miningHardness == hardness) {
            return getWorldLayerHeight(layer, x, z);
        }
    }
    logError("getLayerHeightForMiningHardness failed!");
    // Without world layers there is no first layer to answer with.
    return chunkManager->worldLayerCount > 0 ? getWorldLayerHeight(0, x, z) : 0;
}

int32_t getMiningHardnessAtHeight(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t y, int32_t localZ) {
    const int32_t x = worldBlockCoordinate(chunkX, localX);
    const int32_t z = worldBlockCoordinate(chunkZ, localZ);
    int32_t hardness = 0;
    for (int32_t layer = 0; layer < chunkManager->worldLayerCount; ++layer) {
        const TerrainBlockType* blockType = blockTypeOfLayer(layer);
        if (blockType != nullptr && getWorldLayerHeight(layer, x, z) >= y) {
            hardness = blockType->miningHardness;
        }
    }
    return hardness;
}
