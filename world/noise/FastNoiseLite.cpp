/*
 * Turns coordinates into gradient, value or cellular noise, and displaces coordinates for domain
 * warping. A sample is scaled by the frequency, skewed or rotated if its algorithm needs it, and
 * passed to a kernel, either once or once per octave. The kernels find nearby lattice vertices,
 * hash their integer coordinates with the seed and blend table entries or hash values. They keep
 * no state, so equal settings and input give equal output. The setters recompute the amplitude
 * normaliser and the 3-D transforms, which the sampling methods read without checking.
 */
#include "world/noise/FastNoiseLite.h"

#include "world/noise/NoiseMath.h"
#include "world/noise/NoiseSampleLog.h"
#include "world/noise/NoiseTables.h"

using namespace noise_math;
using noise_tables::LITE_GRADIENTS_2D;
using noise_tables::LITE_GRADIENTS_3D;
using noise_tables::LITE_RAND_VECS_2D;
using noise_tables::LITE_RAND_VECS_3D;

namespace {

// Lattice coordinates enter the hash pre-multiplied by these primes (wrapping).
constexpr uint32_t PRIME_X = 501125321u;
constexpr uint32_t PRIME_Y = 1136930381u;
constexpr uint32_t PRIME_Z = 1720413743u;
constexpr uint32_t HASH_MULTIPLIER = 0x27d4eb2du;

// Far-vertex falloff of the 2-D simplex kernels, derived from the first falloff.
constexpr float FAR_VERTEX_T = static_cast<float>(2 * (1 - 2 * G2) * (1 / G2 - 2));
// With s = 1 - 2 * G2, the far vertex lies at (x0 - s, y0 - s). Expanding its squared distance
// gives the first falloff plus 2 * s * (x0 + y0) - 2 * s * s. Since x0 + y0 equals t * (1 / G2 -
// 2), the far falloff is FAR_VERTEX_T * t + FAR_VERTEX_CONST + a, with no new squares.
constexpr float FAR_VERTEX_CONST = static_cast<float>(-2 * (1 - 2 * G2) * (1 - 2 * G2));
constexpr float R3 = static_cast<float>(2.0 / 3.0);
// This is 1 / 2^31, which maps a signed 32-bit word onto -1 to 1.
constexpr float HASH_TO_UNIT = 1 / 2147483648.0f;
// Separates the gradients of the two lattices in singleOpenSimplex2S3, and also those of the two
// passes in singleDomainWarpOpenSimplex2Gradient3.
constexpr int32_t OPEN_SIMPLEX2S_SEED_OFFSET = 1293373;

// The product is taken in unsigned arithmetic, where overflow wraps modulo 2^32 instead of being
// undefined. Because (c + 1) * prime equals c * prime + prime under wrapping, callers reach a
// neighbouring vertex by adding or subtracting the prime and need no second multiplication.
inline uint32_t primed(int32_t coordinate, uint32_t prime) {
    return wrap(coordinate) * prime;
}

// Takes coordinates that already went through primed(). Passing raw coordinates would compile but
// would select different gradients.
inline uint32_t hash2(int32_t seed, uint32_t xPrimed, uint32_t yPrimed) {
    return (wrap(seed) ^ xPrimed ^ yPrimed) * HASH_MULTIPLIER;
}

inline uint32_t hash3(int32_t seed, uint32_t xPrimed, uint32_t yPrimed, uint32_t zPrimed) {
    return (wrap(seed) ^ xPrimed ^ yPrimed ^ zPrimed) * HASH_MULTIPLIER;
}

// Reads the top bit as a sign, so 0x40000000 becomes 0.5 and 0x80000000 becomes -1. The largest
// positive words round up to 2^31 in float, so exactly 1 can occur.
inline float hashToUnit(uint32_t hash) {
    return static_cast<float>(asSigned(hash)) * HASH_TO_UNIT;
}

// Mixes the hash further before using it as a number. Squaring and the shifted xor carry low bits
// into the high bits, which decide most of the resulting float.
inline float valCoord(uint32_t hash) {
    hash *= hash;
    hash ^= hash << 19;
    return hashToUnit(hash);
}

inline float valCoord2(int32_t seed, uint32_t xPrimed, uint32_t yPrimed) {
    return valCoord(hash2(seed, xPrimed, yPrimed));
}

inline float valCoord3(int32_t seed, uint32_t xPrimed, uint32_t yPrimed, uint32_t zPrimed) {
    return valCoord(hash3(seed, xPrimed, yPrimed, zPrimed));
}

// Arithmetic shift right of the hash seen as a signed word.
inline uint32_t shiftRightSigned(uint32_t hash, int bits) {
    return wrap(asSigned(hash) >> bits);
}

// Dot product of the offset from a vertex with that vertex's gradient. The mask 127 << 1 leaves an
// even index from 0 to 254, so hash | 1 is the y component of the same pair. The xor first folds
// bits 16 to 22 onto the bits that the mask keeps, so the choice also depends on the upper half of
// the hash.
inline float gradCoord2(int32_t seed, uint32_t xPrimed, uint32_t yPrimed, float xd, float yd) {
    uint32_t hash = hash2(seed, xPrimed, yPrimed);
    hash ^= shiftRightSigned(hash, 15);
    hash &= 127u << 1;
    return xd * LITE_GRADIENTS_2D[hash] + yd * LITE_GRADIENTS_2D[hash | 1];
}

// Works like gradCoord2 with entries four floats apart: the mask 63 << 2 gives multiples of 4 from
// 0 to 252, and | 1 and | 2 reach y and z. The fourth float of an entry is not read.
inline float gradCoord3(int32_t seed, uint32_t xPrimed, uint32_t yPrimed, uint32_t zPrimed, float xd, float yd,
                        float zd) {
    uint32_t hash = hash3(seed, xPrimed, yPrimed, zPrimed);
    hash ^= shiftRightSigned(hash, 15);
    hash &= 63u << 2;
    return xd * LITE_GRADIENTS_3D[hash] + yd * LITE_GRADIENTS_3D[hash | 1] + zd * LITE_GRADIENTS_3D[hash | 2];
}

// Returns the vertex's table vector alone and ignores where the sample lies relative to the
// vertex. The index is even, from 0 to 510, so the table must hold 512 floats.
inline void gradCoordOut2(int32_t seed, uint32_t xPrimed, uint32_t yPrimed, float& xo, float& yo) {
    uint32_t index = hash2(seed, xPrimed, yPrimed) & (255u << 1);
    xo = LITE_RAND_VECS_2D[index];
    yo = LITE_RAND_VECS_2D[index | 1];
}

// Three-component form with a stride of four floats. The index runs from 0 to 1020 in steps of 4.
inline void gradCoordOut3(int32_t seed, uint32_t xPrimed, uint32_t yPrimed, uint32_t zPrimed, float& xo, float& yo,
                          float& zo) {
    uint32_t index = hash3(seed, xPrimed, yPrimed, zPrimed) & (255u << 2);
    xo = LITE_RAND_VECS_3D[index];
    yo = LITE_RAND_VECS_3D[index | 1];
    zo = LITE_RAND_VECS_3D[index | 2];
}

// Scales a table vector by the gradient dot product, so the contribution is zero at the vertex
// itself and varies with the offset. The gradient index comes from hash bits 1 to 7 and the vector
// index from bits 8 to 15. Since the two share no bits, the gradient does not dictate the
// direction.
inline void gradCoordDual2(int32_t seed, uint32_t xPrimed, uint32_t yPrimed, float xd, float yd, float& xo,
                           float& yo) {
    uint32_t hash = hash2(seed, xPrimed, yPrimed);
    uint32_t gradientIndex = hash & (127u << 1);
    uint32_t vectorIndex = shiftRightSigned(hash, 7) & (255u << 1);
    float value = xd * LITE_GRADIENTS_2D[gradientIndex] + yd * LITE_GRADIENTS_2D[gradientIndex | 1];
    xo = value * LITE_RAND_VECS_2D[vectorIndex];
    yo = value * LITE_RAND_VECS_2D[vectorIndex | 1];
}

// The shift is 6 here, not 7, because entries are four floats apart. The gradient uses hash bits 2
// to 7 and the vector bits 8 to 15, so the two choices still share no bits.
inline void gradCoordDual3(int32_t seed, uint32_t xPrimed, uint32_t yPrimed, uint32_t zPrimed, float xd, float yd,
                           float zd, float& xo, float& yo, float& zo) {
    uint32_t hash = hash3(seed, xPrimed, yPrimed, zPrimed);
    uint32_t gradientIndex = hash & (63u << 2);
    uint32_t vectorIndex = shiftRightSigned(hash, 6) & (255u << 2);
    float value = xd * LITE_GRADIENTS_3D[gradientIndex] + yd * LITE_GRADIENTS_3D[gradientIndex | 1] +
                  zd * LITE_GRADIENTS_3D[gradientIndex | 2];
    xo = value * LITE_RAND_VECS_3D[vectorIndex];
    yo = value * LITE_RAND_VECS_3D[vectorIndex | 1];
    zo = value * LITE_RAND_VECS_3D[vectorIndex | 2];
}

// The fourth power is positive for negative input too: pow4(-0.5) is 0.0625. Callers therefore
// have to discard negative falloffs first, unless geometry already rules them out, or vertices out
// of range would contribute.
inline float pow4(float a) {
    return (a * a) * (a * a);
}

// Reflects t into [0, 1] with period 2. trunc in float equals the library's integer
// truncation wherever that is defined and stays defined beyond it.
inline float pingPong(float t) {
    // For t of zero or more, the first step removes whole periods and the second folds the upper
    // half back. 2.6 becomes 0.6 and stays there, while 1.4 keeps its value and is folded to 0.6.
    t -= std::trunc(t * 0.5f) * 2;
    return t < 1 ? t : 2 - t;
}

// ---- 2-D kernels (coordinates already scaled and skewed) ----

float singleSimplex2(int32_t seed, float x, float y) {
    int32_t i = fastFloor(x);
    int32_t j = fastFloor(y);
    float xi = x - static_cast<float>(i);
    float yi = y - static_cast<float>(j);

    // Undoes the skew that transformNoiseCoordinate applied, so x0 and y0 are the real offset from
    // the cell's origin vertex. Distances must be measured in this unskewed space, while vertex
    // indexes stay in the skewed one.
    float t = (xi + yi) * G2;
    float x0 = xi - t;
    float y0 = yi - t;

    uint32_t iPrimed = primed(i, PRIME_X);
    uint32_t jPrimed = primed(j, PRIME_Y);

    float n0 = 0;
    float n1 = 0;
    float n2 = 0;

    // "not <= 0" rather than "> 0": a NaN falloff propagates as it does in the published code.
    float a = 0.5f - x0 * x0 - y0 * y0;
    if (!(a <= 0)) {
        n0 = pow4(a) * gradCoord2(seed, iPrimed, jPrimed, x0, y0);
    }

    // Falloff of the diagonally opposite vertex (1, 1), obtained from a even when a itself was too
    // small to contribute.
    float c = FAR_VERTEX_T * t + (FAR_VERTEX_CONST + a);
    if (!(c <= 0)) {
        float x2 = x0 + (2 * G2 - 1);
        float y2 = y0 + (2 * G2 - 1);
        n2 = pow4(c) * gradCoord2(seed, iPrimed + PRIME_X, jPrimed + PRIME_Y, x2, y2);
    }

    // The cell's diagonal splits it into two triangles, and the sample's side decides the third
    // vertex: (0, 1) when y0 is larger, otherwise (1, 0). A sample exactly on the diagonal takes
    // the second branch.
    if (y0 > x0) {
        float x1 = x0 + G2;
        float y1 = y0 + (G2 - 1);
        float b = 0.5f - x1 * x1 - y1 * y1;
        if (!(b <= 0)) {
            n1 = pow4(b) * gradCoord2(seed, iPrimed, jPrimed + PRIME_Y, x1, y1);
        }
    } else {
        float x1 = x0 + (G2 - 1);
        float y1 = y0 + G2;
        float b = 0.5f - x1 * x1 - y1 * y1;
        if (!(b <= 0)) {
            n1 = pow4(b) * gradCoord2(seed, iPrimed + PRIME_X, jPrimed, x1, y1);
        }
    }

    // Scales the small sum of fourth powers up to about -1 to 1, the range that the fractal loops
    // assume for noise.
    return (n0 + n1 + n2) * 99.83685446303647f;
}

// Smoother relative of singleSimplex2: it uses a larger falloff radius, 2/3 instead of 1/2 for the
// squared distance, and sums four vertices instead of three. Two are the ends of the cell's
// diagonal, and the other two depend on the region of the cell.
float singleOpenSimplex2S2(int32_t seed, float x, float y) {
    int32_t iFloor = fastFloor(x);
    int32_t jFloor = fastFloor(y);
    float xi = x - static_cast<float>(iFloor);
    float yi = y - static_cast<float>(jFloor);

    uint32_t i = primed(iFloor, PRIME_X);
    uint32_t j = primed(jFloor, PRIME_Y);
    uint32_t i1 = i + PRIME_X;
    uint32_t j1 = j + PRIME_Y;

    float t = (xi + yi) * G2;
    float x0 = xi - t;
    float y0 = yi - t;

    // No sign test is needed for a0 and a1. The corners of the unskewed cell lie at a squared
    // distance of at most 2/3 from either end of this diagonal, so inside the cell both falloffs
    // stay at or above zero, apart from rounding.
    float a0 = (2.0f / 3.0f) - x0 * x0 - y0 * y0;
    float value = pow4(a0) * gradCoord2(seed, i, j, x0, y0);

    float a1 = FAR_VERTEX_T * t + (FAR_VERTEX_CONST + a0);
    float x1 = x0 - (1 - 2 * G2);
    float y1 = y0 - (1 - 2 * G2);
    value += pow4(a1) * gradCoord2(seed, i1, j1, x1, y1);

    // Two more vertices, chosen by the position inside the skewed cell.
    float xmyi = xi - yi;
    if (t > G2) {
        // t > G2 means xi + yi > 1, the half nearer to (1, 1). Here each test chooses between a
        // vertex beyond the cell and a corner of it. With xi = 0.9 and yi = 0.4, xmyi is 0.5: 0.9
        // + 0.5 > 1 selects vertex (2, 1), and 0.4 - 0.5 is not above 1, so the second test
        // selects (1, 0).
        if (xi + xmyi > 1) {
            float x2 = x0 + (3 * G2 - 2);
            float y2 = y0 + (3 * G2 - 1);
            float a2 = (2.0f / 3.0f) - x2 * x2 - y2 * y2;
            if (a2 > 0) {
                value += pow4(a2) * gradCoord2(seed, i + (PRIME_X << 1), j + PRIME_Y, x2, y2);
            }
        } else {
            float x2 = x0 + G2;
            float y2 = y0 + (G2 - 1);
            float a2 = (2.0f / 3.0f) - x2 * x2 - y2 * y2;
            if (a2 > 0) {
                value += pow4(a2) * gradCoord2(seed, i, j + PRIME_Y, x2, y2);
            }
        }

        if (yi - xmyi > 1) {
            float x3 = x0 + (3 * G2 - 1);
            float y3 = y0 + (3 * G2 - 2);
            float a3 = (2.0f / 3.0f) - x3 * x3 - y3 * y3;
            if (a3 > 0) {
                value += pow4(a3) * gradCoord2(seed, i + PRIME_X, j + (PRIME_Y << 1), x3, y3);
            }
        } else {
            float x3 = x0 + (G2 - 1);
            float y3 = y0 + G2;
            float a3 = (2.0f / 3.0f) - x3 * x3 - y3 * y3;
            if (a3 > 0) {
                value += pow4(a3) * gradCoord2(seed, i + PRIME_X, j, x3, y3);
            }
        }
    } else {
        // The half nearer to the origin mirrors the case above, with (-1, 0) and (0, -1) as the
        // outside vertices. With xi = 0.1 and yi = 0.5, xmyi is -0.4: 0.1 - 0.4 is negative and
        // selects (-1, 0), while 0.5 is not below -0.4, so the second test selects (0, 1).
        if (xi + xmyi < 0) {
            float x2 = x0 + (1 - G2);
            float y2 = y0 - G2;
            float a2 = (2.0f / 3.0f) - x2 * x2 - y2 * y2;
            if (a2 > 0) {
                value += pow4(a2) * gradCoord2(seed, i - PRIME_X, j, x2, y2);
            }
        } else {
            float x2 = x0 + (G2 - 1);
            float y2 = y0 + G2;
            float a2 = (2.0f / 3.0f) - x2 * x2 - y2 * y2;
            if (a2 > 0) {
                value += pow4(a2) * gradCoord2(seed, i + PRIME_X, j, x2, y2);
            }
        }

        if (yi < xmyi) {
            float x2 = x0 - G2;
            float y2 = y0 - (G2 - 1);
            float a2 = (2.0f / 3.0f) - x2 * x2 - y2 * y2;
            if (a2 > 0) {
                value += pow4(a2) * gradCoord2(seed, i, j - PRIME_Y, x2, y2);
            }
        } else {
            float x2 = x0 + G2;
            float y2 = y0 + (G2 - 1);
            float a2 = (2.0f / 3.0f) - x2 * x2 - y2 * y2;
            if (a2 > 0) {
                value += pow4(a2) * gradCoord2(seed, i, j + PRIME_Y, x2, y2);
            }
        }
    }

    return value * 18.24196194486065f;
}

// Blends the gradient products of the four cell corners, first along x and then along y. On a
// lattice point the blend weights are zero and so is the offset to the one corner left, so the
// noise there is 0.
float singlePerlin2(int32_t seed, float x, float y) {
    int32_t x0 = fastFloor(x);
    int32_t y0 = fastFloor(y);

    float xd0 = x - static_cast<float>(x0);
    float yd0 = y - static_cast<float>(y0);
    // Offsets to the far corners are measured from those corners and so are zero or negative, as
    // the gradient product requires.
    float xd1 = xd0 - 1;
    float yd1 = yd0 - 1;

    float xs = interpQuintic(xd0);
    float ys = interpQuintic(yd0);

    uint32_t x0p = primed(x0, PRIME_X);
    uint32_t y0p = primed(y0, PRIME_Y);
    uint32_t x1p = x0p + PRIME_X;
    uint32_t y1p = y0p + PRIME_Y;

    float xf0 = lerp(gradCoord2(seed, x0p, y0p, xd0, yd0), gradCoord2(seed, x1p, y0p, xd1, yd0), xs);
    float xf1 = lerp(gradCoord2(seed, x0p, y1p, xd0, yd1), gradCoord2(seed, x1p, y1p, xd1, yd1), xs);

    return lerp(xf0, xf1, ys) * 1.4247691104677813f;
}

// Interpolates hashed values over a 4 by 4 block of lattice points, from one before the cell to
// two after its origin. The additional ring lets the cubic match slopes across cell borders, at
// the price of 16 hashes per sample.
float singleValueCubic2(int32_t seed, float x, float y) {
    int32_t x1i = fastFloor(x);
    int32_t y1i = fastFloor(y);

    float xs = x - static_cast<float>(x1i);
    float ys = y - static_cast<float>(y1i);

    uint32_t x1 = primed(x1i, PRIME_X);
    uint32_t y1 = primed(y1i, PRIME_Y);
    uint32_t x0 = x1 - PRIME_X;
    uint32_t y0 = y1 - PRIME_Y;
    uint32_t x2 = x1 + PRIME_X;
    uint32_t y2 = y1 + PRIME_Y;
    uint32_t x3 = x1 + (PRIME_X << 1);
    uint32_t y3 = y1 + (PRIME_Y << 1);

    // Interpolates along x for one lattice row. The four row results are then interpolated along
    // y.
    auto row = [&](uint32_t yp) {
        return cubicLerp(valCoord2(seed, x0, yp), valCoord2(seed, x1, yp), valCoord2(seed, x2, yp),
                         valCoord2(seed, x3, yp), xs);
    };
    // A cubic can swing beyond the values it passes through. One factor of 1.5 for each axis
    // brings the result back toward -1 to 1.
    return cubicLerp(row(y0), row(y1), row(y2), row(y3), ys) * (1 / (1.5f * 1.5f));
}

// Blends the hashed values of the four cell corners. Each lies between -1 and 1 and a blend with
// weights from 0 to 1 cannot leave that range, so no final scale is applied.
float singleValue2(int32_t seed, float x, float y) {
    int32_t x0i = fastFloor(x);
    int32_t y0i = fastFloor(y);

    float xs = interpHermite(x - static_cast<float>(x0i));
    float ys = interpHermite(y - static_cast<float>(y0i));

    uint32_t x0 = primed(x0i, PRIME_X);
    uint32_t y0 = primed(y0i, PRIME_Y);
    uint32_t x1 = x0 + PRIME_X;
    uint32_t y1 = y0 + PRIME_Y;

    float xf0 = lerp(valCoord2(seed, x0, y0), valCoord2(seed, x1, y0), xs);
    float xf1 = lerp(valCoord2(seed, x0, y1), valCoord2(seed, x1, y1), xs);

    return lerp(xf0, xf1, ys);
}

// ---- 3-D kernels (coordinates already scaled and transformed) ----

float singleOpenSimplex2_3(int32_t seed, float x, float y, float z) {
    // Rounding instead of flooring makes the start vertex the nearest one of the first cube
    // lattice, with each offset between about -0.5 and 0.5.
    int32_t iRound = fastRound(x);
    int32_t jRound = fastRound(y);
    int32_t kRound = fastRound(z);
    float x0 = x - static_cast<float>(iRound);
    float y0 = y - static_cast<float>(jRound);
    float z0 = z - static_cast<float>(kRound);

    // Gives the sign opposite to the offset, and never 0. An offset of 0.3 truncates -1.3 to -1,
    // and -1 | 1 is -1; an offset of -0.3 truncates -0.7 to 0, and 0 | 1 is 1.
    int32_t xNSign = truncToInt32(-1.0f - x0) | 1;
    int32_t yNSign = truncToInt32(-1.0f - y0) | 1;
    int32_t zNSign = truncToInt32(-1.0f - z0) | 1;

    // Multiplying the negated offset by the opposite sign yields its absolute value: -1 * -0.3 is
    // 0.3.
    float ax0 = static_cast<float>(xNSign) * -x0;
    float ay0 = static_cast<float>(yNSign) * -y0;
    float az0 = static_cast<float>(zNSign) * -z0;

    uint32_t i = primed(iRound, PRIME_X);
    uint32_t j = primed(jRound, PRIME_Y);
    uint32_t k = primed(kRound, PRIME_Z);

    float value = 0;
    // Squared radius 0.6 minus the squared distance. The loop updates this value step by step and
    // does not compute it afresh for the second lattice.
    float a = (0.6f - x0 * x0) - (y0 * y0 + z0 * z0);

    // Two interleaved cube lattices, the second offset by half a cell.
    for (int l = 0;; l++) {
        if (a > 0) {
            value += pow4(a) * gradCoord3(seed, i, j, k, x0, y0, z0);
        }

        // Falloff of the neighbour across the axis with the largest offset, the second-nearest
        // vertex of this lattice. For x0 = 0.3 the sign is -1 and x1 is -0.7, so b = a + 1 - 1.4 =
        // a - 0.4, which matches 0.09 - 0.49.
        float b = a + 1;
        uint32_t i1 = i;
        uint32_t j1 = j;
        uint32_t k1 = k;
        float x1 = x0;
        float y1 = y0;
        float z1 = z0;

        if (ax0 >= ay0 && ax0 >= az0) {
            x1 += static_cast<float>(xNSign);
            b -= static_cast<float>(asSigned(wrap(xNSign) * 2u)) * x1;
            // The sign points away from the neighbour, so subtracting it moves the index toward
            // the neighbour: a sign of -1 adds the prime.
            i1 -= wrap(xNSign) * PRIME_X;
        } else if (ay0 > ax0 && ay0 >= az0) {
            y1 += static_cast<float>(yNSign);
            b -= static_cast<float>(asSigned(wrap(yNSign) * 2u)) * y1;
            j1 -= wrap(yNSign) * PRIME_Y;
        } else {
            z1 += static_cast<float>(zNSign);
            b -= static_cast<float>(asSigned(wrap(zNSign) * 2u)) * z1;
            k1 -= wrap(zNSign) * PRIME_Z;
        }

        if (b > 0) {
            value += pow4(b) * gradCoord3(seed, i1, j1, k1, x1, y1, z1);
        }

        // Leaves after the second lattice, before the state is switched again.
        if (l == 1) {
            break;
        }

        // Distance to the nearest vertex of the offset lattice, which lies half a cell away on
        // each axis. An offset of 0.3 becomes 0.2 from the vertex at 0.5, and the old sign of -1
        // makes x0 equal to -0.2.
        ax0 = 0.5f - ax0;
        ay0 = 0.5f - ay0;
        az0 = 0.5f - az0;

        x0 = static_cast<float>(xNSign) * ax0;
        y0 = static_cast<float>(yNSign) * ay0;
        z0 = static_cast<float>(zNSign) * az0;

        // Needs the distances already replaced above. On each axis the squared distance changes by
        // the new distance minus 0.25, so the three changes together raise a by 0.75 minus the sum
        // of the new distances.
        a += (0.75f - ax0) - (ay0 + az0);

        // Shifting the sign right gives -1 for a sign of -1 and 0 for a sign of 1, which serves as
        // a mask. A half vertex above the start vertex gets the next index, and one below keeps
        // the index.
        i += wrap(xNSign >> 1) & PRIME_X;
        j += wrap(yNSign >> 1) & PRIME_Y;
        k += wrap(zNSign >> 1) & PRIME_Z;

        // The new offset has the opposite direction, so the signs must flip as well. This has to
        // follow the lines above, which still use the old signs.
        xNSign = asSigned(0u - wrap(xNSign));
        yNSign = asSigned(0u - wrap(yNSign));
        zNSign = asSigned(0u - wrap(zNSign));

        // Vertices of both lattices can share the same indexes. Inverting the seed gives the
        // second lattice other gradients at those indexes.
        seed = ~seed;
    }

    return value * 32.69428253173828125f;
}

// Sums over cube corners, hashed with seed, and cube centres, hashed with seed2. It begins with
// the nearest corner and the centre of the current cell, then tests neighbours of both across one
// or two axes. Falloffs are derived from a0 and a1 by adding per-axis differences, so no neighbour
// needs its own sum of squares.
float singleOpenSimplex2S3(int32_t seed, float x, float y, float z) {
    int32_t iFloor = fastFloor(x);
    int32_t jFloor = fastFloor(y);
    int32_t kFloor = fastFloor(z);
    float xi = x - static_cast<float>(iFloor);
    float yi = y - static_cast<float>(jFloor);
    float zi = z - static_cast<float>(kFloor);

    uint32_t i = primed(iFloor, PRIME_X);
    uint32_t j = primed(jFloor, PRIME_Y);
    uint32_t k = primed(kFloor, PRIME_Z);
    int32_t seed2 = asSigned(wrap(seed) + static_cast<uint32_t>(OPEN_SIMPLEX2S_SEED_OFFSET));

    // 0 or -1: whether the position lies in the lower half of the cell on each axis.
    int32_t xNMask = truncToInt32(-0.5f - xi);
    int32_t yNMask = truncToInt32(-0.5f - yi);
    int32_t zNMask = truncToInt32(-0.5f - zi);
    uint32_t xMask = wrap(xNMask);
    uint32_t yMask = wrap(yNMask);
    uint32_t zMask = wrap(zNMask);
    // The sign is 1 in the lower half of the cell and -1 in the upper half. It points from the
    // nearest corner toward the opposite one on that axis.
    float xSign = static_cast<float>(xNMask | 1);
    float ySign = static_cast<float>(yNMask | 1);
    float zSign = static_cast<float>(zNMask | 1);

    // Offset from the nearest corner: xi = 0.7 has mask -1 and becomes -0.3, measured from the
    // corner at 1. The same mask adds the prime to the corner's index below.
    float x0 = xi + static_cast<float>(xNMask);
    float y0 = yi + static_cast<float>(yNMask);
    float z0 = zi + static_cast<float>(zNMask);
    // Neither a0 nor a1 needs a sign test. Each component is at most 0.5 in size, so three squares
    // reach at most 0.75.
    float a0 = 0.75f - x0 * x0 - y0 * y0 - z0 * z0;
    float value = pow4(a0) * gradCoord3(seed, i + (xMask & PRIME_X), j + (yMask & PRIME_Y), k + (zMask & PRIME_Z),
                                        x0, y0, z0);

    float x1 = xi - 0.5f;
    float y1 = yi - 0.5f;
    float z1 = zi - 0.5f;
    float a1 = 0.75f - x1 * x1 - y1 * y1 - z1 * z1;
    // The centre of the cell is hashed as index + 1 on all three axes. Neighbouring centres below
    // use the same numbering, 0 for the one before and 2 for the one after.
    value += pow4(a1) * gradCoord3(seed2, i + PRIME_X, j + PRIME_Y, k + PRIME_Z, x1, y1, z1);

    // Change in a corner's falloff when it is swapped for the opposite corner on this axis. For xi
    // = 0.7 the sign is -1 and x1 is 0.2, giving -0.4; directly, the offset goes from -0.3 to 0.7,
    // and 0.09 - 0.49 is also -0.4.
    float xAFlipMask0 = static_cast<float>(asSigned(wrap(xNMask | 1) << 1)) * x1;
    float yAFlipMask0 = static_cast<float>(asSigned(wrap(yNMask | 1) << 1)) * y1;
    float zAFlipMask0 = static_cast<float>(asSigned(wrap(zNMask | 1) << 1)) * z1;
    // Change in the centre's falloff when moving to the neighbouring cell's centre on the nearer
    // side. The factor is -2 for mask 0 and 2 for mask -1. For xi = 0.7 this gives 2 * 0.2 - 1 =
    // -0.6, matching 0.04 - 0.64 for an offset that goes from 0.2 to -0.8.
    float xAFlipMask1 = static_cast<float>(asSigned(0u - 2u - (xMask << 2))) * x1 - 1.0f;
    float yAFlipMask1 = static_cast<float>(asSigned(0u - 2u - (yMask << 2))) * y1 - 1.0f;
    float zAFlipMask1 = static_cast<float>(asSigned(0u - 2u - (zMask << 2))) * z1 - 1.0f;

    bool skip5 = false;
    // Opposite corner across x. If it is in range, the corner across both y and z cannot be, so
    // that one is tested only in the other branch.
    float a2 = xAFlipMask0 + a0;
    if (a2 > 0) {
        float x2 = x0 - xSign;
        value += pow4(a2) * gradCoord3(seed, i + (~xMask & PRIME_X), j + (yMask & PRIME_Y), k + (zMask & PRIME_Z),
                                       x2, y0, z0);
    } else {
        float a3 = yAFlipMask0 + zAFlipMask0 + a0;
        if (a3 > 0) {
            float y3 = y0 - ySign;
            float z3 = z0 - zSign;
            value += pow4(a3) * gradCoord3(seed, i + (xMask & PRIME_X), j + (~yMask & PRIME_Y),
                                           k + (~zMask & PRIME_Z), x0, y3, z3);
        }

        float a4 = xAFlipMask1 + a1;
        if (a4 > 0) {
            float x4 = xSign + x1;
            // The mask selects index 0 or 2 on x: the previous centre for a sample in the lower
            // half, the next one for the upper half.
            value += pow4(a4) * gradCoord3(seed2, i + (xMask & (PRIME_X * 2)), j + PRIME_Y, k + PRIME_Z, x4, y1, z1);
            // When the neighbouring centre across x is in range, the centre across both y and z is
            // out of range. The flag saves that test further down.
            skip5 = true;
        }
    }

    bool skip9 = false;
    // Repeats the x case with the axes exchanged: first the corner across y, then the corner
    // across x and z and the centre across y.
    float a6 = yAFlipMask0 + a0;
    if (a6 > 0) {
        float y6 = y0 - ySign;
        value += pow4(a6) * gradCoord3(seed, i + (xMask & PRIME_X), j + (~yMask & PRIME_Y), k + (zMask & PRIME_Z),
                                       x0, y6, z0);
    } else {
        float a7 = xAFlipMask0 + zAFlipMask0 + a0;
        if (a7 > 0) {
            float x7 = x0 - xSign;
            float z7 = z0 - zSign;
            value += pow4(a7) * gradCoord3(seed, i + (~xMask & PRIME_X), j + (yMask & PRIME_Y),
                                           k + (~zMask & PRIME_Z), x7, y0, z7);
        }

        float a8 = yAFlipMask1 + a1;
        if (a8 > 0) {
            float y8 = ySign + y1;
            value += pow4(a8) * gradCoord3(seed2, i + PRIME_X, j + (yMask & (PRIME_Y << 1)), k + PRIME_Z, x1, y8, z1);
            skip9 = true;
        }
    }

    bool skipD = false;
    // The same again for z, with the corner across x and y and the centre across z as
    // alternatives.
    float aA = zAFlipMask0 + a0;
    if (aA > 0) {
        float zA = z0 - zSign;
        value += pow4(aA) * gradCoord3(seed, i + (xMask & PRIME_X), j + (yMask & PRIME_Y), k + (~zMask & PRIME_Z),
                                       x0, y0, zA);
    } else {
        float aB = xAFlipMask0 + yAFlipMask0 + a0;
        if (aB > 0) {
            float xB = x0 - xSign;
            float yB = y0 - ySign;
            value += pow4(aB) * gradCoord3(seed, i + (~xMask & PRIME_X), j + (~yMask & PRIME_Y),
                                           k + (zMask & PRIME_Z), xB, yB, z0);
        }

        float aC = zAFlipMask1 + a1;
        if (aC > 0) {
            float zC = zSign + z1;
            value += pow4(aC) * gradCoord3(seed2, i + PRIME_X, j + PRIME_Y, k + (zMask & (PRIME_Z << 1)), x1, y1, zC);
            skipD = true;
        }
    }

    // The remaining candidates are the centres displaced on two axes. Each is tested unless the
    // matching single-axis centre has already been added.
    if (!skip5) {
        float a5 = yAFlipMask1 + zAFlipMask1 + a1;
        if (a5 > 0) {
            float y5 = ySign + y1;
            float z5 = zSign + z1;
            value += pow4(a5) * gradCoord3(seed2, i + PRIME_X, j + (yMask & (PRIME_Y << 1)),
                                           k + (zMask & (PRIME_Z << 1)), x1, y5, z5);
        }
    }

    if (!skip9) {
        float a9 = xAFlipMask1 + zAFlipMask1 + a1;
        if (a9 > 0) {
            float x9 = xSign + x1;
            float z9 = zSign + z1;
            value += pow4(a9) * gradCoord3(seed2, i + (xMask & (PRIME_X * 2)), j + PRIME_Y,
                                           k + (zMask & (PRIME_Z << 1)), x9, y1, z9);
        }
    }

    if (!skipD) {
        float aD = xAFlipMask1 + yAFlipMask1 + a1;
        if (aD > 0) {
            float xD = xSign + x1;
            float yD = ySign + y1;
            value += pow4(aD) * gradCoord3(seed2, i + (xMask & (PRIME_X << 1)), j + (yMask & (PRIME_Y << 1)),
                                           k + PRIME_Z, xD, yD, z1);
        }
    }

    return value * 9.046026385208288f;
}

// Reduces the gradient products of eight cube corners by four blends along x, two along y and one
// along z. In the names xf10 and so on, the first digit is the y side and the second the z side.
float singlePerlin3(int32_t seed, float x, float y, float z) {
    int32_t x0i = fastFloor(x);
    int32_t y0i = fastFloor(y);
    int32_t z0i = fastFloor(z);

    float xd0 = x - static_cast<float>(x0i);
    float yd0 = y - static_cast<float>(y0i);
    float zd0 = z - static_cast<float>(z0i);
    float xd1 = xd0 - 1;
    float yd1 = yd0 - 1;
    float zd1 = zd0 - 1;

    float xs = interpQuintic(xd0);
    float ys = interpQuintic(yd0);
    float zs = interpQuintic(zd0);

    uint32_t x0 = primed(x0i, PRIME_X);
    uint32_t y0 = primed(y0i, PRIME_Y);
    uint32_t z0 = primed(z0i, PRIME_Z);
    uint32_t x1 = x0 + PRIME_X;
    uint32_t y1 = y0 + PRIME_Y;
    uint32_t z1 = z0 + PRIME_Z;

    float xf00 = lerp(gradCoord3(seed, x0, y0, z0, xd0, yd0, zd0), gradCoord3(seed, x1, y0, z0, xd1, yd0, zd0), xs);
    float xf10 = lerp(gradCoord3(seed, x0, y1, z0, xd0, yd1, zd0), gradCoord3(seed, x1, y1, z0, xd1, yd1, zd0), xs);
    float xf01 = lerp(gradCoord3(seed, x0, y0, z1, xd0, yd0, zd1), gradCoord3(seed, x1, y0, z1, xd1, yd0, zd1), xs);
    float xf11 = lerp(gradCoord3(seed, x0, y1, z1, xd0, yd1, zd1), gradCoord3(seed, x1, y1, z1, xd1, yd1, zd1), xs);

    float yf0 = lerp(xf00, xf10, ys);
    float yf1 = lerp(xf01, xf11, ys);

    return lerp(yf0, yf1, zs) * 0.964921414852142333984375f;
}

// Three-dimensional form of the cubic value noise. It reads a 4 by 4 by 4 block, so one sample
// costs 64 hashes, the largest number of table-free lookups among these kernels.
float singleValueCubic3(int32_t seed, float x, float y, float z) {
    int32_t x1i = fastFloor(x);
    int32_t y1i = fastFloor(y);
    int32_t z1i = fastFloor(z);

    float xs = x - static_cast<float>(x1i);
    float ys = y - static_cast<float>(y1i);
    float zs = z - static_cast<float>(z1i);

    uint32_t x1 = primed(x1i, PRIME_X);
    uint32_t y1 = primed(y1i, PRIME_Y);
    uint32_t z1 = primed(z1i, PRIME_Z);
    const uint32_t xp[4] = {x1 - PRIME_X, x1, x1 + PRIME_X, x1 + (PRIME_X << 1)};
    const uint32_t yp[4] = {y1 - PRIME_Y, y1, y1 + PRIME_Y, y1 + (PRIME_Y << 1)};
    const uint32_t zp[4] = {z1 - PRIME_Z, z1, z1 + PRIME_Z, z1 + (PRIME_Z << 1)};

    auto row = [&](uint32_t yPrimed, uint32_t zPrimed) {
        return cubicLerp(valCoord3(seed, xp[0], yPrimed, zPrimed), valCoord3(seed, xp[1], yPrimed, zPrimed),
                         valCoord3(seed, xp[2], yPrimed, zPrimed), valCoord3(seed, xp[3], yPrimed, zPrimed), xs);
    };
    // Combines four x rows into one value for a z layer. Nesting row inside plane fixes the order
    // of interpolation as x, y, z.
    auto plane = [&](uint32_t zPrimed) {
        return cubicLerp(row(yp[0], zPrimed), row(yp[1], zPrimed), row(yp[2], zPrimed), row(yp[3], zPrimed), ys);
    };
    return cubicLerp(plane(zp[0]), plane(zp[1]), plane(zp[2]), plane(zp[3]), zs) * (1 / (1.5f * 1.5f * 1.5f));
}

// Eight-corner form of singleValue2. It too needs no final scale, because blending cannot leave
// the range of the corner values.
float singleValue3(int32_t seed, float x, float y, float z) {
    int32_t x0i = fastFloor(x);
    int32_t y0i = fastFloor(y);
    int32_t z0i = fastFloor(z);

    float xs = interpHermite(x - static_cast<float>(x0i));
    float ys = interpHermite(y - static_cast<float>(y0i));
    float zs = interpHermite(z - static_cast<float>(z0i));

    uint32_t x0 = primed(x0i, PRIME_X);
    uint32_t y0 = primed(y0i, PRIME_Y);
    uint32_t z0 = primed(z0i, PRIME_Z);
    uint32_t x1 = x0 + PRIME_X;
    uint32_t y1 = y0 + PRIME_Y;
    uint32_t z1 = z0 + PRIME_Z;

    float xf00 = lerp(valCoord3(seed, x0, y0, z0), valCoord3(seed, x1, y0, z0), xs);
    float xf10 = lerp(valCoord3(seed, x0, y1, z0), valCoord3(seed, x1, y1, z0), xs);
    float xf01 = lerp(valCoord3(seed, x0, y0, z1), valCoord3(seed, x1, y0, z1), xs);
    float xf11 = lerp(valCoord3(seed, x0, y1, z1), valCoord3(seed, x1, y1, z1), xs);

    float yf0 = lerp(xf00, xf10, ys);
    float yf1 = lerp(xf01, xf11, ys);

    return lerp(yf0, yf1, zs);
}

// ---- domain warp steps (position already transformed, scaled here by the frequency) ----

void singleDomainWarpBasicGrid2(int32_t seed, float warpAmp, float frequency, float x, float y, float& xr,
                                float& yr) {
    float xf = x * frequency;
    float yf = y * frequency;

    int32_t x0i = fastFloor(xf);
    int32_t y0i = fastFloor(yf);

    float xs = interpHermite(xf - static_cast<float>(x0i));
    float ys = interpHermite(yf - static_cast<float>(y0i));

    uint32_t x0 = primed(x0i, PRIME_X);
    uint32_t y0 = primed(y0i, PRIME_Y);
    uint32_t x1 = x0 + PRIME_X;
    uint32_t y1 = y0 + PRIME_Y;

    // Masked at once to an even table index, as both components of the corner's vector are needed.
    // The vectors are then blended component by component like ordinary values.
    uint32_t hash0 = hash2(seed, x0, y0) & (255u << 1);
    uint32_t hash1 = hash2(seed, x1, y0) & (255u << 1);

    float lx0x = lerp(LITE_RAND_VECS_2D[hash0], LITE_RAND_VECS_2D[hash1], xs);
    float ly0x = lerp(LITE_RAND_VECS_2D[hash0 | 1], LITE_RAND_VECS_2D[hash1 | 1], xs);

    hash0 = hash2(seed, x0, y1) & (255u << 1);
    hash1 = hash2(seed, x1, y1) & (255u << 1);

    float lx1x = lerp(LITE_RAND_VECS_2D[hash0], LITE_RAND_VECS_2D[hash1], xs);
    float ly1x = lerp(LITE_RAND_VECS_2D[hash0 | 1], LITE_RAND_VECS_2D[hash1 | 1], xs);

    // Corner vectors at the two y sides are joined last, then scaled and added.
    xr += lerp(lx0x, lx1x, ys) * warpAmp;
    yr += lerp(ly0x, ly1x, ys) * warpAmp;
}

void singleDomainWarpSimplexGradient2(int32_t seed, float warpAmp, float frequency, float x, float y, float& xr,
                                      float& yr, bool outGradOnly) {
    // The caller may already have skewed the position. Skewing is linear, so scaling by the
    // frequency afterwards gives the same point as scaling first.
    x *= frequency;
    y *= frequency;

    int32_t iFloor = fastFloor(x);
    int32_t jFloor = fastFloor(y);
    float xi = x - static_cast<float>(iFloor);
    float yi = y - static_cast<float>(jFloor);

    float t = (xi + yi) * G2;
    float x0 = xi - t;
    float y0 = yi - t;

    uint32_t i = primed(iFloor, PRIME_X);
    uint32_t j = primed(jFloor, PRIME_Y);

    float vx = 0;
    float vy = 0;

    // Adds one vertex's vector, weighted by its falloff. With outGradOnly the vector comes
    // straight from the table, which saves the gradient lookup; otherwise it is also scaled by the
    // gradient product. Must be called with a positive falloff, as pow4 would hide the sign.
    auto addVertex = [&](float falloff, uint32_t xPrimed, uint32_t yPrimed, float xd, float yd) {
        float weight = pow4(falloff);
        float xo;
        float yo;
        if (outGradOnly) {
            gradCoordOut2(seed, xPrimed, yPrimed, xo, yo);
        } else {
            gradCoordDual2(seed, xPrimed, yPrimed, xd, yd, xo, yo);
        }
        vx += weight * xo;
        vy += weight * yo;
    };

    // Visits the same three vertices as singleSimplex2. The tests here are plain comparisons, so a
    // NaN falloff adds nothing.
    float a = 0.5f - x0 * x0 - y0 * y0;
    if (a > 0) {
        addVertex(a, i, j, x0, y0);
    }

    float c = FAR_VERTEX_T * t + (FAR_VERTEX_CONST + a);
    if (c > 0) {
        float x2 = x0 + (2 * G2 - 1);
        float y2 = y0 + (2 * G2 - 1);
        addVertex(c, i + PRIME_X, j + PRIME_Y, x2, y2);
    }

    if (y0 > x0) {
        float x1 = x0 + G2;
        float y1 = y0 + (G2 - 1);
        float b = 0.5f - x1 * x1 - y1 * y1;
        if (b > 0) {
            addVertex(b, i, j + PRIME_Y, x1, y1);
        }
    } else {
        float x1 = x0 + (G2 - 1);
        float y1 = y0 + G2;
        float b = 0.5f - x1 * x1 - y1 * y1;
        if (b > 0) {
            addVertex(b, i + PRIME_X, j, x1, y1);
        }
    }

    xr += vx * warpAmp;
    yr += vy * warpAmp;
}

void singleDomainWarpBasicGrid3(int32_t seed, float warpAmp, float frequency, float x, float y, float z, float& xr,
                                float& yr, float& zr) {
    float xf = x * frequency;
    float yf = y * frequency;
    float zf = z * frequency;

    int32_t x0i = fastFloor(xf);
    int32_t y0i = fastFloor(yf);
    int32_t z0i = fastFloor(zf);

    float xs = interpHermite(xf - static_cast<float>(x0i));
    float ys = interpHermite(yf - static_cast<float>(y0i));
    float zs = interpHermite(zf - static_cast<float>(z0i));

    uint32_t x0 = primed(x0i, PRIME_X);
    uint32_t y0 = primed(y0i, PRIME_Y);
    uint32_t z0 = primed(z0i, PRIME_Z);
    uint32_t x1 = x0 + PRIME_X;
    uint32_t y1 = y0 + PRIME_Y;
    uint32_t z1 = z0 + PRIME_Z;

    // The corners are handled in pairs along x, first for the lower z layer and then for the upper
    // one. The result of the lower layer is saved in lx0y, ly0y and lz0y before the variables for
    // the pairs are reused.
    const float* vecs = LITE_RAND_VECS_3D;
    uint32_t hash0 = hash3(seed, x0, y0, z0) & (255u << 2);
    uint32_t hash1 = hash3(seed, x1, y0, z0) & (255u << 2);
    float lx0x = lerp(vecs[hash0], vecs[hash1], xs);
    float ly0x = lerp(vecs[hash0 | 1], vecs[hash1 | 1], xs);
    float lz0x = lerp(vecs[hash0 | 2], vecs[hash1 | 2], xs);

    hash0 = hash3(seed, x0, y1, z0) & (255u << 2);
    hash1 = hash3(seed, x1, y1, z0) & (255u << 2);
    float lx1x = lerp(vecs[hash0], vecs[hash1], xs);
    float ly1x = lerp(vecs[hash0 | 1], vecs[hash1 | 1], xs);
    float lz1x = lerp(vecs[hash0 | 2], vecs[hash1 | 2], xs);

    float lx0y = lerp(lx0x, lx1x, ys);
    float ly0y = lerp(ly0x, ly1x, ys);
    float lz0y = lerp(lz0x, lz1x, ys);

    hash0 = hash3(seed, x0, y0, z1) & (255u << 2);
    hash1 = hash3(seed, x1, y0, z1) & (255u << 2);
    lx0x = lerp(vecs[hash0], vecs[hash1], xs);
    ly0x = lerp(vecs[hash0 | 1], vecs[hash1 | 1], xs);
    lz0x = lerp(vecs[hash0 | 2], vecs[hash1 | 2], xs);

    hash0 = hash3(seed, x0, y1, z1) & (255u << 2);
    hash1 = hash3(seed, x1, y1, z1) & (255u << 2);
    lx1x = lerp(vecs[hash0], vecs[hash1], xs);
    ly1x = lerp(vecs[hash0 | 1], vecs[hash1 | 1], xs);
    lz1x = lerp(vecs[hash0 | 2], vecs[hash1 | 2], xs);

    // Blends the saved lower layer with the upper one along z. The inner blend must see the values
    // of the second layer, so it cannot move above the reassignments.
    xr += lerp(lx0y, lerp(lx0x, lx1x, ys), zs) * warpAmp;
    yr += lerp(ly0y, lerp(ly0x, ly1x, ys), zs) * warpAmp;
    zr += lerp(lz0y, lerp(lz0x, lz1x, ys), zs) * warpAmp;
}

void singleDomainWarpOpenSimplex2Gradient3(int32_t seed, float warpAmp, float frequency, float x, float y, float z,
                                           float& xr, float& yr, float& zr, bool outGradOnly) {
    x *= frequency;
    y *= frequency;
    z *= frequency;

    int32_t iRound = fastRound(x);
    int32_t jRound = fastRound(y);
    int32_t kRound = fastRound(z);
    float x0 = x - static_cast<float>(iRound);
    float y0 = y - static_cast<float>(jRound);
    float z0 = z - static_cast<float>(kRound);

    // Same sign rule as in singleOpenSimplex2_3: opposite to the offset and never 0. The walk over
    // two cube lattices below also follows that kernel, but collects vectors instead of one
    // number.
    int32_t xNSign = truncToInt32(-x0 - 1.0f) | 1;
    int32_t yNSign = truncToInt32(-y0 - 1.0f) | 1;
    int32_t zNSign = truncToInt32(-z0 - 1.0f) | 1;

    float ax0 = static_cast<float>(xNSign) * -x0;
    float ay0 = static_cast<float>(yNSign) * -y0;
    float az0 = static_cast<float>(zNSign) * -z0;

    uint32_t i = primed(iRound, PRIME_X);
    uint32_t j = primed(jRound, PRIME_Y);
    uint32_t k = primed(kRound, PRIME_Z);

    float vx = 0;
    float vy = 0;
    float vz = 0;

    auto addVertex = [&](float falloff, uint32_t xp, uint32_t yp, uint32_t zp, float xd, float yd, float zd) {
        float weight = pow4(falloff);
        float xo;
        float yo;
        float zo;
        if (outGradOnly) {
            gradCoordOut3(seed, xp, yp, zp, xo, yo, zo);
        } else {
            gradCoordDual3(seed, xp, yp, zp, xd, yd, zd, xo, yo, zo);
        }
        vx += weight * xo;
        vy += weight * yo;
        vz += weight * zo;
    };

    float a = (0.6f - x0 * x0) - (y0 * y0 + z0 * z0);
    for (int l = 0;; l++) {
        if (a > 0) {
            addVertex(a, i, j, k, x0, y0, z0);
        }

        // The nearest vertex's falloff turned into that of its neighbour across the dominant axis,
        // by the difference of their squared distances.
        float b = a + 1;
        uint32_t i1 = i;
        uint32_t j1 = j;
        uint32_t k1 = k;
        float x1 = x0;
        float y1 = y0;
        float z1 = z0;

        if (ax0 >= ay0 && ax0 >= az0) {
            x1 += static_cast<float>(xNSign);
            b -= static_cast<float>(asSigned(wrap(xNSign) * 2u)) * x1;
            i1 -= wrap(xNSign) * PRIME_X;
        } else if (ay0 > ax0 && ay0 >= az0) {
            y1 += static_cast<float>(yNSign);
            b -= static_cast<float>(asSigned(wrap(yNSign) * 2u)) * y1;
            j1 -= wrap(yNSign) * PRIME_Y;
        } else {
            z1 += static_cast<float>(zNSign);
            b -= static_cast<float>(asSigned(wrap(zNSign) * 2u)) * z1;
            k1 -= wrap(zNSign) * PRIME_Z;
        }

        if (b > 0) {
            addVertex(b, i1, j1, k1, x1, y1, z1);
        }

        if (l == 1) {
            break;
        }

        // Moves to the lattice offset by half a cell. The order matters: new distances, then
        // offsets with the old signs, then falloff and indexes, and the flipped signs last.
        ax0 = 0.5f - ax0;
        ay0 = 0.5f - ay0;
        az0 = 0.5f - az0;

        x0 = static_cast<float>(xNSign) * ax0;
        y0 = static_cast<float>(yNSign) * ay0;
        z0 = static_cast<float>(zNSign) * az0;

        a += (0.75f - ax0) - (ay0 + az0);

        i += wrap(xNSign >> 1) & PRIME_X;
        j += wrap(yNSign >> 1) & PRIME_Y;
        k += wrap(zNSign >> 1) & PRIME_Z;

        xNSign = asSigned(0u - wrap(xNSign));
        yNSign = asSigned(0u - wrap(yNSign));
        zNSign = asSigned(0u - wrap(zNSign));

        // Gives the second lattice its own vectors by a wrapping addition, where the noise kernel
        // inverts the seed. The two therefore do not share a seed in the second pass.
        seed = asSigned(wrap(seed) + static_cast<uint32_t>(OPEN_SIMPLEX2S_SEED_OFFSET));
    }

    xr += vx * warpAmp;
    yr += vy * warpAmp;
    zr += vz * warpAmp;
}

// Each octave gets its own seed, so octaves do not repeat one pattern at different scales. The sum
// wraps, so the largest int32 is followed by the smallest instead of overflowing.
inline int32_t nextSeed(int32_t seed) {
    return asSigned(wrap(seed) + 1u);
}

}  // namespace

