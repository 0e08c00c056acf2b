// The conversions every lattice coordinate goes through, pinned at the edges where the
// published generators' results depend on the x86 conversion instruction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "world/noise/NoiseMath.h"

namespace {

using namespace noise_math;

TEST(NoiseMath, ConversionsKeepTheInstructionsResultsAtTheEdges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int32_t trunc, floor, round;
    };
    const Case cases[] = {
        {0.0f, 0, 0, 0},
        {-0.0f, 0, 0, 0},
        {0.5f, 0, 0, 1},
        {-0.5f, 0, -1, -1},
        {1.0f, 1, 1, 1},
        // Negative whole numbers floor one lower.
        {-1.0f, -1, -2, -1},
        {-1.5f, -1, -2, -2},
        {2.5f, 2, 2, 3},
        {2147483520.0f, 2147483520, 2147483520, 2147483520},
        {-2147483648.0f, INT32_MIN, INT32_MAX, INT32_MIN},
        // Out of range and NaN: the instruction's INT32_MIN, one lower wraps.
        {2147483648.0f, INT32_MIN, INT32_MIN, INT32_MIN},
        {-3e9f, INT32_MIN, INT32_MAX, INT32_MIN},
        {inf, INT32_MIN, INT32_MIN, INT32_MIN},
        {-inf, INT32_MIN, INT32_MAX, INT32_MIN},
        {nan, INT32_MIN, INT32_MAX, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(truncToInt32(c.value), c.trunc) << c.value;
        EXPECT_EQ(fastFloor(c.value), c.floor) << c.value;
        EXPECT_EQ(fastRound(c.value), c.round) << c.value;
    }
}

}  // namespace
