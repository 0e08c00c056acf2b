/*
 * Each component is compared as its raw 32-bit pattern, so 0.0 and -0.0 count as different and a
 * NaN can match itself, unlike in a float comparison.
 */
#pragma once
// Rotations every peer computes alike are pinned bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "foundation/Geometry.h"

struct QuaternionBits {
    uint32_t x, y, z, w;
};

inline void expectQuaternionBits(const Quaternion& q, const QuaternionBits& bits, const std::string& where) {
    EXPECT_EQ(std::bit_cast<uint32_t>(q.x), bits.x) << where;
    EXPECT_EQ(std::bit_cast<uint32_t>(q.y), bits.y) << where;
    EXPECT_EQ(std::bit_cast<uint32_t>(q.z), bits.z) << where;
    EXPECT_EQ(std::bit_cast<uint32_t>(q.w), bits.w) << where;
}
