/*
 * Moves a drone by one tick of plain float arithmetic and keeps no flight state of its own:
 * position, orientation and the descent permission belong to the caller. moveDroneTowardsTarget
 * picks the step: reach the travel height, turn to the heading from droneHeadingTowards, fly level
 * until x and z are within tolerance, then do the final turn, get the permission and descend. The
 * current heading is read back from the quaternion through quaternionYawDegrees, so the
 * orientation is the one record of where the drone faces.
 */
#include "logistics/DroneFlight.h"

#include <algorithm>
#include <cmath>

#include "logistics/LogisticsEntityManager.h"

namespace {

constexpr float FLIGHT_TICKS_PER_SECOND = 60.0f;
constexpr float TWO_PI = 2.0f * 3.14159265358979323846f;

float flightWrappedDegrees(float radians) {
    constexpr float RAD_TO_DEG = 180.0f / 3.14159265358979323846f;
    // fmod keeps the sign of its input, so -90 degrees is still -90 here and becomes 270 below.
    float degrees = std::fmod(radians * RAD_TO_DEG, 360.0f);
    if (degrees < 0.0f) {
        degrees += 360.0f;
    }
    return degrees;
}

float flightAbsoluteDifference(float a, float b) {
    return static_cast<float>(std::fabs(static_cast<double>(a) - static_cast<double>(b)));
}

// Turns the orientation about y towards the goal heading by at most `turn` degrees, the
// shorter way (exactly opposite turns positively).
void flightTurnTowards(Quaternion& orientation, float heading, float goal, float turn) {
    // From heading 350 to goal 10 with turn 2, the plain difference is 340, so amount is 2. The
    // else branch sees 340 >= 180 and turns positively, to 352 and on through 0.
    const float amount = std::min(std::fabs(goal - heading), turn);
    float sign = 1.0f;
    if (goal > heading) {
        sign = goal - heading > 180.0f ? -1.0f : 1.0f;
    } else {
        sign = heading - goal >= 180.0f ? 1.0f : -1.0f;
    }
    orientation = orientation * eulerDegreesToQuaternion(0.0f, sign * amount, 0.0f);
}

// Moves value towards goal by at most step.
float flightApproach(float value, float goal, float step) {
    const float move = std::min(std::fabs(value - goal), step);
    return goal > value ? value + move : value - move;
}

}  // namespace

Float3 quaternionToEulerDegrees(const Quaternion& q) {
    const float x = std::asin(2.0f * (q.w * q.x - q.z * q.y));
    // atan2 answers from -pi to pi; the added full turn makes that positive before wrapping. The
    // asin above has no such offset and relies on the wrap for its negative half.
    const float z = std::atan2(2.0f * q.w * q.z + 2.0f * q.x * q.y, 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) + TWO_PI;
    return {flightWrappedDegrees(x), quaternionYawDegrees(q), flightWrappedDegrees(z)};
}

float quaternionYawDegrees(const Quaternion& q) {
    return flightWrappedDegrees(
        std::atan2(2.0f * q.w * q.y + 2.0f * q.z * q.x, 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) + TWO_PI);
}

Quaternion fromToRotation(const Float3& to, const Float3& from) {
    Quaternion r;
    r.x = from.y * to.z - from.z * to.y;
    r.y = from.z * to.x - from.x * to.z;
    r.z = from.x * to.y - from.y * to.x;
    const float fromLengthSq = from.x * from.x + from.y * from.y + from.z * from.z;
    const float toLengthSq = to.x * to.x + to.y * to.y + to.z * to.z;
    // With the cross product in x, y, z, adding the product of the lengths to the dot product
    // gives the half-angle quaternion without trigonometry. From (0,0,1) to (1,0,0) this yields y
    // = 1 and w = 1, a quarter turn about y once normalized.
    r.w = std::sqrt(fromLengthSq * toLengthSq) + (from.x * to.x + from.y * to.y + from.z * to.z);
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    // No direction (the two points on one vertical): what dividing by 0 would have left.
    if (length == 0.0f) {
        return eulerDegreesToQuaternion(0.0f, 180.0f, 0.0f);
    }
    r = {r.x / length, r.y / length, r.z / length, r.w / length};
    if (std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.z) || std::isnan(r.w)) {
        return eulerDegreesToQuaternion(0.0f, 180.0f, 0.0f);
    }
    return r;
}

