#pragma once
// The one flight step of every drone (transport drones, construction drones, drone ships)
// and the rotation helpers it is built on. Positions are world blocks, orientations unit
// quaternions, both 32-bit floats: peers agree because each runs the same float
// operations in the same order, so nothing here may be reordered or contracted.
#include <cstdint>

#include "foundation/Geometry.h"

class LogisticsEntityManager;

// Within this of a target coordinate a drone counts as there.
constexpr float DRONE_ARRIVAL_TOLERANCE = 0.01f;
// Heading errors up to this many degrees are not corrected: the drone would wobble.
constexpr float DRONE_HEADING_TOLERANCE = 0.5f;
// The bound of a coordinate, height or speed a savegame hands to a flight: squares of it
// stay far inside a float.
constexpr float DRONE_FLIGHT_VALUE_LIMIT = 1.0e9f;

// Angles in degrees, each in [0, 360).
Float3 quaternionToEulerDegrees(const Quaternion& q);
// Its y angle alone, the same bits: a flight step needs only the heading.
float quaternionYawDegrees(const Quaternion& q);

// The shortest-arc rotation that turns `from` onto `to`; a zero or exactly opposite pair
// answers a half turn about y.
Quaternion fromToRotation(const Float3& to, const Float3& from);

// The yaw in degrees a drone at position takes to face the target (the y axis ignored).
float droneHeadingTowards(const Float3& position, const Float3& target);

// One tick of level flight towards the target at the travel height: at most step blocks,
// never beyond the target.
void droneFlyLevel(Float3& position, float travelHeight, float step, const Float3& target);

// One tick of flight: at most one of climb, turn, level flight, final turn, waiting for
// the descent permission, or descent. Answers true once the drone is at the target.
// descendPermission true needs no further check; false with a target LEM asks its first
// interaction point, which lets one drone descend per landing interval; without an LEM the
// permission is simply taken.
bool moveDroneTowardsTarget(Float3& position, Quaternion& orientation, float travelHeight, float travelSpeed,
                            float rotationSpeed, const Float3& target, bool useTargetRotation, float targetRotation,
                            int64_t tick, bool& descendPermission, LogisticsEntityManager* lem);