// ---- settings ----

std::optional<FastNoiseLite::NoiseType> FastNoiseLite::noiseTypeFromInt(int32_t value) {
    if (value < 0 || value > static_cast<int32_t>(NoiseType::Value)) {
        return std::nullopt;
    }
    return static_cast<NoiseType>(value);
}

std::optional<FastNoiseLite::RotationType3D> FastNoiseLite::rotationType3DFromInt(int32_t value) {
    if (value < 0 || value > static_cast<int32_t>(RotationType3D::ImproveXZPlanes)) {
        return std::nullopt;
    }
    return static_cast<RotationType3D>(value);
}

std::optional<FastNoiseLite::FractalType> FastNoiseLite::fractalTypeFromInt(int32_t value) {
    if (value < 0 || value > static_cast<int32_t>(FractalType::DomainWarpIndependent)) {
        return std::nullopt;
    }
    return static_cast<FractalType>(value);
}

std::optional<FastNoiseLite::CellularDistanceFunction> FastNoiseLite::cellularDistanceFunctionFromInt(
    int32_t value) {
    if (value < 0 || value > static_cast<int32_t>(CellularDistanceFunction::Hybrid)) {
        return std::nullopt;
    }
    return static_cast<CellularDistanceFunction>(value);
}

std::optional<FastNoiseLite::CellularReturnType> FastNoiseLite::cellularReturnTypeFromInt(int32_t value) {
    if (value < 0 || value > static_cast<int32_t>(CellularReturnType::Distance2Div)) {
        return std::nullopt;
    }
    return static_cast<CellularReturnType>(value);
}

