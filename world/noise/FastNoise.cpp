/*
 * Computes value, Perlin, simplex, cubic, cellular and white noise at a point, and warps points in
 * place. The setters fill the shared state: setSeed shuffles the permutation table through which
 * the lattice lookups chain their coordinates, and the octave and gain setters refresh the
 * normalising factor. getNoise scales the point by the frequency, then takes one layer or lets
 * fractal2D or fractal3D sum several with their own permutation offsets. Cellular noise searches
 * the cells around the point and may pass the winner to a second noise object. Sampling only reads
 * the settings, so they must be set beforehand.
 */
#include "world/noise/FastNoise.h"

#include <algorithm>
#include <random>
#include <utility>

#include "foundation/Log.h"
#include "world/noise/NoiseMath.h"
#include "world/noise/NoiseSampleLog.h"
#include "world/noise/NoiseTables.h"

using namespace noise_math;
using namespace noise_tables;

namespace {

// Odd multipliers: modulo 2^32 an odd factor maps distinct coordinates to distinct products, so
// nothing is lost before the XOR mixes the axes. A different factor per axis keeps (1, 2) and (2,
// 1) apart.
constexpr uint32_t X_PRIME = 1619u;
constexpr uint32_t Y_PRIME = 31337u;
constexpr uint32_t Z_PRIME = 6971u;
constexpr uint32_t W_PRIME = 1013u;

// Skew and unskew factors of the 3-D simplex grid: F3 times the coordinate sum moves a point onto
// the cube grid, and G3 times the cell sum moves a cell corner back. Cell (1, 1, 1) has sum 3, so
// its corner lies at (0.5, 0.5, 0.5).
constexpr float F3 = 1 / 3.0f;
constexpr float G3 = 1 / 6.0f;
// (sqrt(5) - 1) / 4 and (5 - sqrt(5)) / 20 as the library's floats.
constexpr float F4 = 0.309017003f;
constexpr float G4 = 0.138196602f;

// A cubic curve can overshoot its samples, so the result is scaled down by 1.5 for each axis:
// about 0.444 in 2-D and 0.296 in 3-D.
constexpr float CUBIC_2D_BOUNDING = 1 / (1.5f * 1.5f);
constexpr float CUBIC_3D_BOUNDING = 1 / (1.5f * 1.5f * 1.5f);
// Start value of the nearest-distance searches. It has to exceed any real candidate, since only a
// smaller distance replaces it.
constexpr float CELLULAR_FAR = 999999;

// Table lookups repeat every 256 cells. Going through unsigned also brings negative coordinates
// into 0..255: -1 gives 255 and -256 gives 0.
inline uint32_t lowByte(int32_t value) {
    return wrap(value) & 0xffu;
}

// Adds in unsigned arithmetic, where overflow wraps; a plain signed addition past the largest
// int32_t would be undefined behaviour. The neighbour of 2147483647 becomes -2147483648.
inline int32_t plus(int32_t value, int32_t step) {
    return asSigned(wrap(value) + wrap(step));
}

// The library's value hash: cube of the mixed coordinates times a constant, as a float in
// about [-1, 1). The integer product is rounded to float before the division.
inline float valueHashToFloat(uint32_t n) {
    // The unsigned product wraps modulo 2^32, and reading it as signed gives both signs. n = 2
    // gives 8 * 60493 = 483944, or about 0.000225.
    return static_cast<float>(asSigned(n * n * n * 60493u)) / 2147483648.0f;
}

// The seed starts the hash and each axis is XORed in, so at (0, 0) the hash input is the seed
// itself. The permutation table is not involved, so the values do not repeat every 256 cells.
inline float valCoord2D(int32_t seed, int32_t x, int32_t y) {
    uint32_t n = wrap(seed);
    n ^= X_PRIME * wrap(x);
    n ^= Y_PRIME * wrap(y);
    return valueHashToFloat(n);
}

inline float valCoord3D(int32_t seed, int32_t x, int32_t y, int32_t z) {
    uint32_t n = wrap(seed);
    n ^= X_PRIME * wrap(x);
    n ^= Y_PRIME * wrap(y);
    n ^= Z_PRIME * wrap(z);
    return valueHashToFloat(n);
}

inline float valCoord4D(int32_t seed, int32_t x, int32_t y, int32_t z, int32_t w) {
    uint32_t n = wrap(seed);
    n ^= X_PRIME * wrap(x);
    n ^= Y_PRIME * wrap(y);
    n ^= Z_PRIME * wrap(z);
    n ^= W_PRIME * wrap(w);
    return valueHashToFloat(n);
}

// White noise hashes the bit pattern of each float, folded onto itself.
inline int32_t foldedBits(float value) {
    int32_t bits = floatBits(value);
    // 1.0f is 0x3F800000, whose low half is zero; the fold gives 0x3F803F80. Low bits of a product
    // depend only on low bits of its factors, so without the fold many simple values would reach
    // the hash with nothing there to mix.
    return bits ^ (bits >> 16);
}

}  // namespace

// ---- settings ----

std::optional<FastNoise::NoiseType> FastNoise::noiseTypeFromInt(int32_t value) {
    // The check comes before the cast and relies on the enumerators running from 0 without gaps up
    // to CubicFractal. A type added after that one is refused until the bound moves; the four
    // conversions below follow the same rule with their own bounds.
    if (value < 0 || value > static_cast<int32_t>(NoiseType::CubicFractal)) {
        return std::nullopt;
    }
    return static_cast<NoiseType>(value);
}

std::optional<FastNoise::Interp> FastNoise::interpFromInt(int32_t value) {
    if (value < 0 || value > static_cast<int32_t>(Interp::Quintic)) {
        return std::nullopt;
    }
    return static_cast<Interp>(value);
}

std::optional<FastNoise::FractalType> FastNoise::fractalTypeFromInt(int32_t value) {
    if (value < 0 || value > static_cast<int32_t>(FractalType::RigidMulti)) {
        return std::nullopt;
    }
    return static_cast<FractalType>(value);
}

std::optional<FastNoise::CellularDistanceFunction> FastNoise::cellularDistanceFunctionFromInt(int32_t value) {
    if (value < 0 || value > static_cast<int32_t>(CellularDistanceFunction::Natural)) {
        return std::nullopt;
    }
    return static_cast<CellularDistanceFunction>(value);
}

std::optional<FastNoise::CellularReturnType> FastNoise::cellularReturnTypeFromInt(int32_t value) {
    if (value < 0 || value > static_cast<int32_t>(CellularReturnType::Distance2Div)) {
        return std::nullopt;
    }
    return static_cast<CellularReturnType>(value);
}

FastNoise::FastNoise(int32_t seed) {
    setSeed(seed);
}

void FastNoise::setSeed(int32_t seed) {
    seed_ = seed;
    // The standard 64-bit Mersenne Twister is fully specified, so every standard library
    // gives the same table; a negative seed sign-extends into the engine's 64-bit seed.
    std::mt19937_64 engine(static_cast<uint64_t>(static_cast<int64_t>(seed)));
    // Starting again from the identity order makes the table depend on the seed alone, not on the
    // order an earlier seed left.
    for (uint32_t i = 0; i < 256; i++) {
        perm_[i] = static_cast<uint8_t>(i);
    }
    for (uint32_t j = 0; j < 256; j++) {
        // A Fisher-Yates shuffle running forward: k lies in j..255, so entry j is final after its
        // swap and can be copied at once. At j = 255 the modulus is 1, which swaps the entry with
        // itself.
        uint32_t k = j + static_cast<uint32_t>(engine() % (256 - j));
        std::swap(perm_[j], perm_[k]);
        // The second half repeats the first, so a low byte plus a table value, at most 255 + 255 =
        // 510, indexes the table without another mask.
        perm_[j + 256] = perm_[j];
        // Reduced copy for the lookups that pick one of 12 gradients. As 256 is 21 * 12 + 4,
        // remainders 0 to 3 occur 22 times and 4 to 11 occur 21 times.
        perm12_[j] = static_cast<uint8_t>(perm_[j] % 12);
        perm12_[j + 256] = perm12_[j];
    }
}

