/*
 * Checks the rotation, matrix, box, chunk-range and curve helpers against hand-worked values.
 * Results that must agree bit for bit, such as the yaw-slope table and the sine and cosine, are
 * compared exactly, while other float results get a small tolerance. The bounds tests also read
 * the captured log, because reversed corners are reported there and not refused. The curve tests
 * depend on the global fixed-point scale, which their fixture sets first.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/FixedPoint.h"
#include "foundation/Geometry.h"
#include "support/LogCapture.h"
#include "support/QuaternionBits.h"

namespace {

// Compares component by component, so q and -q count as different although they are the same
// rotation.
void expectQuaternion(const Quaternion& q, float x, float y, float z, float w) {
    EXPECT_NEAR(q.x, x, 1e-6f);
    EXPECT_NEAR(q.y, y, 1e-6f);
    EXPECT_NEAR(q.z, z, 1e-6f);
    EXPECT_NEAR(q.w, w, 1e-6f);
}

void expectFloat3(const Float3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(Geometry, EulerDegreesToQuaternion) {
    expectQuaternion(eulerDegreesToQuaternion(0, 0, 0), 0, 0, 0, 1);
    expectQuaternion(eulerDegreesToQuaternion(0, 90, 0), 0, 0.7071068f, 0, 0.7071068f);
    expectQuaternion(eulerDegreesToQuaternion(90, 0, 0), 0.7071068f, 0, 0, 0.7071068f);
    // z first, then x, then y.
    const Quaternion qx = eulerDegreesToQuaternion(30, 0, 0);
    const Quaternion qy = eulerDegreesToQuaternion(0, 40, 0);
    const Quaternion qz = eulerDegreesToQuaternion(0, 0, 50);
    // The rightmost factor acts on a vector first, so qz stands last.
    const Quaternion composed = qy * qx * qz;
    const Quaternion q = eulerDegreesToQuaternion(30, 40, 50);
    expectQuaternion(q, composed.x, composed.y, composed.z, composed.w);
}

TEST(Geometry, RotationYawSlopeTable) {
    // Degrees about z, in the order of the table's first index; the second index counts quarter
    // turns about y. The array has to hold an entry for each of the ROTATION_SLOPES rows.
    const float slopes[3] = {0.0f, 26.5f, -26.5f};
    for (int s = 0; s < ROTATION_SLOPES; ++s) {
        for (int y = 0; y < ROTATION_YAWS; ++y) {
            const Quaternion expected = eulerDegreesToQuaternion(0, 90.0f * static_cast<float>(y), slopes[s]);
            EXPECT_EQ(ROTATION_YAW_SLOPE[s][y].x, expected.x) << s << " " << y;
            EXPECT_EQ(ROTATION_YAW_SLOPE[s][y].y, expected.y) << s << " " << y;
            EXPECT_EQ(ROTATION_YAW_SLOPE[s][y].z, expected.z) << s << " " << y;
            EXPECT_EQ(ROTATION_YAW_SLOPE[s][y].w, expected.w) << s << " " << y;
        }
    }
    expectQuaternion(ROTATION_YAW_SLOPE[0][1], 0, 0.7071068f, 0, 0.7071068f);
    expectQuaternion(ROTATION_YAW_SLOPE[0][2], 0, 1, 0, 0);
    // A quaternion holds the sine and cosine of half the angle: 26.5 degrees gives 13.25, here in
    // radians.
    const float half = 13.25f * 3.14159265f / 180.0f;
    expectQuaternion(ROTATION_YAW_SLOPE[1][0], 0, 0, std::sin(half), std::cos(half));
    expectQuaternion(ROTATION_YAW_SLOPE[2][0], 0, 0, -std::sin(half), std::cos(half));
}

// The yaw-slope table feeds placement on every peer: its bits are pinned, and the sine
// and cosine behind it are the correctly rounded values wherever a placement needs one.
TEST(Geometry, RotationYawSlopeTableBits) {
    struct Case {
        int slope;
        int yaw;
        QuaternionBits bits;
    };
    // Signs are pinned too. For slope 2 and yaw 3 half the yaw is 135 degrees, whose cosine is
    // negative, so w is negative and must not be flipped to the equivalent positive form.
    const Case cases[] = {
        {1, 0, {0x00000000u, 0x00000000u, 0x3e6ab382u, 0x3f792f62u}},
        {2, 3, {0xbe25f575u, 0x3f303352u, 0x3e25f575u, 0xbf303352u}},
        {0, 1, {0x00000000u, 0x3f3504f3u, 0x00000000u, 0x3f3504f3u}},
    };
    for (const Case& c : cases) {
        expectQuaternionBits(ROTATION_YAW_SLOPE[c.slope][c.yaw], c.bits,
                             std::to_string(c.slope) + " " + std::to_string(c.yaw));
    }
}

TEST(Geometry, SineAndCosineAreCorrectlyRoundedOverPlacementAngles) {
    // Counts angles and not single values: one where both sine and cosine are off adds 1. The sum
    // gives one failure message instead of up to 80001.
    int wrong = 0;
    // The angles reach 40000 * 0.000317 = 12.68 radians, a little over two full turns each way.
    for (int i = -40000; i <= 40000; ++i) {
        const float angle = static_cast<float>(i) * 0.000317f;
        float sine = 0.0f;
        float cosine = 0.0f;
        sinCosRadians(angle, sine, cosine);
        // Extended precision rounded once to float: the correctly rounded value here.
        wrong += sine != static_cast<float>(sinl(angle)) || cosine != static_cast<float>(cosl(angle)) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
    // Both start at the opposite of the expected result, so an output left unwritten would fail.
    float sine = 1.0f;
    float cosine = 0.0f;
    sinCosRadians(0.0f, sine, cosine);
    // Compared as bits because -0.0 equals 0.0 as a float but has its sign bit set.
    EXPECT_EQ(std::bit_cast<uint32_t>(sine), 0u);
    EXPECT_EQ(cosine, 1.0f);
}

TEST(Geometry, RotateVectorAndTransforms) {
    const Quaternion yaw90 = eulerDegreesToQuaternion(0, 90, 0);
    expectFloat3(yaw90.rotateVector({1, 0, 0}), 0, 0, -1);
    expectFloat3(yaw90.rotateVector({0, 0, 1}), 1, 0, 0);
    expectFloat3(eulerDegreesToQuaternion(0, 0, 90).rotateVector({1, 0, 0}), 0, 1, 0);

    // TRS maps a point as scale, then rotation, then translation.
    const Matrix4x4 m = Matrix4x4::TRS({10, 20, 30}, yaw90, {2, 3, 4});
    // Scaling gives (2, 3, 4), the yaw turns that into (4, 3, -2), and the translation brings it
    // to (14, 23, 28). Unequal scales and offsets make a wrong order of the steps show up.
    const Float3 point{1, 1, 1};
    const Float3 rotated = yaw90.rotateVector({2, 3, 4});
    for (int row = 0; row < 3; ++row) {
        const float mapped = m.at(row, 0) * point.x + m.at(row, 1) * point.y + m.at(row, 2) * point.z + m.at(row, 3);
        const float expected = (row == 0 ? rotated.x + 10 : row == 1 ? rotated.y + 20 : rotated.z + 30);
        EXPECT_NEAR(mapped, expected, 1e-5f) << row;
    }
    EXPECT_EQ(m.m[12], 10.0f);  // column order: the translation is the last column
    EXPECT_EQ(m.at(3, 0), 0.0f);
    EXPECT_EQ(m.at(3, 3), 1.0f);
}

TEST(Geometry, AabbDrawMatrix) {
    AABB box;
    // The arguments are the low corner and then the sizes; the far corner is their sum, so x2 is 2
    // + 4 and y2 is -4 + 2.
    box.set(2, -4, 6, 4, 2, 9);
    EXPECT_EQ(box.x2, 6);
    EXPECT_EQ(box.y2, -2);
    EXPECT_EQ(box.z2, 15);
    EXPECT_EQ(box.next, nullptr);
    const Matrix4x4 m = box.toDrawMatrix();
    // The sizes stand on the diagonal and the centre of the box in the last column. The centre
    // keeps its half block when a size is odd: 6 + 9 / 2 is 10.5.
    const float expected[16] = {4, 0, 0, 0, 0, 2, 0, 0, 0, 0, 9, 0, 4, -3, 10.5f, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.m[i], expected[i]) << i;
    }
}

TEST(Geometry, AabbGrowsUpToTheEndsOfTheBlockRange) {
    struct Case {
        std::array<int32_t, 6> box;
        std::array<int32_t, 9> grown;
    };
    // The nine values are low corner, sizes and high corner. A side that would pass the end of
    // int32_t stops there, and the size is taken from the clamped corners: low x INT32_MIN + 1 can
    // move down by only 1 and the high side moves by 3, so the width is 1 + 1 + 3 = 5 instead of
    // 7.
    const Case cases[] = {
        {{2, -4, 6, 4, 2, 9}, {-1, -7, 3, 10, 8, 15, 9, 1, 18}},
        {{INT32_MIN, 0, INT32_MAX - 1, 1, 1, 1}, {INT32_MIN, -3, INT32_MAX - 4, 4, 7, 4, INT32_MIN + 4, 4, INT32_MAX}},
        {{INT32_MIN + 1, 0, 0, 1, 1, 1}, {INT32_MIN, -3, -3, 5, 7, 7, INT32_MIN + 5, 4, 4}},
    };
    for (const Case& c : cases) {
        AABB box;
        box.set(c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]);
        const AABBData grown = box.grownBy(3).toData();
        EXPECT_EQ((std::array<int32_t, 9>{grown.x0, grown.y0, grown.z0, grown.wx, grown.wy, grown.wz, grown.x1,
                                          grown.y1, grown.z1}),
                  c.grown)
            << c.box[0] << " " << c.box[2];
    }
}

TEST(Geometry, WorldAreaBoundsChunkRanges) {
    LogCapture log;
    // Chunks are 32 blocks wide and the far corner is inclusive, so x = 64 already belongs to
    // chunk 2.
    const WorldAreaBounds bounds({-1, 0, 33}, {64, 10, 40});
    EXPECT_EQ(bounds.minChunkX, -1);
    EXPECT_EQ(bounds.maxChunkX, 2);
    EXPECT_EQ(bounds.minChunkZ, 1);
    EXPECT_EQ(bounds.maxChunkZ, 1);
    EXPECT_EQ(bounds.maxWorldPos.y, 10);
    // Division has to round down, not toward zero: -33 lies in chunk -2, while -32 and -1 both lie
    // in chunk -1.
    const WorldAreaBounds negative({-33, 0, -32}, {-32, 0, -1});
    EXPECT_EQ(negative.minChunkX, -2);
    EXPECT_EQ(negative.maxChunkX, -1);
    EXPECT_EQ(negative.minChunkZ, -1);
    EXPECT_EQ(negative.maxChunkZ, -1);
    EXPECT_TRUE(log.lines.empty());
}

TEST(Geometry, WorldAreaBoundsLogsReversedCorners) {
    LogCapture log;
    const WorldAreaBounds bounds({5, 7, 1}, {4, 6, 1});
    // Each reversed axis logs its own line; z has equal corners, which is allowed, and stays
    // silent.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.count("minWorldPos.x needs to be smaller or equal to maxWorldPos.x: minWorldPos=(5,7,1), "
                        "maxWorldCellPos=(4,6,1)",
                        2),
              1u);
    EXPECT_EQ(log.count("minWorldPos.y needs to be smaller or equal to maxWorldPos.y: minWorldPos=(5,7,1), "
                        "maxWorldCellPos=(4,6,1)",
                        2),
              1u);
    // The record is built anyway.
    EXPECT_EQ(bounds.minChunkX, 0);
    EXPECT_EQ(bounds.maxChunkX, 0);
    // Emptied so that the size check below sees only the lines of the next construction.
    log.lines.clear();
    const WorldAreaBounds zOnly({0, 0, 40}, {0, 0, 39});
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message,
              "minWorldPos.z needs to be smaller or equal to maxWorldPos.z: minWorldPos=(0,0,40), "
              "maxWorldCellPos=(0,0,39)");
}

class CubicBezierCurve : public testing::Test {
protected:
    void SetUp() override {
        savedBase_ = QZ_FPM_BASE;
        setWorkingFixedPointConstants();
    }
    void TearDown() override { QZ_FPM_BASE = savedBase_; }

private:
    int64_t savedBase_ = 0;
};

// Samples are taken at i / 4, so the end point at t = 1 is not among them. At t = 1/4 the x values
// 0, 1, 3 and 4 blocks blend to 0.90625 blocks, which is 9062 after truncation. The middle
// component, 99, has no effect on the results.
TEST_F(CubicBezierCurve, SamplesAndOrientations) {
    // A straight line along x from 0 to 4 blocks at z = 1 block.
    const fpm p0[3] = {0, 99, 10000};
    const fpm p1[3] = {10000, 99, 10000};
    const fpm p2[3] = {30000, 99, 10000};
    const fpm p3[3] = {40000, 99, 10000};
    fpm xs[4] = {};
    fpm zs[4] = {};
    struct Case {
        int32_t orientation;
        fpm x[4];
        fpm z[4];
    };
    // At t = 0, 1/4, 1/2, 3/4 in an area of 8 x 6 blocks; each step of the
    // interpolation truncates (9062.5 and 30937.5 lose their half).
    const Case cases[] = {
        {0, {0, 9062, 20000, 30937}, {10000, 10000, 10000, 10000}},
        {1, {10000, 10000, 10000, 10000}, {50000, 40938, 30000, 19063}},
        {2, {70000, 60938, 50000, 39063}, {40000, 40000, 40000, 40000}},
        {3, {60000, 60000, 60000, 60000}, {0, 9062, 20000, 30937}},
        {4, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    // Orientations 1 to 3 mirror within the area less one block: for orientation 1 the new z is
    // 60000 - 10000 - x, so 9062 becomes 40938. The output arrays are reused, so the zeros for
    // orientation 4 have to be written over the results of orientation 3.
    for (const Case& c : cases) {
        getCubicBezierCurve(p0, p1, p2, p3, xs, zs, 4, c.orientation, 80000, 60000);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(xs[i], c.x[i]) << c.orientation << " " << i;
            EXPECT_EQ(zs[i], c.z[i]) << c.orientation << " " << i;
        }
    }
    // No points, no writes.
    xs[0] = 123;
    getCubicBezierCurve(p0, p1, p2, p3, xs, zs, 0, 0, 80000, 60000);
    getCubicBezierCurve(p0, p1, p2, p3, xs, zs, -3, 0, 80000, 60000);
    EXPECT_EQ(xs[0], 123);
}

}  // namespace