std::optional<FastNoiseLite::DomainWarpType> FastNoiseLite::domainWarpTypeFromInt(int32_t value) {
    if (value < 0 || value > static_cast<int32_t>(DomainWarpType::BasicGrid)) {
        return std::nullopt;
    }
    return static_cast<DomainWarpType>(value);
}

// The default 3-D transform depends on the noise type, so it is recomputed with each change.
void FastNoiseLite::setNoiseType(NoiseType noiseType) {
    noiseType_ = noiseType;
    updateTransformType3D();
}

// The rotation governs both noise and warp coordinates, so both derived transforms are refreshed.
void FastNoiseLite::setRotationType3D(RotationType3D rotationType3D) {
    rotationType3D_ = rotationType3D;
    updateTransformType3D();
    updateWarpTransformType3D();
}

// The normaliser depends on the octave count and the gain, so changing either recomputes it.
void FastNoiseLite::setFractalOctaves(int32_t octaves) {
    octaves_ = octaves;
    calculateFractalBounding();
}

void FastNoiseLite::setFractalGain(float gain) {
    gain_ = gain;
    calculateFractalBounding();
}

void FastNoiseLite::setDomainWarpType(DomainWarpType domainWarpType) {
    domainWarpType_ = domainWarpType;
    updateWarpTransformType3D();
}