void FastNoise::setFractalOctaves(int32_t octaves) {
    octaves_ = octaves;
    // The factor is cached, so a change of octaves or gain has to recompute it; otherwise sums
    // would be scaled for the old weights.
    calculateFractalBounding();
}

void FastNoise::setFractalGain(float gain) {
    gain_ = gain;
    calculateFractalBounding();
}

void FastNoise::setCellularNoiseLookup(const FastNoise* lookup) {
    // A chain of lookups that came back to this object would recurse without end.
    for (const FastNoise* link = lookup; link != nullptr; link = link->cellularNoiseLookup_) {
        if (link == this) {
            logError("FastNoise::setCellularNoiseLookup: lookup chain leads back to the object itself");
            // A refused call leaves the previous lookup in place.
            return;
        }
    }
    // Stored as a plain pointer, so the lookup object has to stay alive while this one samples
    // through it. Null skips the walk and removes the lookup.
    cellularNoiseLookup_ = lookup;
}

void FastNoise::setCellularDistance2Indices(int32_t index0, int32_t index1) {
    // The smaller index goes first whichever way the two are passed, and both are held inside the
    // distance array: (3, 1) stores 1 and 3, and a negative index becomes 0. distance2Result
    // relies on this order.
    cellularDistanceIndex0_ = std::clamp(std::min(index0, index1), 0, CELLULAR_INDEX_MAX);
    cellularDistanceIndex1_ = std::clamp(std::max(index0, index1), 0, CELLULAR_INDEX_MAX);
}

// Adds up the octave weights 1, gain, gain squared and so on, just as the fractal loops apply
// them, and stores the reciprocal. Gain 0.5 with 3 octaves sums to 1.75, so the factor is about
// 0.571; one octave gives 1.
void FastNoise::calculateFractalBounding() {
    float amp = gain_;
    float ampFractal = 1;
    for (int32_t i = 1; i < octaves_; i++) {
        ampFractal += amp;
        amp *= gain_;
    }
    fractalBounding_ = 1 / ampFractal;
}

// ---- lattice lookups ----

uint8_t FastNoise::index2D12(uint8_t offset, int32_t x, int32_t y) const {
    // y, shifted by the offset, picks an entry that in turn shifts the lookup of x, so the axes
    // are not interchangeable. Another offset gives another pattern from the same table, which is
    // how octaves are told apart.
    return perm12_[lowByte(x) + perm_[lowByte(y) + offset]];
}

uint8_t FastNoise::index3D12(uint8_t offset, int32_t x, int32_t y, int32_t z) const {
    return perm12_[lowByte(x) + perm_[lowByte(y) + perm_[lowByte(z) + offset]]];
}

uint8_t FastNoise::index4D32(uint8_t offset, int32_t x, int32_t y, int32_t z, int32_t w) const {
    // Keeps five bits for 32 gradients. 32 divides 256 evenly, so each gradient belongs to 8 table
    // values and needs no reduced copy like perm12_.
    return perm_[lowByte(x) + perm_[lowByte(y) + perm_[lowByte(z) + perm_[lowByte(w) + offset]]]] & 31;
}

uint8_t FastNoise::index2D256(uint8_t offset, int32_t x, int32_t y) const {
    return perm_[lowByte(x) + perm_[lowByte(y) + offset]];
}

uint8_t FastNoise::index3D256(uint8_t offset, int32_t x, int32_t y, int32_t z) const {
    return perm_[lowByte(x) + perm_[lowByte(y) + perm_[lowByte(z) + offset]]];
}

// Dot product of the corner's gradient with (xd, yd), the vector from that corner to the sample.
// It is zero at the corner itself.
float FastNoise::gradCoord2D(uint8_t offset, int32_t x, int32_t y, float xd, float yd) const {
    uint8_t lutPos = index2D12(offset, x, y);
    return xd * LEGACY_GRAD_X[lutPos] + yd * LEGACY_GRAD_Y[lutPos];
}

float FastNoise::gradCoord3D(uint8_t offset, int32_t x, int32_t y, int32_t z, float xd, float yd, float zd) const {
    uint8_t lutPos = index3D12(offset, x, y, z);
    return xd * LEGACY_GRAD_X[lutPos] + yd * LEGACY_GRAD_Y[lutPos] + zd * LEGACY_GRAD_Z[lutPos];
}

float FastNoise::gradCoord4D(uint8_t offset, int32_t x, int32_t y, int32_t z, int32_t w, float xd, float yd,
                             float zd, float wd) const {
    // Each gradient takes four floats: index 31 becomes 124, and the last read is at 127.
    uint32_t lutPos = static_cast<uint32_t>(index4D32(offset, x, y, z, w)) << 2;
    return xd * LEGACY_GRAD_4D[lutPos] + yd * LEGACY_GRAD_4D[lutPos + 1] + zd * LEGACY_GRAD_4D[lutPos + 2] +
           wd * LEGACY_GRAD_4D[lutPos + 3];
}

float FastNoise::interpolate(float t) const {
    switch (interp_) {
    case Interp::Hermite:
        return interpHermite(t);
    case Interp::Quintic:
        return interpQuintic(t);
    // The remaining mode uses the raw fraction, which blends linearly and can leave visible
    // creases at cell borders.
    default:
        return t;
    }
}

// ---- sampling ----

float FastNoise::getNoise(float x, float y) const {
    // Constructed before the scaling, so it is given the caller's coordinates and not the lattice
    // ones.
    const NoiseSampleScope sampled(NoiseSample::Call::LEGACY_2D, this, x, y, 0.0f);
    x *= frequency_;
    y *= frequency_;

    // The single-layer methods are overloaded, so a bare name could not be deduced as a template
    // argument; each lambda fixes the 2-D form for fractal2D.
    auto value = [this](uint8_t offset, float px, float py) { return singleValue(offset, px, py); };
    auto perlin = [this](uint8_t offset, float px, float py) { return singlePerlin(offset, px, py); };
    auto simplex = [this](uint8_t offset, float px, float py) { return singleSimplex(offset, px, py); };
    auto cubic = [this](uint8_t offset, float px, float py) { return singleCubic(offset, px, py); };

    switch (noiseType_) {
    case NoiseType::Value:
        return singleValue(0, x, y);
    case NoiseType::ValueFractal:
        return fractal2D(value, x, y);
    case NoiseType::Perlin:
        return singlePerlin(0, x, y);
    case NoiseType::PerlinFractal:
        return fractal2D(perlin, x, y);
    case NoiseType::Simplex:
        return singleSimplex(0, x, y);
    case NoiseType::SimplexFractal:
        return fractal2D(simplex, x, y);
    case NoiseType::Cellular:
        switch (cellularReturnType_) {
        // These three need just the nearest cell. The Distance2 kinds combine ranked distances and
        // go to the search that keeps several.
        case CellularReturnType::CellValue:
        case CellularReturnType::NoiseLookup:
        case CellularReturnType::Distance:
            return singleCellular(x, y);
        default:
            return singleCellular2Edge(x, y);
        }
    case NoiseType::WhiteNoise:
        return whiteNoise(x, y);
    case NoiseType::Cubic:
        return singleCubic(0, x, y);
    case NoiseType::CubicFractal:
        return fractal2D(cubic, x, y);
    }
    return 0;
}

