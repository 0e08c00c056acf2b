/*
 * Turns angles into rotations, keeps integer block boxes and samples fixed-point Bezier curves.
 * sinCosRadians feeds eulerDegreesToQuaternion, from which yawSlope fills the rotation table
 * during static initialisation. Boxes hold a corner, a size and the end corner derived from them,
 * and can be linked through next into a chain whose first box belongs to the caller. The curve
 * functions take each point through curveParameter, lerpFixed and writeOrientedPoint, and depend
 * on the fixed-point base in force at the call.
 */
#include "foundation/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <stdexcept>

#include "foundation/Log.h"

// Only basic double arithmetic, which IEEE rounds alike everywhere (the build forbids
// contraction into fused multiply-adds): the angle is reduced by the nearest multiple of
// pi/2 (pi/2 split in two so that the product with the multiple is exact for any angle
// below 2^20 radians), then the Taylor series of sine and cosine on [-pi/4, pi/4], whose
// first left-out terms are below 2^-60, and the result is rounded to float once.
void sinCosRadians(float radians, float& sine, float& cosine) {
    constexpr double TWO_OVER_PI = 0.63661977236758134308;
    constexpr double HALF_PI_HIGH = 1.5707963267341256e+00;
    constexpr double HALF_PI_LOW = 6.0771005065061922e-11;
    // 1/1!, -1/3!, 1/5!, ... and 1/0!, -1/2!, 1/4!, ...
    constexpr double SINE_TERMS[] = {1.0,
                                     -1.0 / 6.0,
                                     1.0 / 120.0,
                                     -1.0 / 5040.0,
                                     1.0 / 362880.0,
                                     -1.0 / 39916800.0,
                                     1.0 / 6227020800.0,
                                     -1.0 / 1307674368000.0,
                                     1.0 / 355687428096000.0};
    constexpr double COSINE_TERMS[] = {1.0,
                                       -1.0 / 2.0,
                                       1.0 / 24.0,
                                       -1.0 / 720.0,
                                       1.0 / 40320.0,
                                       -1.0 / 3628800.0,
                                       1.0 / 479001600.0,
                                       -1.0 / 87178291200.0,
                                       1.0 / 20922789888000.0,
                                       -1.0 / 6402373705728000.0};
    const double angle = radians;
    // Rounds to the nearest whole number of quarter turns. For 3.0 radians, 1.91 + 0.5 gives 2,
    // leaving r near -0.1416; quadrant 2 then negates both results, for a sine of 0.1411 and a
    // cosine of -0.98999.
    const double quarterTurns = std::floor(angle * TWO_OVER_PI + 0.5);
    const double r = (angle - quarterTurns * HALF_PI_HIGH) - quarterTurns * HALF_PI_LOW;
    const double r2 = r * r;
    double s = 0.0;
    // Evaluated from the highest power down, so the smallest terms are summed first.
    for (int i = static_cast<int>(std::size(SINE_TERMS)) - 1; i >= 0; --i) {
        s = s * r2 + SINE_TERMS[i];
    }
    // The sine has only odd powers: the loop summed them with one r taken out, which is put back
    // here.
    s *= r;
    double c = 0.0;
    for (int i = static_cast<int>(std::size(COSINE_TERMS)) - 1; i >= 0; --i) {
        c = c * r2 + COSINE_TERMS[i];
    }
    // The quadrant from the low bits of the (whole) number of quarter turns.
    switch (static_cast<int64_t>(quarterTurns) & 3) {
        case 0:
            sine = static_cast<float>(s);
            cosine = static_cast<float>(c);
            break;
        // One quarter turn on, the sine of the angle is the cosine of r and its cosine is minus
        // the sine of r.
        case 1:
            sine = static_cast<float>(c);
            cosine = static_cast<float>(-s);
            break;
        case 2:
            sine = static_cast<float>(-s);
            cosine = static_cast<float>(-c);
            break;
        // Quadrant 3. Negative angles arrive here correctly too, because -1 & 3 is 3 in two's
        // complement.
        default:
            sine = static_cast<float>(-c);
            cosine = static_cast<float>(s);
            break;
    }
}