// Stores the reciprocal of the sum of octave amplitudes, so the fractal sum keeps the range of a
// single octave. With gain 0.5 and 3 octaves the sum is 1 + 0.5 + 0.25 = 1.75 and the factor about
// 0.571. The absolute gain is used because amplitudes of alternating sign still add up in size.
// One octave or fewer gives 1.
void FastNoiseLite::calculateFractalBounding() {
    float gain = std::fabs(gain_);
    float amp = gain;
    float ampFractal = 1.0f;
    for (int32_t i = 1; i < octaves_; i++) {
        ampFractal += amp;
        amp *= gain;
    }
    fractalBounding_ = 1 / ampFractal;
}

// An explicit plane rotation takes precedence over the noise type. Otherwise only the two
// OpenSimplex2 types are rotated, as their 3-D kernels work on cube lattices whose axes would show
// in the output.
void FastNoiseLite::updateTransformType3D() {
    switch (rotationType3D_) {
    case RotationType3D::ImproveXYPlanes:
        transformType3D_ = TransformType3D::ImproveXYPlanes;
        break;
    case RotationType3D::ImproveXZPlanes:
        transformType3D_ = TransformType3D::ImproveXZPlanes;
        break;
    default:
        transformType3D_ = (noiseType_ == NoiseType::OpenSimplex2 || noiseType_ == NoiseType::OpenSimplex2S)
                               ? TransformType3D::DefaultOpenSimplex2
                               : TransformType3D::None;
        break;
    }
}