// Same dispatch as the 2-D overload, with lambdas that fix the 3-D forms. Passing z = 0 does not
// in general reproduce the 2-D value, because z takes part in the permutation chain.
float FastNoise::getNoise(float x, float y, float z) const {
    const NoiseSampleScope sampled(NoiseSample::Call::LEGACY_3D, this, x, y, z);
    x *= frequency_;
    y *= frequency_;
    z *= frequency_;

    auto value = [this](uint8_t offset, float px, float py, float pz) { return singleValue(offset, px, py, pz); };
    auto perlin = [this](uint8_t offset, float px, float py, float pz) { return singlePerlin(offset, px, py, pz); };
    auto simplex = [this](uint8_t offset, float px, float py, float pz) {
        return singleSimplex(offset, px, py, pz);
    };
    auto cubic = [this](uint8_t offset, float px, float py, float pz) { return singleCubic(offset, px, py, pz); };

    switch (noiseType_) {
    case NoiseType::Value:
        return singleValue(0, x, y, z);
    case NoiseType::ValueFractal:
        return fractal3D(value, x, y, z);
    case NoiseType::Perlin:
        return singlePerlin(0, x, y, z);
    case NoiseType::PerlinFractal:
        return fractal3D(perlin, x, y, z);
    case NoiseType::Simplex:
        return singleSimplex(0, x, y, z);
    case NoiseType::SimplexFractal:
        return fractal3D(simplex, x, y, z);
    case NoiseType::Cellular:
        switch (cellularReturnType_) {
        case CellularReturnType::CellValue:
        case CellularReturnType::NoiseLookup:
        case CellularReturnType::Distance:
            return singleCellular(x, y, z);
        default:
            return singleCellular2Edge(x, y, z);
        }
    case NoiseType::WhiteNoise:
        return whiteNoise(x, y, z);
    case NoiseType::Cubic:
        return singleCubic(0, x, y, z);
    case NoiseType::CubicFractal:
        return fractal3D(cubic, x, y, z);
    }
    return 0;
}

// Octave i samples with permutation offset P[i] at the position times lacunarity^i.
template <typename Single>
float FastNoise::fractal2D(Single single, float x, float y) const {
    // Each kind takes octave 0 at weight 1, and the loop then advances position and weight before
    // it samples. With lacunarity 2 and gain 0.5, octave 2 samples at 4 times the position with
    // weight 0.25.
    switch (fractalType_) {
    case FractalType::FBM: {
        float sum = single(perm_[0], x, y);
        float amp = 1;
        for (int32_t i = 1; i < octaves_; i++) {
            x *= lacunarity_;
            y *= lacunarity_;
            amp *= gain_;
            // The mask keeps the offset lookup inside the table however many octaves are set;
            // octave 256 takes the offset of octave 0 again.
            sum += single(perm_[i & 255], x, y) * amp;
        }
        return sum * fractalBounding_;
    }
    case FractalType::Billow: {
        // Folds the layer at zero and stretches 0..1 back to -1..1: 0.5 and -0.5 both become 0,
        // and 0 becomes -1. Creases therefore appear where the layer crosses zero.
        float sum = std::fabs(single(perm_[0], x, y)) * 2 - 1;
        float amp = 1;
        for (int32_t i = 1; i < octaves_; i++) {
            x *= lacunarity_;
            y *= lacunarity_;
            amp *= gain_;
            sum += (std::fabs(single(perm_[i & 255], x, y)) * 2 - 1) * amp;
        }
        return sum * fractalBounding_;
    }
    case FractalType::RigidMulti: {
        // Ridges peak at 1 where the layer crosses zero. Later octaves are subtracted, and
        // fractalBounding_ is not applied. Layers 0.2 and -0.5 with gain 0.5 give 0.8 - 0.5 * 0.5
        // = 0.55.
        float sum = 1 - std::fabs(single(perm_[0], x, y));
        float amp = 1;
        for (int32_t i = 1; i < octaves_; i++) {
            x *= lacunarity_;
            y *= lacunarity_;
            amp *= gain_;
            sum -= (1 - std::fabs(single(perm_[i & 255], x, y))) * amp;
        }
        return sum;
    }
    }
    return 0;
}

template <typename Single>
float FastNoise::fractal3D(Single single, float x, float y, float z) const {
    // Weights and offsets match fractal2D. A change to the weights in one overload belongs in the
    // other and in calculateFractalBounding too, or the sums lose their common scale.
    switch (fractalType_) {
    case FractalType::FBM: {
        float sum = single(perm_[0], x, y, z);
        float amp = 1;
        for (int32_t i = 1; i < octaves_; i++) {
            x *= lacunarity_;
            y *= lacunarity_;
            z *= lacunarity_;
            amp *= gain_;
            sum += single(perm_[i & 255], x, y, z) * amp;
        }
        return sum * fractalBounding_;
    }
    case FractalType::Billow: {
        float sum = std::fabs(single(perm_[0], x, y, z)) * 2 - 1;
        float amp = 1;
        for (int32_t i = 1; i < octaves_; i++) {
            x *= lacunarity_;
            y *= lacunarity_;
            z *= lacunarity_;
            amp *= gain_;
            sum += (std::fabs(single(perm_[i & 255], x, y, z)) * 2 - 1) * amp;
        }
        return sum * fractalBounding_;
    }
    case FractalType::RigidMulti: {
        float sum = 1 - std::fabs(single(perm_[0], x, y, z));
        float amp = 1;
        for (int32_t i = 1; i < octaves_; i++) {
            x *= lacunarity_;
            y *= lacunarity_;
            z *= lacunarity_;
            amp *= gain_;
            sum -= (1 - std::fabs(single(perm_[i & 255], x, y, z))) * amp;
        }
        return sum;
    }
    }
    return 0;
}

// Each of the four surrounding lattice corners has a fixed table value; these are blended along x
// on both rows, then along y. At x = 2.25 the columns are 2 and 3 and the raw fraction is 0.25.
float FastNoise::singleValue(uint8_t offset, float x, float y) const {
    int32_t x0 = fastFloor(x);
    int32_t y0 = fastFloor(y);
    int32_t x1 = plus(x0, 1);
    int32_t y1 = plus(y0, 1);

    // The fraction is measured upward from the floor for negative input as well: x = -0.25 has x0
    // = -1 and leaves 0.75.
    float xs = interpolate(x - static_cast<float>(x0));
    float ys = interpolate(y - static_cast<float>(y0));

    float xf0 = lerp(LEGACY_VAL_LUT[index2D256(offset, x0, y0)], LEGACY_VAL_LUT[index2D256(offset, x1, y0)], xs);
    float xf1 = lerp(LEGACY_VAL_LUT[index2D256(offset, x0, y1)], LEGACY_VAL_LUT[index2D256(offset, x1, y1)], xs);
    return lerp(xf0, xf1, ys);
}

float FastNoise::singleValue(uint8_t offset, float x, float y, float z) const {
    int32_t x0 = fastFloor(x);
    int32_t y0 = fastFloor(y);
    int32_t z0 = fastFloor(z);
    int32_t x1 = plus(x0, 1);
    int32_t y1 = plus(y0, 1);
    int32_t z1 = plus(z0, 1);

    float xs = interpolate(x - static_cast<float>(x0));
    float ys = interpolate(y - static_cast<float>(y0));
    float zs = interpolate(z - static_cast<float>(z0));

    auto val = [&](int32_t px, int32_t py, int32_t pz) { return LEGACY_VAL_LUT[index3D256(offset, px, py, pz)]; };
    // The digits name the corner: xf10 is the x blend at y1 and z0. Eight corner values shrink to
    // four, then two, then one.
    float xf00 = lerp(val(x0, y0, z0), val(x1, y0, z0), xs);
    float xf10 = lerp(val(x0, y1, z0), val(x1, y1, z0), xs);
    float xf01 = lerp(val(x0, y0, z1), val(x1, y0, z1), xs);
    float xf11 = lerp(val(x0, y1, z1), val(x1, y1, z1), xs);

    float yf0 = lerp(xf00, xf10, ys);
    float yf1 = lerp(xf01, xf11, ys);
    return lerp(yf0, yf1, zs);
}

