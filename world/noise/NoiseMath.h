#pragma once
// Arithmetic shared by both noise generators. Lattice hashing wraps on 32 bits, so it is
// done in uint32_t (defined behaviour, also under the sanitizers); floats stay IEEE single
// precision and the build forms no fused multiply-add, so every value is reproducible.
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace noise_math {

// Float to int32 truncation as the x86 conversion instruction does it: values outside the
// int32 range and NaN give INT32_MIN. Plain casts would be undefined there, and huge
// frequencies or coordinates from the host do reach these conversions.
inline int32_t truncToInt32(float value) {
#if defined(__SSE__)
    // The instruction itself: no range test and branch on every lattice coordinate.
    return _mm_cvtt_ss2si(_mm_set_ss(value));
#else
    if (value >= -2147483648.0f && value < 2147483648.0f) {
        return static_cast<int32_t>(value);
    }
    return INT32_MIN;
#endif
}

inline uint32_t wrap(int32_t value) {
    return static_cast<uint32_t>(value);
}
inline int32_t asSigned(uint32_t value) {
    return static_cast<int32_t>(value);
}

// Floor that sends negative whole numbers one lower (-1.0 floors to -2): the published
// generators do this and their lattices depend on it.
inline int32_t fastFloor(float f) {
    int32_t truncated = truncToInt32(f);
    return f >= 0 ? truncated : asSigned(wrap(truncated) - 1u);
}

inline int32_t fastRound(float f) {
    return f >= 0 ? truncToInt32(f + 0.5f) : truncToInt32(f - 0.5f);
}

inline float lerp(float a, float b, float t) {
    return a + t * (b - a);
}

inline float interpHermite(float t) {
    return t * t * (3 - 2 * t);
}

inline float interpQuintic(float t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}

inline float cubicLerp(float a, float b, float c, float d, float t) {
    float p = (d - c) - (a - b);
    return t * t * t * p + t * t * ((a - b) - p) + t * (c - a) + b;
}

inline float fastMin(float a, float b) {
    return a < b ? a : b;
}
inline float fastMax(float a, float b) {
    return a > b ? a : b;
}

// Simplex skew and unskew factors of two dimensions.
constexpr float SQRT3 = 1.7320508075688772935274463415059f;
constexpr float F2 = 0.5f * (SQRT3 - 1.0f);
constexpr float G2 = (3.0f - SQRT3) / 6.0f;

// Bits of a float as a signed word (the legacy white noise hashes them).
inline int32_t floatBits(float value) {
    return std::bit_cast<int32_t>(value);
}

}  // namespace noise_math

namespace noise_math {

// Float to int32 toward zero, saturating at the int32 range; NaN gives 0. For results
// handed out as integers, where a wrapped sign would be plainly wrong.
inline int32_t truncToInt32Saturating(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (value < -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

}  // namespace noise_math
