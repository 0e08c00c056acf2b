#pragma once
// The heights of the world as pure functions of position: noise normalisation, the
// surface height of a column, the heights of the world layers and the mining hardness at
// a depth. They read only what content registered in the chunk manager (noise channels,
// world layers, block types) and keep no state, so generation workers and the
// simulation thread call them at the same time and get the same bits. The chunk manager
// must exist.
//
// Coordinates: chunk coordinates plus local ones (0 to 31); the world block coordinate
// x = chunkX * 32 + localX wraps in 32 bits, as does every offset added to it.
#include <cstdint>

// Height 127 is the sea level: water fills the columns below it.
constexpr int32_t SEA_LEVEL = 127;
// Every column this close to the origin (x^2 + z^2 <= 169) stands at this height.
constexpr int32_t ORIGIN_SURFACE_HEIGHT = 132;

// The noise channels of the chunk manager as the terrain reads them.
namespace NoiseChannel {
constexpr int32_t CONTINENT = 0;
constexpr int32_t SURFACE_DETAIL = 1;
constexpr int32_t SURFACE_DETAIL_RAW = 2;
constexpr int32_t MOUNTAIN_MASK = 3;
constexpr int32_t MOUNTAIN_DETAIL = 4;
constexpr int32_t MOUNTAIN_HEIGHT = 5;
constexpr int32_t FIRST_RIVER = 6;
constexpr int32_t FIRST_RIVER_WARP = 7;
constexpr int32_t RIVER_BANKS = 8;
constexpr int32_t SECOND_RIVER = 9;
constexpr int32_t SECOND_RIVER_WARP = 10;
constexpr int32_t BIOME_A = 11;
constexpr int32_t BIOME_B = 12;
constexpr int32_t BIOME_WARP = 13;
constexpr int32_t SITE_PLATEAU = 18;
}  // namespace NoiseChannel

// A world coordinate moved by an offset, wrapping in 32 bits like the coordinate itself.
inline int32_t offsetCoordinate(int32_t coordinate, int32_t offset) {
    return static_cast<int32_t>(static_cast<uint32_t>(coordinate) + static_cast<uint32_t>(offset));
}

// A noise value mapped from [-range, range] to [0, 1]. A range of 0 or less is logged
// and answers 0 rather than dividing by zero.
float normalizeNoiseValue(float value, float range);

// One world column and the noise values that several terrain decisions read (the
// height, the terrain variant, the sub-biome patches), each sampled at most once. Lives
// on the caller's stack and is used by one thread.
class ColumnNoise {
public:
    ColumnNoise(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t localZ);

    int32_t x() const { return x_; }
    int32_t z() const { return z_; }
    // x^2 + z^2 in wrapping unsigned 32-bit arithmetic: exact within 65,535 blocks of the
    // origin and defined beyond (a signed sum overflows from 46,341 on).
    uint32_t d2() const { return d2_; }

    // Channel c at the column, raw and normalised.
    float raw(int32_t channel) const;
    float normalized(int32_t channel, float range) const;

    // The continent value (sea below 0.275), the mountain mask (mountains above 0.55)
    // and the two river values (a river above 0.8 and above 0.95).
    float continent();
    float mountainMask();
    float firstRiver();
    float secondRiver();
    bool isSea() { return continent() < 0.275f; }
    bool isMountain() { return mountainMask() > 0.55f; }
    bool isRiver() { return firstRiver() > 0.8f || secondRiver() > 0.95f; }

private:
    enum Cached : uint8_t { CONTINENT = 1, MOUNTAIN = 2, FIRST_RIVER = 4, SECOND_RIVER = 8 };

    int32_t x_;
    int32_t z_;
    uint32_t d2_;
    uint8_t cached_ = 0;
    float continent_ = 0.0f;
    float mountainMask_ = 0.0f;
    float firstRiver_ = 0.0f;
    float secondRiver_ = 0.0f;
};

// The surface height: 1 to 254, or 132 near the origin.
int32_t getSurfaceHeight(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t localZ);
int32_t getSurfaceHeight(ColumnNoise& column);

// Heights of the world layers: out[layer * 1024 + localX + localZ * 32] for every
// registered layer, each in 0 to 255. out holds MAX_WORLD_LAYERS * 1024 entries.
void computeLayerHeights(int32_t* out, int32_t chunkX, int32_t chunkZ);
// The height of one layer at one world column, as computeLayerHeights stores it.
int32_t getWorldLayerHeight(int32_t layer, int32_t x, int32_t z);

// The column's height of the first world layer whose block type has the mining
// hardness; none: logged, and the first layer's height (0 without layers).
int32_t getLayerHeightForMiningHardness(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t localZ,
                                        int32_t hardness);
// The mining hardness of the last world layer that reaches height y at the column; 0
// when none does.
int32_t getMiningHardnessAtHeight(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t y, int32_t localZ);