float FastNoise::singlePerlin(uint8_t offset, float x, float y) const {
    int32_t x0 = fastFloor(x);
    int32_t y0 = fastFloor(y);
    int32_t x1 = plus(x0, 1);
    int32_t y1 = plus(y0, 1);

    // The raw fractions are the offsets; their interpolated forms blend the corners.
    float xd0 = x - static_cast<float>(x0);
    float yd0 = y - static_cast<float>(y0);
    // Distance from the far corner, which is negative inside the cell: a fraction of 0.25 is -0.75
    // from x1.
    float xd1 = xd0 - 1;
    float yd1 = yd0 - 1;
    float xs = interpolate(xd0);
    float ys = interpolate(yd0);

    // Each gradient has to get the offset from its own corner, such as (xd1, yd0) for (x1, y0).
    // Neighbouring cells agree on a shared edge only because both measure from the same corners.
    float xf0 = lerp(gradCoord2D(offset, x0, y0, xd0, yd0), gradCoord2D(offset, x1, y0, xd1, yd0), xs);
    float xf1 = lerp(gradCoord2D(offset, x0, y1, xd0, yd1), gradCoord2D(offset, x1, y1, xd1, yd1), xs);
    return lerp(xf0, xf1, ys);
}

float FastNoise::singlePerlin(uint8_t offset, float x, float y, float z) const {
    int32_t x0 = fastFloor(x);
    int32_t y0 = fastFloor(y);
    int32_t z0 = fastFloor(z);
    int32_t x1 = plus(x0, 1);
    int32_t y1 = plus(y0, 1);
    int32_t z1 = plus(z0, 1);

    float xd0 = x - static_cast<float>(x0);
    float yd0 = y - static_cast<float>(y0);
    float zd0 = z - static_cast<float>(z0);
    float xd1 = xd0 - 1;
    float yd1 = yd0 - 1;
    float zd1 = zd0 - 1;
    float xs = interpolate(xd0);
    float ys = interpolate(yd0);
    float zs = interpolate(zd0);

    // The eight corners pair coordinates and offsets by the same digit: x1 goes with xd1, z0 with
    // zd0. The blends then collapse x, y and z in turn.
    float xf00 = lerp(gradCoord3D(offset, x0, y0, z0, xd0, yd0, zd0), gradCoord3D(offset, x1, y0, z0, xd1, yd0, zd0),
                      xs);
    float xf10 = lerp(gradCoord3D(offset, x0, y1, z0, xd0, yd1, zd0), gradCoord3D(offset, x1, y1, z0, xd1, yd1, zd0),
                      xs);
    float xf01 = lerp(gradCoord3D(offset, x0, y0, z1, xd0, yd0, zd1), gradCoord3D(offset, x1, y0, z1, xd1, yd0, zd1),
                      xs);
    float xf11 = lerp(gradCoord3D(offset, x0, y1, z1, xd0, yd1, zd1), gradCoord3D(offset, x1, y1, z1, xd1, yd1, zd1),
                      xs);

    float yf0 = lerp(xf00, xf10, ys);
    float yf1 = lerp(xf01, xf11, ys);
    return lerp(yf0, yf1, zs);
}

float FastNoise::singleSimplex(uint8_t offset, float x, float y) const {
    // Skewing by F2 turns the triangle grid into squares, so a floor on each axis finds the cell.
    float t = (x + y) * F2;
    int32_t i = fastFloor(x + t);
    int32_t j = fastFloor(y + t);

    // Takes the skew back out of the cell corner, so that x0 and y0 are true distances in input
    // space. The falloff below would be lopsided if measured on the skewed grid.
    t = static_cast<float>(plus(i, j)) * G2;
    float X0 = static_cast<float>(i) - t;
    float Y0 = static_cast<float>(j) - t;

    float x0 = x - X0;
    float y0 = y - Y0;

    int32_t i1 = 0;
    int32_t j1 = 0;
    // The square cell holds two triangles, and the larger offset tells which one the sample is in:
    // the middle corner is (1, 0) or (0, 1). A tie takes (0, 1).
    if (x0 > y0) {
        i1 = 1;
    } else {
        j1 = 1;
    }

    // Each lattice step subtracts 1 on its axis and, once unskewed, gives G2 back on both. The
    // middle corner is one step away and adds G2; the corner (1, 1) is two steps away and adds 2 *
    // G2.
    float x1 = x0 - static_cast<float>(i1) + G2;
    float y1 = y0 - static_cast<float>(j1) + G2;
    float x2 = x0 - 1 + 2 * G2;
    float y2 = y0 - 1 + 2 * G2;

    float n0 = 0;
    float n1 = 0;
    float n2 = 0;

    // A corner's influence ends at squared distance 0.5. Squaring twice gives the fourth power:
    // squared distance 0.1 leaves 0.4, then 0.16, then a weight of 0.0256. Past the radius t is
    // negative and the even power would turn it positive, so the corner has to be skipped.
    t = 0.5f - x0 * x0 - y0 * y0;
    // Written as not below zero, so a NaN enters the branch and shows in the sum; a test for at
    // least zero would turn it into 0.
    if (!(t < 0)) {
        t *= t;
        n0 = t * t * gradCoord2D(offset, i, j, x0, y0);
    }

    t = 0.5f - x1 * x1 - y1 * y1;
    if (!(t < 0)) {
        t *= t;
        n1 = t * t * gradCoord2D(offset, plus(i, i1), plus(j, j1), x1, y1);
    }

    t = 0.5f - x2 * x2 - y2 * y2;
    if (!(t < 0)) {
        t *= t;
        n2 = t * t * gradCoord2D(offset, plus(i, 1), plus(j, 1), x2, y2);
    }

    // The corner weights are small, and 70 brings their sum to roughly -1..1. The 3-D and 4-D
    // overloads use 32 and 27 for this because their corners and radius differ.
    return 70 * (n0 + n1 + n2);
}