// Same decision as updateTransformType3D, but driven by the warp type, so noise and warp on one
// object can use different transforms.
void FastNoiseLite::updateWarpTransformType3D() {
    switch (rotationType3D_) {
    case RotationType3D::ImproveXYPlanes:
        warpTransformType3D_ = TransformType3D::ImproveXYPlanes;
        break;
    case RotationType3D::ImproveXZPlanes:
        warpTransformType3D_ = TransformType3D::ImproveXZPlanes;
        break;
    default:
        warpTransformType3D_ =
            (domainWarpType_ == DomainWarpType::OpenSimplex2 || domainWarpType_ == DomainWarpType::OpenSimplex2Reduced)
                ? TransformType3D::DefaultOpenSimplex2
                : TransformType3D::None;
        break;
    }
}

// ---- coordinate transforms ----

namespace {

// Changes the coordinates in place. All three cases preserve lengths, up to rounding, so they do
// not alter the frequency.
inline void transform3D(FastNoiseLite::TransformType3D type, float& x, float& y, float& z) {
    switch (type) {
    case FastNoiseLite::TransformType3D::ImproveXYPlanes: {
        // Turns the z axis onto the cube diagonal: (0, 0, 1) becomes about (-0.577, -0.577,
        // 0.577). The sum x + y must be taken before x changes, and z must be scaled before x and
        // y subtract it; only then does z receive its share of the sum.
        float xy = x + y;
        float s2 = xy * -0.211324865405187f;
        z *= 0.577350269189626f;
        x += s2 - z;
        y = y + s2 - z;
        z += xy * 0.577350269189626f;
        break;
    }
    case FastNoiseLite::TransformType3D::ImproveXZPlanes: {
        // The same rotation with y and z exchanged, so here y is the axis turned onto the
        // diagonal.
        float xz = x + z;
        float s2 = xz * -0.211324865405187f;
        y *= 0.577350269189626f;
        x += s2 - y;
        z += s2 - y;
        y += xz * 0.577350269189626f;
        break;
    }
    case FastNoiseLite::TransformType3D::DefaultOpenSimplex2: {
        // A rotation, not a skew: the cube lattice is viewed along its main diagonal.
        float r = (x + y + z) * R3;
        // For (1, 0, 0), r is 2/3 and the result is (-1/3, 2/3, 2/3), still of length 1. Points on
        // the main diagonal stay where they are. r has to be computed first, because each line
        // overwrites a coordinate that it contains.
        x = r - x;
        y = r - y;
        z = r - z;
        break;
    }
    default:
        break;
    }
}

}  // namespace

