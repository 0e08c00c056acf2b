#pragma once
#include <cstdint>
#include <vector>

#include "foundation/FixedPoint.h"

// Float geometry for rendering and placement (never simulation state). The library
// is built without floating-point contraction or fast-math, so these round the same
// on every machine.

// World coordinates are 32-bit words: sums of content or record values are made in 64
// bits and wrapped to them, as a host record may name any position and size.
inline int32_t wrappedCoordinate(int64_t value) {
    return static_cast<int32_t>(value);
}

struct Float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    bool operator==(const Float3&) const = default;
};

struct Int3 {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    bool operator==(const Int3&) const = default;
};

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    Quaternion operator*(const Quaternion& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }

    // Rotates v by this unit quaternion.
    Float3 rotateVector(const Float3& v) const;
};

// Sine and cosine of an angle in radians, correctly rounded to float for any angle a
// placement uses and the same bits on every machine and compiler: the C library's
// sinf/cosf may differ in the last bit between libraries, and the rotation tables built
// from them are read by placement, where peers must agree.
void sinCosRadians(float radians, float& sine, float& cosine);

// Angles in degrees; the rotation about z first, then x, then y (q = qy * qx * qz).
Quaternion eulerDegreesToQuaternion(float x, float y, float z);

// Sixteen floats in column order; the transforms built here end in the row (0, 0, 0, 1).
struct Matrix4x4 {
    float m[16] = {};

    float at(int row, int column) const { return m[column * 4 + row]; }

    // Inline: the item rendering builds one per item and tick.
    static Matrix4x4 TRS(const Float3& position, const Quaternion& rotation, const Float3& scale);
};

inline Matrix4x4 Matrix4x4::TRS(const Float3& p, const Quaternion& q, const Float3& s) {
    const float x = q.x;
    const float y = q.y;
    const float z = q.z;
    const float w = q.w;
    Matrix4x4 r;
    r.m[0] = (1.0f - 2.0f * (y * y + z * z)) * s.x;
    r.m[1] = (2.0f * (x * y + w * z)) * s.x;
    r.m[2] = (2.0f * (x * z - w * y)) * s.x;
    r.m[3] = 0.0f;
    r.m[4] = (2.0f * (x * y - w * z)) * s.y;
    r.m[5] = (1.0f - 2.0f * (x * x + z * z)) * s.y;
    r.m[6] = (2.0f * (y * z + w * x)) * s.y;
    r.m[7] = 0.0f;
    r.m[8] = (2.0f * (x * z + w * y)) * s.z;
    r.m[9] = (2.0f * (y * z - w * x)) * s.z;
    r.m[10] = (1.0f - 2.0f * (x * x + y * y)) * s.z;
    r.m[11] = 0.0f;
    r.m[12] = p.x;
    r.m[13] = p.y;
    r.m[14] = p.z;
    r.m[15] = 1.0f;
    return r;
}

// A box as savegames store it: minimum corner, size and end corner.
struct AABBData {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t z0 = 0;
    int32_t wx = 0;
    int32_t wy = 0;
    int32_t wz = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t z1 = 0;
};

// An integer box covering x to x2 - 1 (and so on), one link of an object's box chain.
// The head of a chain is a member of its owner; every further box is allocated and
// belongs to the chain (deleteChain frees them).
struct AABB {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t wx = 0;
    int32_t wy = 0;
    int32_t wz = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
    int32_t z2 = 0;
    AABB* next = nullptr;

    // Minimum corner and size; the end corner follows.
    void set(int32_t minX, int32_t minY, int32_t minZ, int32_t sizeX, int32_t sizeY, int32_t sizeZ);

    // Both boxes share a block (half-open on all three axes).
    bool overlaps(const AABB& o) const {
        return x < o.x2 && o.x < x2 && y < o.y2 && o.y < y2 && z < o.z2 && o.z < z2;
    }

    // This box (without its link) grown by the blocks on every side. A side that would
    // leave the 32-bit block range stops at its end: no block lies beyond it.
    AABB grownBy(int32_t blocks) const { return grownBy(blocks, blocks); }
    // The same, by one number of blocks in x and z and another in y.
    AABB grownBy(int64_t horizontal, int64_t vertical) const;

    // Draws the unit box scaled and moved onto this one.
    Matrix4x4 toDrawMatrix() const;

    // The nine values of this box, without the link.
    AABBData toData() const;

    // The first box becomes the head, each further one a new box linked after it, in
    // order; the head's chain must be empty. Nothing changes for an empty list.
    static void buildChainFromVector(const std::vector<AABBData>& boxes, AABB& head);
    // Frees every box linked after this one.
    void deleteChain();
};

// A block area and the range of 32-block chunks it touches, both corners included.
struct WorldAreaBounds {
    int32_t minChunkX = 0;
    int32_t minChunkZ = 0;
    int32_t maxChunkX = 0;
    int32_t maxChunkZ = 0;
    Int3 minWorldPos;
    Int3 maxWorldPos;

    // Reversed corners are logged, not refused.
    WorldAreaBounds(const Int3& minWorldPos, const Int3& maxWorldPos);
};

// [slope][yaw]: slope 0 flat, 1 +26.5 and 2 -26.5 degrees about z; yaw 0, 90, 180, 270.
constexpr int ROTATION_SLOPES = 3;
constexpr int ROTATION_YAWS = 4;
constexpr int ROTATION_FLAT = 0;
constexpr int ROTATION_RISING = 1;
constexpr int ROTATION_FALLING = 2;
extern const Quaternion ROTATION_YAW_SLOPE[ROTATION_SLOPES][ROTATION_YAWS];

// Samples count points of a cubic Bezier curve over x and z (control points are
// three fpm each), turned into an areaX x areaZ area by orientation 0 to 3, with
// 10000 as one block. Writes xs[0..count) and zs[0..count).
void getCubicBezierCurve(const fpm* p0, const fpm* p1, const fpm* p2, const fpm* p3, fpm* xs, fpm* zs,
                         int32_t count, int32_t orientation, fpm areaX, fpm areaZ);