float FastNoise::singleSimplex(uint8_t offset, float x, float y, float z) const {
    float t = (x + y + z) * F3;
    int32_t i = fastFloor(x + t);
    int32_t j = fastFloor(y + t);
    int32_t k = fastFloor(z + t);

    // The lattice sum is formed with wrapping additions before it becomes a float. One t serves
    // the three axes, since unskewing shifts them equally.
    t = static_cast<float>(plus(plus(i, j), k)) * G3;
    float x0 = x - (static_cast<float>(i) - t);
    float y0 = y - (static_cast<float>(j) - t);
    float z0 = z - (static_cast<float>(k) - t);

    // The two middle corners of the simplex, by the order of the offsets.
    int32_t i1, j1, k1, i2, j2, k2;
    // Walks from the cell corner to the opposite one, stepping along the axis with the largest
    // offset first. Offsets (0.5, 0.3, 0.1) give the middle corners (1, 0, 0) and (1, 1, 0);
    // offsets (0.1, 0.3, 0.5) give (0, 0, 1) and (0, 1, 1).
    if (x0 >= y0) {
        if (y0 >= z0) {
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        } else if (x0 >= z0) {
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 0, k2 = 1;
        } else {
            i1 = 0, j1 = 0, k1 = 1, i2 = 1, j2 = 0, k2 = 1;
        }
    } else {
        if (y0 < z0) {
            i1 = 0, j1 = 0, k1 = 1, i2 = 0, j2 = 1, k2 = 1;
        } else if (x0 < z0) {
            i1 = 0, j1 = 1, k1 = 0, i2 = 0, j2 = 1, k2 = 1;
        } else {
            i1 = 0, j1 = 1, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        }
    }

    float x1 = x0 - static_cast<float>(i1) + G3;
    float y1 = y0 - static_cast<float>(j1) + G3;
    float z1 = z0 - static_cast<float>(k1) + G3;
    float x2 = x0 - static_cast<float>(i2) + 2 * G3;
    float y2 = y0 - static_cast<float>(j2) + 2 * G3;
    float z2 = z0 - static_cast<float>(k2) + 2 * G3;
    // The last corner has stepped on all three axes, so it needs no choice. 3 * G3 is 0.5, which
    // makes x3 equal to x0 - 0.5.
    float x3 = x0 - 1 + 3 * G3;
    float y3 = y0 - 1 + 3 * G3;
    float z3 = z0 - 1 + 3 * G3;

    float n0 = 0;
    float n1 = 0;
    float n2 = 0;
    float n3 = 0;

    t = 0.6f - x0 * x0 - y0 * y0 - z0 * z0;
    if (!(t < 0)) {
        t *= t;
        n0 = t * t * gradCoord3D(offset, i, j, k, x0, y0, z0);
    }

    t = 0.6f - x1 * x1 - y1 * y1 - z1 * z1;
    if (!(t < 0)) {
        t *= t;
        // The gradient's lattice corner must be the one its offsets were measured from, so the
        // same i1, j1 and k1 appear here and in x1, y1 and z1.
        n1 = t * t * gradCoord3D(offset, plus(i, i1), plus(j, j1), plus(k, k1), x1, y1, z1);
    }

    t = 0.6f - x2 * x2 - y2 * y2 - z2 * z2;
    if (!(t < 0)) {
        t *= t;
        n2 = t * t * gradCoord3D(offset, plus(i, i2), plus(j, j2), plus(k, k2), x2, y2, z2);
    }

    t = 0.6f - x3 * x3 - y3 * y3 - z3 * z3;
    if (!(t < 0)) {
        t *= t;
        n3 = t * t * gradCoord3D(offset, plus(i, 1), plus(j, 1), plus(k, 1), x3, y3, z3);
    }

    return 32 * (n0 + n1 + n2 + n3);
}

// Reached through getSimplex, as the getNoise overloads take two or three coordinates. The steps
// are those of the 3-D form, with gradients from the 32-entry lookup.
float FastNoise::singleSimplex(uint8_t offset, float x, float y, float z, float w) const {
    float t = (x + y + z + w) * F4;
    int32_t i = fastFloor(x + t);
    int32_t j = fastFloor(y + t);
    int32_t k = fastFloor(z + t);
    int32_t l = fastFloor(w + t);
    t = static_cast<float>(plus(plus(plus(i, j), k), l)) * G4;
    float X0 = static_cast<float>(i) - t;
    float Y0 = static_cast<float>(j) - t;
    float Z0 = static_cast<float>(k) - t;
    float W0 = static_cast<float>(l) - t;
    float x0 = x - X0;
    float y0 = y - Y0;
    float z0 = z - Z0;
    float w0 = w - W0;

    // Rank of each offset among the four picks the corners of the 4-D simplex.
    int32_t rankx = 0;
    int32_t ranky = 0;
    int32_t rankz = 0;
    int32_t rankw = 0;
    (x0 > y0 ? rankx : ranky)++;
    (x0 > z0 ? rankx : rankz)++;
    (x0 > w0 ? rankx : rankw)++;
    (y0 > z0 ? ranky : rankz)++;
    (y0 > w0 ? ranky : rankw)++;
    (z0 > w0 ? rankz : rankw)++;

    // Each of the six comparisons raised one rank, ties going to the later axis, so the ranks are
    // 0 to 3 without repeats. Offsets (0.4, 0.1, 0.3, 0.2) rank 3, 0, 2, 1, and the corners step
    // along x, then z, then w: (1, 0, 0, 0), (1, 0, 1, 0), (1, 0, 1, 1).
    int32_t i1 = rankx >= 3 ? 1 : 0;
    int32_t j1 = ranky >= 3 ? 1 : 0;
    int32_t k1 = rankz >= 3 ? 1 : 0;
    int32_t l1 = rankw >= 3 ? 1 : 0;
    int32_t i2 = rankx >= 2 ? 1 : 0;
    int32_t j2 = ranky >= 2 ? 1 : 0;
    int32_t k2 = rankz >= 2 ? 1 : 0;
    int32_t l2 = rankw >= 2 ? 1 : 0;
    int32_t i3 = rankx >= 1 ? 1 : 0;
    int32_t j3 = ranky >= 1 ? 1 : 0;
    int32_t k3 = rankz >= 1 ? 1 : 0;
    int32_t l3 = rankw >= 1 ? 1 : 0;

    float x1 = x0 - static_cast<float>(i1) + G4;
    float y1 = y0 - static_cast<float>(j1) + G4;
    float z1 = z0 - static_cast<float>(k1) + G4;
    float w1 = w0 - static_cast<float>(l1) + G4;
    float x2 = x0 - static_cast<float>(i2) + 2 * G4;
    float y2 = y0 - static_cast<float>(j2) + 2 * G4;
    float z2 = z0 - static_cast<float>(k2) + 2 * G4;
    float w2 = w0 - static_cast<float>(l2) + 2 * G4;
    float x3 = x0 - static_cast<float>(i3) + 3 * G4;
    float y3 = y0 - static_cast<float>(j3) + 3 * G4;
    float z3 = z0 - static_cast<float>(k3) + 3 * G4;
    float w3 = w0 - static_cast<float>(l3) + 3 * G4;
    // 4 * G4 is about 0.5528, so the far corner's offset is x0 - 0.4472 on this axis, and likewise
    // on the others.
    float x4 = x0 - 1 + 4 * G4;
    float y4 = y0 - 1 + 4 * G4;
    float z4 = z0 - 1 + 4 * G4;
    float w4 = w0 - 1 + 4 * G4;

    // Five corners are summed, where a 4-D cube cell would need 16. A corner out of reach keeps
    // its 0.
    float n0 = 0;
    float n1 = 0;
    float n2 = 0;
    float n3 = 0;
    float n4 = 0;

    t = 0.6f - x0 * x0 - y0 * y0 - z0 * z0 - w0 * w0;
    if (!(t < 0)) {
        t *= t;
        n0 = t * t * gradCoord4D(offset, i, j, k, l, x0, y0, z0, w0);
    }
    t = 0.6f - x1 * x1 - y1 * y1 - z1 * z1 - w1 * w1;
    if (!(t < 0)) {
        t *= t;
        n1 = t * t * gradCoord4D(offset, plus(i, i1), plus(j, j1), plus(k, k1), plus(l, l1), x1, y1, z1, w1);
    }
    t = 0.6f - x2 * x2 - y2 * y2 - z2 * z2 - w2 * w2;
    if (!(t < 0)) {
        t *= t;
        n2 = t * t * gradCoord4D(offset, plus(i, i2), plus(j, j2), plus(k, k2), plus(l, l2), x2, y2, z2, w2);
    }
    t = 0.6f - x3 * x3 - y3 * y3 - z3 * z3 - w3 * w3;
    if (!(t < 0)) {
        t *= t;
        n3 = t * t * gradCoord4D(offset, plus(i, i3), plus(j, j3), plus(k, k3), plus(l, l3), x3, y3, z3, w3);
    }
    t = 0.6f - x4 * x4 - y4 * y4 - z4 * z4 - w4 * w4;
    if (!(t < 0)) {
        t *= t;
        n4 = t * t * gradCoord4D(offset, plus(i, 1), plus(j, 1), plus(k, 1), plus(l, 1), x4, y4, z4, w4);
    }

    return 27 * (n0 + n1 + n2 + n3 + n4);
}