// Scales first and then skews for the two simplex types, so that their triangular grid becomes a
// square one and flooring finds the cell. The kernels undo this with G2. The 3-D rotation setting
// has no effect here.
void FastNoiseLite::transformNoiseCoordinate(float& x, float& y) const {
    x *= frequency_;
    y *= frequency_;
    if (noiseType_ == NoiseType::OpenSimplex2 || noiseType_ == NoiseType::OpenSimplex2S) {
        float t = (x + y) * F2;
        x += t;
        y += t;
    }
}

void FastNoiseLite::transformNoiseCoordinate(float& x, float& y, float& z) const {
    x *= frequency_;
    y *= frequency_;
    z *= frequency_;
    transform3D(transformType3D_, x, y, z);
}

// Leaves out the frequency, unlike the noise version. The warp kernels apply it themselves, since
// it changes from octave to octave.
void FastNoiseLite::transformDomainWarpCoordinate(float& x, float& y) const {
    if (domainWarpType_ == DomainWarpType::OpenSimplex2 || domainWarpType_ == DomainWarpType::OpenSimplex2Reduced) {
        float t = (x + y) * F2;
        x += t;
        y += t;
    }
}

void FastNoiseLite::transformDomainWarpCoordinate(float& x, float& y, float& z) const {
    transform3D(warpTransformType3D_, x, y, z);
}

// ---- noise ----

float FastNoiseLite::getNoise(float x, float y) const {
    const NoiseSampleScope sampled(NoiseSample::Call::LITE_2D, this, x, y, 0.0f);
    transformNoiseCoordinate(x, y);
    switch (fractalType_) {
    case FractalType::FBm:
        return genFractalFBm(x, y);
    case FractalType::Ridged:
        return genFractalRidged(x, y);
    case FractalType::PingPong:
        return genFractalPingPong(x, y);
    default:
        return genNoiseSingle(seed_, x, y);
    }
}

float FastNoiseLite::getNoise(float x, float y, float z) const {
    const NoiseSampleScope sampled(NoiseSample::Call::LITE_3D, this, x, y, z);
    transformNoiseCoordinate(x, y, z);
    switch (fractalType_) {
    case FractalType::FBm:
        return genFractalFBm(x, y, z);
    case FractalType::Ridged:
        return genFractalRidged(x, y, z);
    case FractalType::PingPong:
        return genFractalPingPong(x, y, z);
    default:
        return genNoiseSingle(seed_, x, y, z);
    }
}

