#pragma once
// What the hand-held power-line tool asks before a line is made: the cable's curve and the
// cells it passes through, whether two pole-grid buildings are joined already and whether
// they are within range.
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"

class BuildableEntity;

// A cable's sampled points from its first to its second anchor and the distinct cells
// they fall into, in the order of their first appearance.
struct PowerLineSpline {
    std::vector<Float3> vec_points;
    std::vector<Int3> vec_blockPositions;
};

// Points per cable are bounded: the count grows with the length, which outside input sets.
constexpr int32_t POWER_LINE_MAX_POINTS = 65536;

// The centripetal Catmull-Rom segment from p1 to p2 (p0 and p3 shape its ends), about two
// points per unit, the last point p2 exactly; 32-bit float arithmetic in a fixed order, as
// the cells reach the blocks and the hash. Non-finite points or more than
// POWER_LINE_MAX_POINTS points are refused: false, logged, the result left empty.
bool catmullRomSpline_generatePoints(const Float3& p0, const Float3& p1, const Float3& p2, const Float3& p3,
                                     float alpha, PowerLineSpline& result);
// The cable between two anchor points, hanging as if from three units above each; for
// block anchors the points are the blocks' corners (the curve runs through their centres).
bool powerLine_buildSpline(const Float3& a, const Float3& b, PowerLineSpline& result);
bool powerLine_buildSpline(const Int3& a, const Int3& b, PowerLineSpline& result);
// Whether a power line of the building's pole grid ends at the other building; false
// unless both use a pole grid.
bool powerLine_isConnectedTo(BuildableEntity& entity, const BuildableEntity& other);
// The anchor of a pole-grid building: its template's connection cell in the world.
Int3 powerLineAnchor(const BuildableEntity& entity);
// Whether the other building is within range (the smaller range of the two templates) of
// the building, anchor to anchor; range, squared distance and both anchors are written
// whatever the answer.
bool checkPowerLineDistance(const BuildableEntity& entity, const BuildableEntity& other, int64_t* range,
                            int64_t* squaredDistance, Int3* anchor, Int3* otherAnchor);