float FastNoise::singleCubic(uint8_t offset, float x, float y) const {
    int32_t x1 = fastFloor(x);
    int32_t y1 = fastFloor(y);
    // One column before the cell and two after its start: x = 5.3 takes 4, 5, 6 and 7, and the
    // curve runs between 5 and 6 at fraction 0.3.
    const int32_t xs4[4] = {plus(x1, -1), x1, plus(x1, 1), plus(x1, 2)};
    const int32_t ys4[4] = {plus(y1, -1), y1, plus(y1, 1), plus(y1, 2)};

    // The fraction goes in raw, since cubicLerp shapes the curve itself; interp_ has no effect on
    // this type.
    float xs = x - static_cast<float>(x1);
    float ys = y - static_cast<float>(y1);

    // Blends along x for one y. Four such rows are then blended along y, for 16 lattice values in
    // all.
    auto row = [&](int32_t py) {
        return cubicLerp(LEGACY_VAL_LUT[index2D256(offset, xs4[0], py)], LEGACY_VAL_LUT[index2D256(offset, xs4[1], py)],
                         LEGACY_VAL_LUT[index2D256(offset, xs4[2], py)], LEGACY_VAL_LUT[index2D256(offset, xs4[3], py)],
                         xs);
    };
    return cubicLerp(row(ys4[0]), row(ys4[1]), row(ys4[2]), row(ys4[3]), ys) * CUBIC_2D_BOUNDING;
}

float FastNoise::singleCubic(uint8_t offset, float x, float y, float z) const {
    int32_t x1 = fastFloor(x);
    int32_t y1 = fastFloor(y);
    int32_t z1 = fastFloor(z);
    const int32_t xs4[4] = {plus(x1, -1), x1, plus(x1, 1), plus(x1, 2)};
    const int32_t ys4[4] = {plus(y1, -1), y1, plus(y1, 1), plus(y1, 2)};
    const int32_t zs4[4] = {plus(z1, -1), z1, plus(z1, 1), plus(z1, 2)};

    float xs = x - static_cast<float>(x1);
    float ys = y - static_cast<float>(y1);
    float zs = z - static_cast<float>(z1);

    auto val = [&](int32_t px, int32_t py, int32_t pz) { return LEGACY_VAL_LUT[index3D256(offset, px, py, pz)]; };
    auto row = [&](int32_t py, int32_t pz) {
        return cubicLerp(val(xs4[0], py, pz), val(xs4[1], py, pz), val(xs4[2], py, pz), val(xs4[3], py, pz), xs);
    };
    // Four rows of four values make a plane, and four planes make the result: 64 lattice values
    // against 8 in singleValue.
    auto plane = [&](int32_t pz) {
        return cubicLerp(row(ys4[0], pz), row(ys4[1], pz), row(ys4[2], pz), row(ys4[3], pz), ys);
    };
    return cubicLerp(plane(zs4[0]), plane(zs4[1]), plane(zs4[2]), plane(zs4[3]), zs) * CUBIC_3D_BOUNDING;
}

// ---- cellular ----

namespace {

// The default form stays squared, without a root, so a returned Distance is squared as well. The
// vector (0.3, 0.4) gives 0.7 for Manhattan, 0.25 for the default and 0.95 for Natural, which is
// their sum.
inline float legacyCellDistance(FastNoise::CellularDistanceFunction function, float vecX, float vecY) {
    switch (function) {
    case FastNoise::CellularDistanceFunction::Manhattan:
        return std::fabs(vecX) + std::fabs(vecY);
    case FastNoise::CellularDistanceFunction::Natural:
        return (std::fabs(vecX) + std::fabs(vecY)) + (vecX * vecX + vecY * vecY);
    default:
        return vecX * vecX + vecY * vecY;
    }
}

inline float legacyCellDistance(FastNoise::CellularDistanceFunction function, float vecX, float vecY, float vecZ) {
    switch (function) {
    case FastNoise::CellularDistanceFunction::Manhattan:
        return std::fabs(vecX) + std::fabs(vecY) + std::fabs(vecZ);
    case FastNoise::CellularDistanceFunction::Natural:
        return (std::fabs(vecX) + std::fabs(vecY) + std::fabs(vecZ)) + (vecX * vecX + vecY * vecY + vecZ * vecZ);
    default:
        return vecX * vecX + vecY * vecY + vecZ * vecZ;
    }
}

}  // namespace

float FastNoise::singleCellular(float x, float y) const {
    // Rounding picks the closest lattice position, and one step to each side then gives nine
    // candidate cells.
    int32_t xr = fastRound(x);
    int32_t yr = fastRound(y);

    float distance = CELLULAR_FAR;
    int32_t xc = 0;
    int32_t yc = 0;

    for (int32_t xStep = -1; xStep <= 1; xStep++) {
        int32_t xi = plus(xr, xStep);
        for (int32_t yStep = -1; yStep <= 1; yStep++) {
            int32_t yi = plus(yr, yStep);
            // The offset has to match the one used after the search, where the winner's jitter
            // vector is looked up again.
            uint8_t lutPos = index2D256(0, xi, yi);
            // Vector from the sample to the cell's point, which is the lattice position moved by a
            // table vector times the jitter. Jitter 0 leaves a plain grid.
            float vecX = static_cast<float>(xi) - x + LEGACY_CELL_2D_X[lutPos] * cellularJitter_;
            float vecY = static_cast<float>(yi) - y + LEGACY_CELL_2D_Y[lutPos] * cellularJitter_;
            float newDistance = legacyCellDistance(cellularDistanceFunction_, vecX, vecY);
            // Strictly smaller, so on a tie the cell met first stays, with x as the outer order
            // and y as the inner.
            if (newDistance < distance) {
                distance = newDistance;
                xc = xi;
                yc = yi;
            }
        }
    }

    switch (cellularReturnType_) {
    case CellularReturnType::CellValue:
        // Takes only the seed and the cell, so samples that share a nearest cell share one flat
        // value.
        return valCoord2D(seed_, xc, yc);
    case CellularReturnType::NoiseLookup: {
        if (cellularNoiseLookup_ == nullptr) {
            return 0;
        }
        uint8_t lutPos = index2D256(0, xc, yc);
        // Samples the other object at the cell's point and not at the sample, so the whole cell
        // gets one value. The point is in this object's scaled space, and the other object's own
        // frequency is applied on top.
        return cellularNoiseLookup_->getNoise(static_cast<float>(xc) + LEGACY_CELL_2D_X[lutPos] * cellularJitter_,
                                              static_cast<float>(yc) + LEGACY_CELL_2D_Y[lutPos] * cellularJitter_);
    }
    case CellularReturnType::Distance:
        return distance;
    default:
        return 0;
    }
}