// The inputs must already be transformed for the current noise type. The final return covers a
// stored value that matches no enumerator.
float FastNoiseLite::genNoiseSingle(int32_t seed, float x, float y) const {
    switch (noiseType_) {
    case NoiseType::OpenSimplex2:
        return singleSimplex2(seed, x, y);
    case NoiseType::OpenSimplex2S:
        return singleOpenSimplex2S2(seed, x, y);
    case NoiseType::Cellular:
        return singleCellular(seed, x, y);
    case NoiseType::Perlin:
        return singlePerlin2(seed, x, y);
    case NoiseType::ValueCubic:
        return singleValueCubic2(seed, x, y);
    case NoiseType::Value:
        return singleValue2(seed, x, y);
    }
    return 0;
}

float FastNoiseLite::genNoiseSingle(int32_t seed, float x, float y, float z) const {
    switch (noiseType_) {
    case NoiseType::OpenSimplex2:
        return singleOpenSimplex2_3(seed, x, y, z);
    case NoiseType::OpenSimplex2S:
        return singleOpenSimplex2S3(seed, x, y, z);
    case NoiseType::Cellular:
        return singleCellular(seed, x, y, z);
    case NoiseType::Perlin:
        return singlePerlin3(seed, x, y, z);
    case NoiseType::ValueCubic:
        return singleValueCubic3(seed, x, y, z);
    case NoiseType::Value:
        return singleValue3(seed, x, y, z);
    }
    return 0;
}

// Adds octaves of rising frequency and changing amplitude. The transform ran once beforehand;
// because it is linear, multiplying the transformed coordinates by the lacunarity equals
// transforming the scaled ones. With zero or fewer octaves the result is 0.
float FastNoiseLite::genFractalFBm(float x, float y) const {
    int32_t seed = seed_;
    float sum = 0;
    float amp = fractalBounding_;
    for (int32_t i = 0; i < octaves_; i++) {
        float noise = genNoiseSingle(seed, x, y);
        seed = nextSeed(seed);
        sum += noise * amp;
        // Lets a low octave damp the finer ones. With strength 0 the factor is 1; with strength 1,
        // noise of -1 gives 0 and silences the rest, and noise of 0 gives 0.5. The limit of 2
        // keeps noise slightly above 1 from amplifying them.
        amp *= lerp(1.0f, fastMin(noise + 1, 2) * 0.5f, weightedStrength_);
        x *= lacunarity_;
        y *= lacunarity_;
        amp *= gain_;
    }
    return sum;
}

float FastNoiseLite::genFractalFBm(float x, float y, float z) const {
    int32_t seed = seed_;
    float sum = 0;
    float amp = fractalBounding_;
    for (int32_t i = 0; i < octaves_; i++) {
        float noise = genNoiseSingle(seed, x, y, z);
        seed = nextSeed(seed);
        sum += noise * amp;
        // The weight uses this octave's noise and so applies from the next octave on, after the
        // current one has been added.
        amp *= lerp(1.0f, (noise + 1) * 0.5f, weightedStrength_);
        x *= lacunarity_;
        y *= lacunarity_;
        z *= lacunarity_;
        amp *= gain_;
    }
    return sum;
}

// Folding the noise at zero turns its zero crossings into sharp crests: noise 0 contributes the
// full amplitude, while 1 and -1 both contribute its negative. A value of -0.25 becomes 0.25 and
// adds 0.5 times the amplitude.
float FastNoiseLite::genFractalRidged(float x, float y) const {
    int32_t seed = seed_;
    float sum = 0;
    float amp = fractalBounding_;
    for (int32_t i = 0; i < octaves_; i++) {
        float noise = std::fabs(genNoiseSingle(seed, x, y));
        seed = nextSeed(seed);
        sum += (noise * -2 + 1) * amp;
        // Weights by 1 - noise, so ridges, where the folded noise is near 0, keep their fine
        // detail and valleys lose it.
        amp *= lerp(1.0f, 1 - noise, weightedStrength_);
        x *= lacunarity_;
        y *= lacunarity_;
        amp *= gain_;
    }
    return sum;
}

// Follows the 2-D version, with z scaled along with x and y in each octave.
float FastNoiseLite::genFractalRidged(float x, float y, float z) const {
    int32_t seed = seed_;
    float sum = 0;
    float amp = fractalBounding_;
    for (int32_t i = 0; i < octaves_; i++) {
        float noise = std::fabs(genNoiseSingle(seed, x, y, z));
        seed = nextSeed(seed);
        sum += (noise * -2 + 1) * amp;
        amp *= lerp(1.0f, 1 - noise, weightedStrength_);
        x *= lacunarity_;
        y *= lacunarity_;
        z *= lacunarity_;
        amp *= gain_;
    }
    return sum;
}

float FastNoiseLite::genFractalPingPong(float x, float y) const {
    int32_t seed = seed_;
    float sum = 0;
    float amp = fractalBounding_;
    for (int32_t i = 0; i < octaves_; i++) {
        float noise = pingPong((genNoiseSingle(seed, x, y) + 1) * pingPongStrength_);
        seed = nextSeed(seed);
        sum += (noise - 0.5f) * 2 * amp;
        amp *= lerp(1.0f, noise, weightedStrength_);
        x *= lacunarity_;
        y *= lacunarity_;
        amp *= gain_;
    }
    return sum;
}

float FastNoiseLite::genFractalPingPong(float x, float y, float z) const {
    int32_t seed = seed_;
    float sum = 0;
    float amp = fractalBounding_;
    for (int32_t i = 0; i < octaves_; i++) {
        float noise = pingPong((genNoiseSingle(seed, x, y, z) + 1) * pingPongStrength_);
        seed = nextSeed(seed);
        sum += (noise - 0.5f) * 2 * amp;
        // The folded value, not the raw noise, sets the weight, so the bright bands keep the most
        // detail.
        amp *= lerp(1.0f, noise, weightedStrength_);
        x *= lacunarity_;
        y *= lacunarity_;
        z *= lacunarity_;
        amp *= gain_;
    }
    return sum;
}

// ---- cellular ----

float FastNoiseLite::cellularResult(float distance0, float distance1, uint32_t closestHash) const {
    // The comparisons use the order of the enumerators: CellValue must come before Distance, and
    // the types that read the second distance must come from Distance2 on. This way a root is
    // taken only for distances that the result uses, and none for CellValue.
    if (cellularDistanceFunction_ == CellularDistanceFunction::Euclidean &&
        cellularReturnType_ >= CellularReturnType::Distance) {
        distance0 = std::sqrt(distance0);
        if (cellularReturnType_ >= CellularReturnType::Distance2) {
            distance1 = std::sqrt(distance1);
        }
    }

    switch (cellularReturnType_) {
    case CellularReturnType::CellValue:
        // Uses the hash of the closest point, so the value is constant throughout a cell.
        return hashToUnit(closestHash);
    case CellularReturnType::Distance:
        // Subtracting 1 moves distances, which start at 0, into the range around zero used by the
        // other noise types. A distance of 0.3 gives -0.7.
        return distance0 - 1;
    case CellularReturnType::Distance2:
        return distance1 - 1;
    case CellularReturnType::Distance2Add:
        return (distance1 + distance0) * 0.5f - 1;
    case CellularReturnType::Distance2Sub:
        return distance1 - distance0 - 1;
    case CellularReturnType::Distance2Mul:
        return distance1 * distance0 * 0.5f - 1;
    case CellularReturnType::Distance2Div:
        // The first distance is never the larger one, so the quotient is at most 1 and the result
        // at most 0.
        return distance0 / distance1 - 1;
    }
    return 0;
}

namespace {

using DistanceFunction = FastNoiseLite::CellularDistanceFunction;

// Euclidean and EuclideanSq share the squared distance (the root is taken at the end).
template <DistanceFunction FUNCTION>
inline float cellularDistance(float vecX, float vecY) {
    if constexpr (FUNCTION == DistanceFunction::Manhattan) {
        return std::fabs(vecX) + std::fabs(vecY);
    } else if constexpr (FUNCTION == DistanceFunction::Hybrid) {
        return (std::fabs(vecX) + std::fabs(vecY)) + (vecX * vecX + vecY * vecY);
    } else {
        return vecX * vecX + vecY * vecY;
    }
}

template <DistanceFunction FUNCTION>
inline float cellularDistance(float vecX, float vecY, float vecZ) {
    if constexpr (FUNCTION == DistanceFunction::Manhattan) {
        return std::fabs(vecX) + std::fabs(vecY) + std::fabs(vecZ);
    } else if constexpr (FUNCTION == DistanceFunction::Hybrid) {
        return (std::fabs(vecX) + std::fabs(vecY) + std::fabs(vecZ)) + (vecX * vecX + vecY * vecY + vecZ * vecZ);
    } else {
        return vecX * vecX + vecY * vecY + vecZ * vecZ;
    }
}

// The two smallest distances of a cell search and the hash of the closest cell.
struct CellularSearch {
    // Both start equal and far above ordinary cell distances, so the first candidates replace them
    // and distance0 <= distance1 holds from the beginning.
    float distance0 = 1e10f;
    float distance1 = 1e10f;
    uint32_t closestHash = 0;