// Combines three half-angle rotations so that a vector is turned about z first, then x, then y. A
// y of 90 alone gives about (0, 0.7071, 0, 0.7071). Changing a sign below changes this order or a
// direction of turning.
Quaternion eulerDegreesToQuaternion(float x, float y, float z) {
    constexpr float DEG_TO_RAD = 0.017453292f;
    const float hx = x * DEG_TO_RAD * 0.5f;
    const float hy = y * DEG_TO_RAD * 0.5f;
    const float hz = z * DEG_TO_RAD * 0.5f;
    float sx = 0.0f;
    float cx = 0.0f;
    float sy = 0.0f;
    float cy = 0.0f;
    float sz = 0.0f;
    float cz = 0.0f;
    sinCosRadians(hx, sx, cx);
    sinCosRadians(hy, sy, cy);
    sinCosRadians(hz, sz, cz);
    return {sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz, cx * cy * sz - sx * sy * cz,
            cx * cy * cz + sx * sy * sz};
}

// Uses 2(u.v)u + (w*w - u.u)v + 2w(u x v), with u the x, y, z part, which needs no matrix. The
// quaternion must have unit length, or the result is scaled by its squared length. The 90 degree
// turn about y takes (1, 0, 0) to (0, 0, -1).
Float3 Quaternion::rotateVector(const Float3& v) const {
    const float uv = x * v.x + y * v.y + z * v.z;
    const float uu = x * x + y * y + z * z;
    const float scale = w * w - uu;
    const float crossX = y * v.z - z * v.y;
    const float crossY = z * v.x - x * v.z;
    const float crossZ = x * v.y - y * v.x;
    return {2.0f * uv * x + scale * v.x + 2.0f * w * crossX, 2.0f * uv * y + scale * v.y + 2.0f * w * crossY,
            2.0f * uv * z + scale * v.z + 2.0f * w * crossZ};
}

// Derives the end corner from position and size, so the three stay consistent. The link to the
// next box is left alone, so a box in a chain stays in it.
void AABB::set(int32_t minX, int32_t minY, int32_t minZ, int32_t sizeX, int32_t sizeY, int32_t sizeZ) {
    x = minX;
    y = minY;
    z = minZ;
    wx = sizeX;
    wy = sizeY;
    wz = sizeZ;
    // Summed in 64 bits: an end corner past the i32 range wraps instead of being undefined.
    x2 = static_cast<int32_t>(static_cast<int64_t>(minX) + sizeX);
    y2 = static_cast<int32_t>(static_cast<int64_t>(minY) + sizeY);
    z2 = static_cast<int32_t>(static_cast<int64_t>(minZ) + sizeZ);
}

// Moves the sides outward by horizontal along x and z and by vertical along y; negative amounts
// shrink the box. With x = 10, wx = 4 and horizontal = 3, the new box starts at 7 and is 10 wide.
AABB AABB::grownBy(int64_t horizontal, int64_t vertical) const {
    const auto inRange = [](int64_t value) {
        return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    };
    // Beyond the block range a number of blocks grows no further.
    horizontal = std::clamp<int64_t>(horizontal, INT32_MIN, INT32_MAX);
    // The limits also keep the 64-bit sums below from overflowing, whatever amounts the caller
    // passes.
    vertical = std::clamp<int64_t>(vertical, INT32_MIN, INT32_MAX);
    const int32_t minX = inRange(int64_t{x} - horizontal);
    const int32_t minY = inRange(int64_t{y} - vertical);
    const int32_t minZ = inRange(int64_t{z} - horizontal);
    AABB grown;
    // The size is the distance between the two clamped corners, so a side at the edge of the range
    // stops there. It is clamped once more because the full range is wider than an i32 can hold.
    grown.set(minX, minY, minZ, inRange(inRange(int64_t{x} + wx + horizontal) - int64_t{minX}),
              inRange(inRange(int64_t{y} + wy + vertical) - int64_t{minY}),
              inRange(inRange(int64_t{z} + wz + horizontal) - int64_t{minZ}));
    return grown;
}

// Maps a cube of side 1 centred on the origin onto the box: x = 10 and wx = 4 give centre 12 and
// scale 4, so -0.5 to 0.5 becomes 10 to 14. Adding as floats avoids an i32 overflow.
Matrix4x4 AABB::toDrawMatrix() const {
    const Float3 centre{static_cast<float>(x) + static_cast<float>(wx) / 2.0f,
                        static_cast<float>(y) + static_cast<float>(wy) / 2.0f,
                        static_cast<float>(z) + static_cast<float>(wz) / 2.0f};
    const Float3 scale{static_cast<float>(wx), static_cast<float>(wy), static_cast<float>(wz)};
    return Matrix4x4::TRS(centre, Quaternion{}, scale);
}