float FastNoise::singleCellular(float x, float y, float z) const {
    int32_t xr = fastRound(x);
    int32_t yr = fastRound(y);
    int32_t zr = fastRound(z);

    float distance = CELLULAR_FAR;
    int32_t xc = 0;
    int32_t yc = 0;
    int32_t zc = 0;

    for (int32_t xStep = -1; xStep <= 1; xStep++) {
        int32_t xi = plus(xr, xStep);
        for (int32_t yStep = -1; yStep <= 1; yStep++) {
            int32_t yi = plus(yr, yStep);
            // The third axis brings the search to 27 cells, with z changing fastest, which also
            // decides ties.
            for (int32_t zStep = -1; zStep <= 1; zStep++) {
                int32_t zi = plus(zr, zStep);
                uint8_t lutPos = index3D256(0, xi, yi, zi);
                float vecX = static_cast<float>(xi) - x + LEGACY_CELL_3D_X[lutPos] * cellularJitter_;
                float vecY = static_cast<float>(yi) - y + LEGACY_CELL_3D_Y[lutPos] * cellularJitter_;
                float vecZ = static_cast<float>(zi) - z + LEGACY_CELL_3D_Z[lutPos] * cellularJitter_;
                float newDistance = legacyCellDistance(cellularDistanceFunction_, vecX, vecY, vecZ);
                if (newDistance < distance) {
                    distance = newDistance;
                    xc = xi;
                    yc = yi;
                    zc = zi;
                }
            }
        }
    }

    switch (cellularReturnType_) {
    case CellularReturnType::CellValue:
        return valCoord3D(seed_, xc, yc, zc);
    case CellularReturnType::NoiseLookup: {
        if (cellularNoiseLookup_ == nullptr) {
            return 0;
        }
        // The search kept only the winner's coordinates, so its table index is worked out again.
        uint8_t lutPos = index3D256(0, xc, yc, zc);
        return cellularNoiseLookup_->getNoise(static_cast<float>(xc) + LEGACY_CELL_3D_X[lutPos] * cellularJitter_,
                                              static_cast<float>(yc) + LEGACY_CELL_3D_Y[lutPos] * cellularJitter_,
                                              static_cast<float>(zc) + LEGACY_CELL_3D_Z[lutPos] * cellularJitter_);
    }
    case CellularReturnType::Distance:
        return distance;
    default:
        return 0;
    }
}

namespace {

// Keeps the smallest distances seen so far in ascending order up to index1.
inline void insertDistance(float (&distance)[FastNoise::CELLULAR_INDEX_MAX + 1], int32_t index1,
                           float newDistance) {
    // Runs from the top down because each slot still needs the old value below it. With {1, 4,
    // far}, index1 = 2 and a new 2, slot 2 becomes max(min(far, 2), 4) = 4, slot 1 becomes
    // max(min(4, 2), 1) = 2, and slot 0 stays 1.
    for (int32_t i = index1; i > 0; i--) {
        distance[i] = std::fmax(std::fmin(distance[i], newDistance), distance[i - 1]);
    }
    distance[0] = std::fmin(distance[0], newDistance);
}

inline float distance2Result(FastNoise::CellularReturnType returnType,
                             const float (&distance)[FastNoise::CELLULAR_INDEX_MAX + 1], int32_t index0,
                             int32_t index1) {
    // index0 ranks the nearer distance and index1 the farther one. Distances 0.1 and 0.4 give 0.5
    // for Add, 0.3 for Sub, 0.04 for Mul and 0.25 for Div.
    switch (returnType) {
    case FastNoise::CellularReturnType::Distance2:
        return distance[index1];
    case FastNoise::CellularReturnType::Distance2Add:
        return distance[index1] + distance[index0];
    case FastNoise::CellularReturnType::Distance2Sub:
        return distance[index1] - distance[index0];
    case FastNoise::CellularReturnType::Distance2Mul:
        return distance[index1] * distance[index0];
    case FastNoise::CellularReturnType::Distance2Div:
        return distance[index0] / distance[index1];
    default:
        return 0;
    }
}

}  // namespace

float FastNoise::singleCellular2Edge(float x, float y) const {
    int32_t xr = fastRound(x);
    int32_t yr = fastRound(y);

    // Each slot needs its own start value: one left out would begin at 0, and no candidate could
    // replace it.
    float distance[CELLULAR_INDEX_MAX + 1] = {CELLULAR_FAR, CELLULAR_FAR, CELLULAR_FAR, CELLULAR_FAR};

    for (int32_t xStep = -1; xStep <= 1; xStep++) {
        int32_t xi = plus(xr, xStep);
        for (int32_t yStep = -1; yStep <= 1; yStep++) {
            int32_t yi = plus(yr, yStep);
            uint8_t lutPos = index2D256(0, xi, yi);
            float vecX = static_cast<float>(xi) - x + LEGACY_CELL_2D_X[lutPos] * cellularJitter_;
            float vecY = static_cast<float>(yi) - y + LEGACY_CELL_2D_Y[lutPos] * cellularJitter_;
            // Sorts only up to the higher index. Slots above it keep their start value and are not
            // read by distance2Result.
            insertDistance(distance, cellularDistanceIndex1_,
                           legacyCellDistance(cellularDistanceFunction_, vecX, vecY));
        }
    }
    return distance2Result(cellularReturnType_, distance, cellularDistanceIndex0_, cellularDistanceIndex1_);
}

float FastNoise::singleCellular2Edge(float x, float y, float z) const {
    int32_t xr = fastRound(x);
    int32_t yr = fastRound(y);
    int32_t zr = fastRound(z);

    float distance[CELLULAR_INDEX_MAX + 1] = {CELLULAR_FAR, CELLULAR_FAR, CELLULAR_FAR, CELLULAR_FAR};

    // Visits 27 cells as in the 3-D singleCellular, but keeps no cell coordinates, because the
    // results here are built from distances alone.
    for (int32_t xStep = -1; xStep <= 1; xStep++) {
        int32_t xi = plus(xr, xStep);
        for (int32_t yStep = -1; yStep <= 1; yStep++) {
            int32_t yi = plus(yr, yStep);
            for (int32_t zStep = -1; zStep <= 1; zStep++) {
                int32_t zi = plus(zr, zStep);
                uint8_t lutPos = index3D256(0, xi, yi, zi);
                float vecX = static_cast<float>(xi) - x + LEGACY_CELL_3D_X[lutPos] * cellularJitter_;
                float vecY = static_cast<float>(yi) - y + LEGACY_CELL_3D_Y[lutPos] * cellularJitter_;
                float vecZ = static_cast<float>(zi) - z + LEGACY_CELL_3D_Z[lutPos] * cellularJitter_;
                insertDistance(distance, cellularDistanceIndex1_,
                               legacyCellDistance(cellularDistanceFunction_, vecX, vecY, vecZ));
            }
        }
    }
    return distance2Result(cellularReturnType_, distance, cellularDistanceIndex0_, cellularDistanceIndex1_);
}

// ---- white noise ----

float FastNoise::whiteNoise(float x, float y) const {
    // Hashes the coordinates' bits instead of a lattice cell, so there is no smooth change between
    // nearby samples.
    return valCoord2D(seed_, foldedBits(x), foldedBits(y));
}

float FastNoise::whiteNoise(float x, float y, float z) const {
    return valCoord3D(seed_, foldedBits(x), foldedBits(y), foldedBits(z));
}

float FastNoise::getSimplex(float x, float y, float z, float w) const {
    // Applies the frequency itself and ignores the noise type and the fractal settings: the result
    // is one simplex layer.
    return singleSimplex(0, x * frequency_, y * frequency_, z * frequency_, w * frequency_);
}

float FastNoise::getWhiteNoise(float x, float y, float z, float w) const {
    // The arguments are hashed as given, without the frequency.
    return valCoord4D(seed_, foldedBits(x), foldedBits(y), foldedBits(z), foldedBits(w));
}

// ---- gradient perturbation ----