    // Written as selects: which cell is closer changes at random from sample to sample.
    void add(float newDistance, uint32_t hash) {
        // Must run before distance0 changes, since the old minimum may become the second one. From
        // 0.2 and 0.5, a new 0.1 gives max(min(0.5, 0.1), 0.2) = 0.2 and then a minimum of 0.1; a
        // new 0.3 gives 0.3 and leaves the minimum alone.
        distance1 = fastMax(fastMin(distance1, newDistance), distance0);
        // The strict comparison means that, on a tie, the cell visited first keeps its hash.
        const bool closer = newDistance < distance0;
        closestHash = closer ? hash : closestHash;
        distance0 = closer ? newDistance : distance0;
    }
};

// Three cells per axis around the nearest lattice point, whatever the coordinates; the
// distance function is chosen once per sample, not once per cell.
template <DistanceFunction FUNCTION>
CellularSearch searchCells(int32_t seed, float x, float y, float jitter) {
    int32_t xr = fastRound(x);
    int32_t yr = fastRound(y);
    CellularSearch search;
    // Starts one cell before the nearest. The subtraction is done in unsigned arithmetic, so it
    // wraps even at the smallest int32.
    uint32_t xPrimed = primed(asSigned(wrap(xr) - 1u), PRIME_X);
    uint32_t yPrimedBase = primed(asSigned(wrap(yr) - 1u), PRIME_Y);
    for (uint32_t xStep = 0; xStep < 3; xStep++) {
        int32_t xi = asSigned(wrap(xr) - 1u + xStep);
        // Each column starts again from the first row.
        uint32_t yPrimed = yPrimedBase;
        for (uint32_t yStep = 0; yStep < 3; yStep++) {
            int32_t yi = asSigned(wrap(yr) - 1u + yStep);
            uint32_t hash = hash2(seed, xPrimed, yPrimed);
            uint32_t index = hash & (255u << 1);

            // Vector from the sample to the cell's displaced point. The lattice difference is
            // taken first, because adding the small displacement to a large coordinate would round
            // much of it away. The same hash later supplies the cell value.
            float vecX = (static_cast<float>(xi) - x) + LITE_RAND_VECS_2D[index] * jitter;
            float vecY = (static_cast<float>(yi) - y) + LITE_RAND_VECS_2D[index | 1] * jitter;
            search.add(cellularDistance<FUNCTION>(vecX, vecY), hash);
            yPrimed += PRIME_Y;
        }
        xPrimed += PRIME_X;
    }
    return search;
}

template <DistanceFunction FUNCTION>
CellularSearch searchCells(int32_t seed, float x, float y, float z, float jitter) {
    int32_t xr = fastRound(x);
    int32_t yr = fastRound(y);
    int32_t zr = fastRound(z);
    CellularSearch search;
    uint32_t xPrimed = primed(asSigned(wrap(xr) - 1u), PRIME_X);
    uint32_t yPrimedBase = primed(asSigned(wrap(yr) - 1u), PRIME_Y);
    uint32_t zPrimedBase = primed(asSigned(wrap(zr) - 1u), PRIME_Z);
    for (uint32_t xStep = 0; xStep < 3; xStep++) {
        int32_t xi = asSigned(wrap(xr) - 1u + xStep);
        uint32_t yPrimed = yPrimedBase;
        for (uint32_t yStep = 0; yStep < 3; yStep++) {
            int32_t yi = asSigned(wrap(yr) - 1u + yStep);
            uint32_t zPrimed = zPrimedBase;
            for (uint32_t zStep = 0; zStep < 3; zStep++) {
                int32_t zi = asSigned(wrap(zr) - 1u + zStep);
                uint32_t hash = hash3(seed, xPrimed, yPrimed, zPrimed);
                uint32_t index = hash & (255u << 2);

                float vecX = (static_cast<float>(xi) - x) + LITE_RAND_VECS_3D[index] * jitter;
                float vecY = (static_cast<float>(yi) - y) + LITE_RAND_VECS_3D[index | 1] * jitter;
                float vecZ = (static_cast<float>(zi) - z) + LITE_RAND_VECS_3D[index | 2] * jitter;
                search.add(cellularDistance<FUNCTION>(vecX, vecY, vecZ), hash);
                zPrimed += PRIME_Z;
            }
            yPrimed += PRIME_Y;
        }
        xPrimed += PRIME_X;
    }
    return search;
}

}  // namespace

// The distance function becomes a template argument here, which keeps the choice out of the inner
// loops. Euclidean shares the default branch with the squared form, and cellularResult takes the
// root afterwards.
float FastNoiseLite::singleCellular(int32_t seed, float x, float y) const {
    const float jitter = 0.43701595f * cellularJitter_;
    CellularSearch search;
    switch (cellularDistanceFunction_) {
    case CellularDistanceFunction::Manhattan:
        search = searchCells<DistanceFunction::Manhattan>(seed, x, y, jitter);
        break;
    case CellularDistanceFunction::Hybrid:
        search = searchCells<DistanceFunction::Hybrid>(seed, x, y, jitter);
        break;
    default:
        search = searchCells<DistanceFunction::EuclideanSq>(seed, x, y, jitter);
        break;
    }
    return cellularResult(search.distance0, search.distance1, search.closestHash);
}

float FastNoiseLite::singleCellular(int32_t seed, float x, float y, float z) const {
    // The jitter factor is smaller than in 2-D, so at the same setting the table vectors are
    // scaled down more.
    const float jitter = 0.39614353f * cellularJitter_;
    CellularSearch search;
    switch (cellularDistanceFunction_) {
    case CellularDistanceFunction::Manhattan:
        search = searchCells<DistanceFunction::Manhattan>(seed, x, y, z, jitter);
        break;
    case CellularDistanceFunction::Hybrid:
        search = searchCells<DistanceFunction::Hybrid>(seed, x, y, z, jitter);
        break;
    default:
        search = searchCells<DistanceFunction::EuclideanSq>(seed, x, y, z, jitter);
        break;
    }
    return cellularResult(search.distance0, search.distance1, search.closestHash);
}

// ---- domain warp ----

void FastNoiseLite::domainWarp(float& x, float& y) const {
    const NoiseSampleScope sampled(NoiseSample::Call::LITE_WARP_2D, this, x, y, 0.0f);
    switch (fractalType_) {
    case FractalType::DomainWarpProgressive:
        domainWarpFractalProgressive(x, y);
        break;
    case FractalType::DomainWarpIndependent:
        domainWarpFractalIndependent(x, y);
        break;
    default:
        domainWarpSingle(x, y);
        break;
    }
}

void FastNoiseLite::domainWarp(float& x, float& y, float& z) const {
    const NoiseSampleScope sampled(NoiseSample::Call::LITE_WARP_3D, this, x, y, z);
    switch (fractalType_) {
    case FractalType::DomainWarpProgressive:
        domainWarpFractalProgressive(x, y, z);
        break;
    case FractalType::DomainWarpIndependent:
        domainWarpFractalIndependent(x, y, z);
        break;
    default:
        domainWarpSingle(x, y, z);
        break;
    }
}

// Scales the amplitude by a constant for each algorithm, because their raw vector sums differ in
// size. The grid variant needs none, as it only blends table vectors. The displacement is added to
// xr and yr.
void FastNoiseLite::doSingleDomainWarp(int32_t seed, float amp, float freq, float x, float y, float& xr,
                                       float& yr) const {
    switch (domainWarpType_) {
    case DomainWarpType::OpenSimplex2:
        singleDomainWarpSimplexGradient2(seed, amp * 38.283687591552734375f, freq, x, y, xr, yr, false);
        break;
    case DomainWarpType::OpenSimplex2Reduced:
        // Direct table vectors are not reduced by a gradient product, so the reduced variant needs
        // a smaller factor than the full one.
        singleDomainWarpSimplexGradient2(seed, amp * 16.0f, freq, x, y, xr, yr, true);
        break;
    case DomainWarpType::BasicGrid:
        singleDomainWarpBasicGrid2(seed, amp, freq, x, y, xr, yr);
        break;
    }
}

void FastNoiseLite::doSingleDomainWarp(int32_t seed, float amp, float freq, float x, float y, float z, float& xr,
                                       float& yr, float& zr) const {
    switch (domainWarpType_) {
    case DomainWarpType::OpenSimplex2:
        singleDomainWarpOpenSimplex2Gradient3(seed, amp * 32.69428253173828125f, freq, x, y, z, xr, yr, zr, false);
        break;
    case DomainWarpType::OpenSimplex2Reduced:
        singleDomainWarpOpenSimplex2Gradient3(seed, amp * 7.71604938271605f, freq, x, y, z, xr, yr, zr, true);
        break;
    case DomainWarpType::BasicGrid:
        singleDomainWarpBasicGrid3(seed, amp, freq, x, y, z, xr, yr, zr);
        break;
    }
}

// The copies are transformed for the lookup while the displacement goes to the untransformed x and
// y, so the caller gets a result in its own space. The normaliser applies here as well: with 3
// octaves and gain 0.5, an amplitude of 70 acts as 40 although only one step runs.
void FastNoiseLite::domainWarpSingle(float& x, float& y) const {
    float xs = x;
    float ys = y;
    transformDomainWarpCoordinate(xs, ys);
    doSingleDomainWarp(seed_, domainWarpAmp_ * fractalBounding_, frequency_, xs, ys, x, y);
}

void FastNoiseLite::domainWarpSingle(float& x, float& y, float& z) const {
    float xs = x;
    float ys = y;
    float zs = z;
    transformDomainWarpCoordinate(xs, ys, zs);
    doSingleDomainWarp(seed_, domainWarpAmp_ * fractalBounding_, frequency_, xs, ys, zs, x, y, z);
}

// Each octave samples at the position left by the earlier ones, so the warps build on each other.
// For this reason the copy and its transform sit inside the loop. With no octaves the coordinates
// stay unchanged.
void FastNoiseLite::domainWarpFractalProgressive(float& x, float& y) const {
    int32_t seed = seed_;
    float amp = domainWarpAmp_ * fractalBounding_;
    float freq = frequency_;
    for (int32_t i = 0; i < octaves_; i++) {
        float xs = x;
        float ys = y;
        transformDomainWarpCoordinate(xs, ys);
        doSingleDomainWarp(seed, amp, freq, xs, ys, x, y);
        seed = nextSeed(seed);
        // Updated after use, so the first octave runs with the plain frequency and the normalised
        // amplitude.
        amp *= gain_;
        freq *= lacunarity_;
    }
}

void FastNoiseLite::domainWarpFractalProgressive(float& x, float& y, float& z) const {
    int32_t seed = seed_;
    float amp = domainWarpAmp_ * fractalBounding_;
    float freq = frequency_;
    for (int32_t i = 0; i < octaves_; i++) {
        float xs = x;
        float ys = y;
        float zs = z;
        transformDomainWarpCoordinate(xs, ys, zs);
        doSingleDomainWarp(seed, amp, freq, xs, ys, zs, x, y, z);
        seed = nextSeed(seed);
        amp *= gain_;
        freq *= lacunarity_;
    }
}

// Every octave samples at the original position, and only the displacements add up. The transform
// can therefore run once before the loop. Moving it inside would read x and y after they changed
// and turn this into the progressive form.
void FastNoiseLite::domainWarpFractalIndependent(float& x, float& y) const {
    float xs = x;
    float ys = y;
    transformDomainWarpCoordinate(xs, ys);
    int32_t seed = seed_;
    float amp = domainWarpAmp_ * fractalBounding_;
    float freq = frequency_;
    for (int32_t i = 0; i < octaves_; i++) {
        doSingleDomainWarp(seed, amp, freq, xs, ys, x, y);
        seed = nextSeed(seed);
        amp *= gain_;
        freq *= lacunarity_;
    }
}

void FastNoiseLite::domainWarpFractalIndependent(float& x, float& y, float& z) const {
    float xs = x;
    float ys = y;
    float zs = z;
    transformDomainWarpCoordinate(xs, ys, zs);
    int32_t seed = seed_;
    float amp = domainWarpAmp_ * fractalBounding_;
    float freq = frequency_;
    for (int32_t i = 0; i < octaves_; i++) {
        // Reads the fixed copies and adds to the caller's x, y and z, so the order of octaves
        // affects the result only through rounding.
        doSingleDomainWarp(seed, amp, freq, xs, ys, zs, x, y, z);
        seed = nextSeed(seed);
        amp *= gain_;
        freq *= lacunarity_;
    }
}