// The link to the next box is not part of the data; in a saved list the order of the elements
// stands for it.
AABBData AABB::toData() const {
    return {x, y, z, wx, wy, wz, x2, y2, z2};
}

// Writes the first element into the caller's head and allocates a box for each further one, to be
// freed by deleteChain on the head. An empty vector leaves the head unchanged. A chain already
// hanging from the head is overwritten, not freed, so it has to be released first.
void AABB::buildChainFromVector(const std::vector<AABBData>& boxes, AABB& head) {
    AABB* last = nullptr;
    for (const AABBData& data : boxes) {
        AABB* box = last == nullptr ? &head : new AABB();
        // The saved upper corner is not trusted: position + size is what the box covers.
        const auto end = [](int32_t position, int32_t size) {
            return static_cast<int32_t>(static_cast<int64_t>(position) + size);
        };
        *box = AABB{data.x0,
                    data.y0,
                    data.z0,
                    data.wx,
                    data.wy,
                    data.wz,
                    end(data.x0, data.wx),
                    end(data.y0, data.wy),
                    end(data.z0, data.wz),
                    nullptr};
        if (last != nullptr) {
            last->next = box;
        }
        last = box;
    }
}

// Frees the boxes after this one but not this one itself, so they must come from new and have no
// other owner. Clearing next first makes a second call do nothing.
void AABB::deleteChain() {
    AABB* box = next;
    next = nullptr;
    while (box != nullptr) {
        // Read before the delete, as the link goes with the box.
        AABB* following = box->next;
        delete box;
        box = following;
    }
}

// Corners in the wrong order are only logged, one message for each axis; the bounds are still
// built from them as given. Equal corners are accepted.
WorldAreaBounds::WorldAreaBounds(const Int3& min, const Int3& max) : minWorldPos(min), maxWorldPos(max) {
    if (max.x < min.x) {
        logError("minWorldPos.x needs to be smaller or equal to maxWorldPos.x: minWorldPos=({},{},{}), "
                 "maxWorldCellPos=({},{},{})",
                 min.x, min.y, min.z, max.x, max.y, max.z);
    }
    if (max.y < min.y) {
        logError("minWorldPos.y needs to be smaller or equal to maxWorldPos.y: minWorldPos=({},{},{}), "
                 "maxWorldCellPos=({},{},{})",
                 min.x, min.y, min.z, max.x, max.y, max.z);
    }
    if (max.z < min.z) {
        logError("minWorldPos.z needs to be smaller or equal to maxWorldPos.z: minWorldPos=({},{},{}), "
                 "maxWorldCellPos=({},{},{})",
                 min.x, min.y, min.z, max.x, max.y, max.z);
    }
    // The shift rounds down, so x from -1 to 40 covers chunks -1 to 1. A division by 32 would put
    // block -1 in chunk 0.
    minChunkX = min.x >> 5;
    minChunkZ = min.z >> 5;
    maxChunkX = max.x >> 5;
    maxChunkZ = max.z >> 5;
}

namespace {

// Indexed by slope: level, then the same tilt in either direction.
constexpr float SLOPE_DEGREES[ROTATION_SLOPES] = {0.0f, 26.5f, -26.5f};

// The tilt about z is applied before the yaw about y, so the slope turns along with the quarter
// turns.
Quaternion yawSlope(int slope, int yaw) {
    return eulerDegreesToQuaternion(0.0f, 90.0f * static_cast<float>(yaw), SLOPE_DEGREES[slope]);
}

// A difference or sum out of the i64 range fails as the product does.
fpm lerpFixed(fpm from, fpm to, fpm t) {
    // With a base of 10000, going from 10000 to 30000 at t = 2500 gives 10000 + 5000 = 15000.
    fpm difference = 0;
    fpm sum = 0;
    // The product is computed only if the difference fitted, and fpm_mul throws by itself when the
    // product does not.
    if (__builtin_sub_overflow(to, from, &difference) ||
        __builtin_add_overflow(from, fpm_mul(difference, t), &sum)) {
        throw std::overflow_error("fpm_mul: overflow");
    }
    return sum;
}

}  // namespace