void FastNoise::gradientPerturb(float& x, float& y) const {
    const NoiseSampleScope sampled(NoiseSample::Call::LEGACY_PERTURB_2D, this, x, y, 0.0f);
    // x and y are references, so the caller's own point is moved.
    singleGradientPerturb(0, gradientPerturbAmp_, frequency_, x, y);
}

void FastNoise::gradientPerturb(float& x, float& y, float& z) const {
    const NoiseSampleScope sampled(NoiseSample::Call::LEGACY_PERTURB_3D, this, x, y, z);
    singleGradientPerturb(0, gradientPerturbAmp_, frequency_, x, y, z);
}

void FastNoise::gradientPerturbFractal(float& x, float& y) const {
    const NoiseSampleScope sampled(NoiseSample::Call::LEGACY_PERTURB_FRACTAL_2D, this, x, y, 0.0f);
    // Scaled so that the octave amplitudes add up to gradientPerturbAmp_: an amplitude of 30 with
    // gain 0.5 and 3 octaves gives about 17.1, 8.6 and 4.3.
    float amp = gradientPerturbAmp_ * fractalBounding_;
    float freq = frequency_;
    singleGradientPerturb(perm_[0], amp, frequency_, x, y);
    for (int32_t i = 1; i < octaves_; i++) {
        freq *= lacunarity_;
        amp *= gain_;
        // Reads the point as the earlier octaves moved it, so the warps build on each other and
        // their order matters.
        singleGradientPerturb(perm_[i & 255], amp, freq, x, y);
    }
}

void FastNoise::gradientPerturbFractal(float& x, float& y, float& z) const {
    const NoiseSampleScope sampled(NoiseSample::Call::LEGACY_PERTURB_FRACTAL_3D, this, x, y, z);
    float amp = gradientPerturbAmp_ * fractalBounding_;
    float freq = frequency_;
    singleGradientPerturb(perm_[0], amp, frequency_, x, y, z);
    // As in 2-D, each pass warps the already moved point at a higher or lower frequency set by the
    // lacunarity.
    for (int32_t i = 1; i < octaves_; i++) {
        freq *= lacunarity_;
        amp *= gain_;
        singleGradientPerturb(perm_[i & 255], amp, freq, x, y, z);
    }
}

void FastNoise::singleGradientPerturb(uint8_t offset, float warpAmp, float frequency, float& x, float& y) const {
    // Scaled copies are taken before either axis moves, so the shift of x cannot influence that of
    // y. The shift is added to the unscaled point, which puts warpAmp in the caller's units.
    float xf = x * frequency;
    float yf = y * frequency;

    int32_t x0 = fastFloor(xf);
    int32_t y0 = fastFloor(yf);
    int32_t x1 = plus(x0, 1);
    int32_t y1 = plus(y0, 1);

    float xs = interpolate(xf - static_cast<float>(x0));
    float ys = interpolate(yf - static_cast<float>(y0));

    // One index serves both components, so each corner contributes a whole vector from the cell
    // table.
    uint8_t lutPos0 = index2D256(offset, x0, y0);
    uint8_t lutPos1 = index2D256(offset, x1, y0);
    float lx0x = lerp(LEGACY_CELL_2D_X[lutPos0], LEGACY_CELL_2D_X[lutPos1], xs);
    float ly0x = lerp(LEGACY_CELL_2D_Y[lutPos0], LEGACY_CELL_2D_Y[lutPos1], xs);

    // The two indices are free for the y1 row, because the y0 row is already blended into lx0x and
    // ly0x.
    lutPos0 = index2D256(offset, x0, y1);
    lutPos1 = index2D256(offset, x1, y1);
    float lx1x = lerp(LEGACY_CELL_2D_X[lutPos0], LEGACY_CELL_2D_X[lutPos1], xs);
    float ly1x = lerp(LEGACY_CELL_2D_Y[lutPos0], LEGACY_CELL_2D_Y[lutPos1], xs);

    x += lerp(lx0x, lx1x, ys) * warpAmp;
    y += lerp(ly0x, ly1x, ys) * warpAmp;
}

void FastNoise::singleGradientPerturb(uint8_t offset, float warpAmp, float frequency, float& x, float& y,
                                      float& z) const {
    float xf = x * frequency;
    float yf = y * frequency;
    float zf = z * frequency;

    int32_t x0 = fastFloor(xf);
    int32_t y0 = fastFloor(yf);
    int32_t z0 = fastFloor(zf);
    int32_t x1 = plus(x0, 1);
    int32_t y1 = plus(y0, 1);
    int32_t z1 = plus(z0, 1);

    float xs = interpolate(xf - static_cast<float>(x0));
    float ys = interpolate(yf - static_cast<float>(y0));
    float zs = interpolate(zf - static_cast<float>(z0));

    uint8_t lutPos0 = index3D256(offset, x0, y0, z0);
    uint8_t lutPos1 = index3D256(offset, x1, y0, z0);
    float lx0x = lerp(LEGACY_CELL_3D_X[lutPos0], LEGACY_CELL_3D_X[lutPos1], xs);
    float ly0x = lerp(LEGACY_CELL_3D_Y[lutPos0], LEGACY_CELL_3D_Y[lutPos1], xs);
    float lz0x = lerp(LEGACY_CELL_3D_Z[lutPos0], LEGACY_CELL_3D_Z[lutPos1], xs);

    lutPos0 = index3D256(offset, x0, y1, z0);
    lutPos1 = index3D256(offset, x1, y1, z0);
    float lx1x = lerp(LEGACY_CELL_3D_X[lutPos0], LEGACY_CELL_3D_X[lutPos1], xs);
    float ly1x = lerp(LEGACY_CELL_3D_Y[lutPos0], LEGACY_CELL_3D_Y[lutPos1], xs);
    float lz1x = lerp(LEGACY_CELL_3D_Z[lutPos0], LEGACY_CELL_3D_Z[lutPos1], xs);

    // Finishes the z0 face and keeps it apart, because the lx0x and lx1x groups are overwritten
    // with the z1 face below. Moved after that, these lines would blend the z1 face with itself.
    float lx0y = lerp(lx0x, lx1x, ys);
    float ly0y = lerp(ly0x, ly1x, ys);
    float lz0y = lerp(lz0x, lz1x, ys);

    lutPos0 = index3D256(offset, x0, y0, z1);
    lutPos1 = index3D256(offset, x1, y0, z1);
    lx0x = lerp(LEGACY_CELL_3D_X[lutPos0], LEGACY_CELL_3D_X[lutPos1], xs);
    ly0x = lerp(LEGACY_CELL_3D_Y[lutPos0], LEGACY_CELL_3D_Y[lutPos1], xs);
    lz0x = lerp(LEGACY_CELL_3D_Z[lutPos0], LEGACY_CELL_3D_Z[lutPos1], xs);

    lutPos0 = index3D256(offset, x0, y1, z1);
    lutPos1 = index3D256(offset, x1, y1, z1);
    lx1x = lerp(LEGACY_CELL_3D_X[lutPos0], LEGACY_CELL_3D_X[lutPos1], xs);
    ly1x = lerp(LEGACY_CELL_3D_Y[lutPos0], LEGACY_CELL_3D_Y[lutPos1], xs);
    lz1x = lerp(LEGACY_CELL_3D_Z[lutPos0], LEGACY_CELL_3D_Z[lutPos1], xs);

    // The inner blend finishes the z1 face along y, and the outer one joins it to the stored z0
    // face along z.
    x += lerp(lx0y, lerp(lx0x, lx1x, ys), zs) * warpAmp;
    y += lerp(ly0y, lerp(ly0x, ly1x, ys), zs) * warpAmp;
    z += lerp(lz0y, lerp(lz0x, lz1x, ys), zs) * warpAmp;
}