float droneHeadingTowards(const Float3& position, const Float3& target) {
    // The vector points from the target back to the drone, and the quarter yaw then makes heading
    // 0 face along +x. Straight above the target the vector is zero and the half turn of
    // fromToRotation is used.
    const Float3 away{position.x - target.x, 0.0f, position.z - target.z};
    static const Quaternion QUARTER_YAW = eulerDegreesToQuaternion(0.0f, 90.0f, 0.0f);
    return quaternionYawDegrees(fromToRotation(away, Float3{0.0f, 0.0f, 1.0f}) * QUARTER_YAW);
}

void droneFlyLevel(Float3& position, float travelHeight, float step, const Float3& target) {
    const float offX = position.x - target.x;
    const float offZ = position.z - target.z;
    const float horizontal = std::sqrt(0.0f + offX * offX + offZ * offZ);
    Float3 direction{target.x - position.x, travelHeight - position.y, target.z - position.z};
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (length != 0.0f) {
        direction = {direction.x / length, direction.y / length, direction.z / length};
    } else {
        direction = {};
    }
    // The cap is the horizontal distance left: with step 0.5 and 0.3 blocks to go, the drone moves
    // 0.3. The y part of the direction works off what remains of the height error.
    const float distance = std::min(step, horizontal);
    position.x += direction.x * distance;
    position.y += direction.y * distance;
    position.z += direction.z * distance;
}

bool moveDroneTowardsTarget(Float3& position, Quaternion& orientation, float travelHeight, float travelSpeed,
                            float rotationSpeed, const Float3& target, bool useTargetRotation, float targetRotation,
                            int64_t tick, bool& descendPermission, LogisticsEntityManager* lem) {
    const float step = travelSpeed / FLIGHT_TICKS_PER_SECOND;
    const float turn = rotationSpeed / FLIGHT_TICKS_PER_SECOND;
    const float dx = flightAbsoluteDifference(target.x, position.x);
    const float dz = flightAbsoluteDifference(target.z, position.z);
    // Written as negated comparisons, so a NaN difference counts as over the target and not as a
    // flight without end.
    const bool overTarget = !(dx > DRONE_ARRIVAL_TOLERANCE) && !(dz > DRONE_ARRIVAL_TOLERANCE);

    if (!overTarget) {
        if (std::fabs(position.y - travelHeight) > DRONE_ARRIVAL_TOLERANCE) {
            position.y = flightApproach(position.y, travelHeight, step);
            return false;
        }
        const float heading = quaternionYawDegrees(orientation);
        const float goal = droneHeadingTowards(position, target);
        if (std::fabs(goal - heading) > DRONE_HEADING_TOLERANCE) {
            flightTurnTowards(orientation, heading, goal, turn);
            return false;
        }
        droneFlyLevel(position, travelHeight, step, target);
        return false;
    }
    // Strict here, where overTarget also accepts a difference of exactly the tolerance; in that
    // case the final turn is skipped.
    if (useTargetRotation && dx < DRONE_ARRIVAL_TOLERANCE && dz < DRONE_ARRIVAL_TOLERANCE) {
        const float heading = quaternionYawDegrees(orientation);
        if (std::fabs(targetRotation - heading) > DRONE_HEADING_TOLERANCE) {
            flightTurnTowards(orientation, heading, targetRotation, turn);
            return false;
        }
    }
    // The permission stays in the caller's flag, so once granted the LEM is not asked again during
    // the descent.
    if (!descendPermission) {
        // Always the first point: a party rations descents, not landing places.
        descendPermission = lem == nullptr || lem->getDescendPermission(0, static_cast<uint64_t>(tick));
        if (!descendPermission) {
            return false;
        }
    }
    if (std::fabs(position.y - target.y) <= DRONE_ARRIVAL_TOLERANCE) {
        return true;
    }
    position.y = flightApproach(position.y, target.y, step);
    return false;
}
