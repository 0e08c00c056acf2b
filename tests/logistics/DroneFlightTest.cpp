// The shared flight step: climb, turn, level flight, final heading, descent permission and
// descent, one of them per call; and the two rotation helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "logistics/DroneFlight.h"
#include "logistics/LogisticsEntityManager.h"

namespace {

bool sameQuaternionBits(const Quaternion& a, const Quaternion& b) {
    return std::memcmp(&a, &b, sizeof(Quaternion)) == 0;
}

float yawOf(const Quaternion& q) {
    return quaternionToEulerDegrees(q).y;
}

// A drone at a position with a heading; 60 blocks a second is one block a step.
struct FlightCase {
    const char* name;
    Float3 position;
    float heading;
    float travelHeight;
    float rotationSpeed;
    Float3 target;
    bool useTargetRotation;
    float targetRotation;
    Float3 expectedPosition;
    float expectedHeading;
};

TEST(DroneFlight, EachStepDoesOneThingInItsOrder) {
    const FlightCase cases[] = {
        // Below travel height and away: only climbs, heading kept.
        {"climbs", {0, 10, 0}, 0, 20, 600, {10, 0, 0}, false, 0, {0, 11, 0}, 0},
        // Within 0.01 of the travel height it turns instead.
        {"turns once at height", {0, 19.995f, 0}, 0, 20, 600, {0, 0, -10}, false, 0, {0, 19.995f, 0}, 10},
        // Over the target: descends without climbing.
        {"descends over the target", {5, 20, 5}, 0, 30, 600, {5, 0, 5}, false, 0, {5, 19, 5}, 0},
        // Over the target with a final heading: turns first.
        {"final heading first", {5, 20, 5}, 0, 30, 600, {5, 0, 5}, true, 90, {5, 20, 5}, 10},
        // Half a degree off is close enough: it descends.
        {"0.5 does not turn", {5, 20, 5}, 0, 30, 600, {5, 0, 5}, true, 0.5f, {5, 19, 5}, 0},
        {"0.51 turns by 0.51", {5, 20, 5}, 0, 30, 600, {5, 0, 5}, true, 0.51f, {5, 20, 5}, 0.51f},
        // The shorter way round, both directions.
        {"10 to 350 turns negatively", {5, 20, 5}, 10, 30, 300, {5, 0, 5}, true, 350, {5, 20, 5}, 5},
        {"350 to 10 turns positively", {5, 20, 5}, 350, 30, 300, {5, 0, 5}, true, 10, {5, 20, 5}, 355},
    };
    for (const FlightCase& c : cases) {
        SCOPED_TRACE(c.name);
        Float3 position = c.position;
        Quaternion orientation = eulerDegreesToQuaternion(0, c.heading, 0);
        bool permission = true;
        EXPECT_FALSE(moveDroneTowardsTarget(position, orientation, c.travelHeight, 60, c.rotationSpeed, c.target,
                                            c.useTargetRotation, c.targetRotation, 1, permission, nullptr));
        EXPECT_EQ(position, c.expectedPosition);
        EXPECT_NEAR(yawOf(orientation), c.expectedHeading, 1e-3);
    }
}

TEST(DroneFlight, FliesLevelTowardsTheTargetAndLandsOnIt) {
    Float3 position{0, 20, 0};
    Quaternion orientation;
    bool permission = true;
    const Float3 target{0.5f, 18, 0};
    bool arrived = false;
    int calls = 0;
    for (; calls < 20 && !arrived; ++calls) {
        arrived = moveDroneTowardsTarget(position, orientation, 20, 60, 36000, target, false, 0, calls, permission,
                                         nullptr);
        // Closer than a step: the level flight covers the remaining distance only.
        EXPECT_TRUE(position.x == 0.0f || position.x == 0.5f) << position.x;
    }
    EXPECT_TRUE(arrived);
    EXPECT_EQ(position, target);
    // At most a turn, the level step, two descents and the arrival.
    EXPECT_LE(calls, 5);
}

TEST(DroneFlight, OneDescentPerLandingIntervalAtAParty) {
    LogisticsEntityManager lem(static_cast<BuildableEntity*>(nullptr));
    LogisticsInteractionPoint point;
    point.landingPermissionTimerTicks = 30;
    lem.vec_interactionPoints.push_back(point);
    const Float3 target{5, 0, 5};
    Float3 first{5, 20, 5};
    Quaternion orientation;
    bool firstPermission = false;
    moveDroneTowardsTarget(first, orientation, 30, 60, 600, target, false, 0, 100, firstPermission, &lem);
    EXPECT_TRUE(firstPermission);
    EXPECT_EQ(first.y, 19.0f);

    Float3 second{5, 20, 5};
    bool secondPermission = false;
    for (int64_t tick = 101; tick <= 130; ++tick) {
        moveDroneTowardsTarget(second, orientation, 30, 60, 600, target, false, 0, tick, secondPermission, &lem);
    }
    EXPECT_FALSE(secondPermission);
    EXPECT_EQ(second.y, 20.0f);
    moveDroneTowardsTarget(second, orientation, 30, 60, 600, target, false, 0, 131, secondPermission, &lem);
    EXPECT_TRUE(secondPermission);
    EXPECT_EQ(second.y, 19.0f);
    EXPECT_EQ(lem.vec_interactionPoints[0].lastDescentTickId, 131u);
}

TEST(DroneFlight, RotationHelpers) {
    // Exactly opposite vectors have no shortest arc: a half turn about y.
    EXPECT_TRUE(sameQuaternionBits(fromToRotation({0, 0, -1}, {0, 0, 1}), eulerDegreesToQuaternion(0, 180, 0)));
    EXPECT_TRUE(sameQuaternionBits(fromToRotation({0, 0, 0}, {0, 0, 1}), eulerDegreesToQuaternion(0, 180, 0)));
    const Quaternion quarter = fromToRotation({1, 0, 0}, {0, 0, 1});
    EXPECT_NEAR(yawOf(quarter), 90.0f, 1e-3);
    // Every angle lands in [0, 360).
    const Float3 angles = quaternionToEulerDegrees(eulerDegreesToQuaternion(0, -90, 0));
    EXPECT_NEAR(angles.y, 270.0f, 1e-3);
    EXPECT_GE(angles.x, 0.0f);
    EXPECT_LT(angles.z, 360.0f);
}

}  // namespace