// Built during static initialisation, before anything can read it.
const Quaternion ROTATION_YAW_SLOPE[ROTATION_SLOPES][ROTATION_YAWS] = {
    {yawSlope(0, 0), yawSlope(0, 1), yawSlope(0, 2), yawSlope(0, 3)},
    {yawSlope(1, 0), yawSlope(1, 1), yawSlope(1, 2), yawSlope(1, 3)},
    {yawSlope(2, 0), yawSlope(2, 1), yawSlope(2, 2), yawSlope(2, 3)},
};

namespace {

// A sampled point (x, z) turned into an areaX x areaZ area by orientation 0 to 3; zeros
// for any other.
void writeOrientedPoint(fpm px, fpm pz, int32_t orientation, fpm areaX, fpm areaZ, fpm& x, fpm& z) {
    // Wrapping: the area sizes are the host's, any i64.
    const auto mirrored = [](fpm size, fpm p) {
        // Subtracting a further 10000, one in the working base, swaps the first and last cells: in
        // a size of 40000, 0 becomes 30000 and 5000 becomes 25000.
        return static_cast<fpm>(static_cast<uint64_t>(size) - static_cast<uint64_t>(p) - 10000u);
    };
    // Orientations 1 and 3 swap the axes, so the sizes are those of the turned area. In a 40000 x
    // 40000 area, (5000, 20000) becomes (20000, 25000) for 1, (25000, 10000) for 2 and (10000,
    // 5000) for 3.
    switch (orientation) {
        case 0:
            x = px;
            z = pz;
            break;
        case 1:
            x = pz;
            z = mirrored(areaZ, px);
            break;
        case 2:
            x = mirrored(areaX, px);
            z = mirrored(areaZ, pz);
            break;
        case 3:
            x = mirrored(areaX, pz);
            z = px;
            break;
        default:
            x = 0;
            z = 0;
            break;
    }
}

// t of point i of count, from 0 up to but not including one.
fpm curveParameter(int32_t i, int32_t count) {
    // 64-bit: i * 10000 leaves the i32 range for counts above 214748.
    return QZ_FPM_BASE * (static_cast<int64_t>(i) * 10000) / count / 10000;
}

}  // namespace

// Each control point is read at elements 0 and 2, so it needs at least three. Both outputs need
// room for count points, and a count of zero or less writes nothing. The curve starts at p0 but
// stops short of p3, as t stays below one: four points get t = 0, 2500, 5000 and 7500 in the
// working base. If an overflow throws, the points before it stay written.
void getCubicBezierCurve(const fpm* p0, const fpm* p1, const fpm* p2, const fpm* p3, fpm* xs, fpm* zs,
                         int32_t count, int32_t orientation, fpm areaX, fpm areaZ) {
    if (p0 == nullptr || p1 == nullptr || p2 == nullptr || p3 == nullptr || xs == nullptr || zs == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const fpm t = curveParameter(i, count);
        fpm point[2];
        for (int axis = 0; axis < 2; ++axis) {
            const int c = axis * 2;  // x, then z
            const fpm q0 = lerpFixed(p0[c], p1[c], t);
            const fpm q1 = lerpFixed(p1[c], p2[c], t);
            const fpm q2 = lerpFixed(p2[c], p3[c], t);
            // Repeated interpolation between neighbours: values 0, 0, 40000, 40000 at t = 5000
            // give 0, 20000, 40000, then 10000 and 30000, then 20000.
            point[axis] = lerpFixed(lerpFixed(q0, q1, t), lerpFixed(q1, q2, t), t);
        }
        writeOrientedPoint(point[0], point[1], orientation, areaX, areaZ, xs[i], zs[i]);
    }
}

// Works as the cubic form does, with one control point and one round of interpolation fewer.
void getQuadraticBezierCurve(const fpm* p0, const fpm* p1, const fpm* p2, fpm* xs, fpm* zs, int32_t count,
                             int32_t orientation, fpm areaX, fpm areaZ) {
    if (p0 == nullptr || p1 == nullptr || p2 == nullptr || xs == nullptr || zs == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const fpm t = curveParameter(i, count);
        fpm point[2];
        for (int axis = 0; axis < 2; ++axis) {
            const int c = axis * 2;
            // Values 0, 20000, 20000 at t = 5000 give 10000 and 20000, then 15000.
            point[axis] = lerpFixed(lerpFixed(p0[c], p1[c], t), lerpFixed(p1[c], p2[c], t), t);
        }
        writeOrientedPoint(point[0], point[1], orientation, areaX, areaZ, xs[i], zs[i]);
    }
}
