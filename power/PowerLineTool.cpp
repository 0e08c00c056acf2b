/*
 * Turns two anchors into a sampled cable and answers whether two buildings are already joined or
 * close enough to be. The block-anchor builder converts to floats and calls the float builder,
 * which centres the anchors, adds two raised control points and hands all four to the sampler.
 * PowerLine makes one block from each resulting cell and draws with the points. No state is kept
 * between calls; results go out through the caller's references and pointers.
 */
#include "power/PowerLineTool.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "entities/BuildableEntity.h"
#include "foundation/Log.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

float powerLineSquaredSum(const Float3& from, const Float3& to) {
    return std::pow(to.x - from.x, 2.0f) + std::pow(to.y - from.y, 2.0f) + std::pow(to.z - from.z, 2.0f);
}

float powerLineKnot(float previous, const Float3& from, const Float3& to, float alpha) {
    // The distance raised to alpha is the gap between two knots. With alpha 0.5, points 4 units
    // apart lie 2 apart in t, so long segments get relatively less of the parameter range.
    return previous + std::pow(std::pow(powerLineSquaredSum(from, to), 0.5f), alpha);
}

// (wa * a) + (wb * b) per coordinate.
Float3 powerLineBlend(float wa, const Float3& a, float wb, const Float3& b) {
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
}

bool powerLinePointFinite(const Float3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

Float3 powerLineRaised(const Float3& p, float dy) {
    return {p.x, p.y + dy, p.z};
}

}  // namespace

bool catmullRomSpline_generatePoints(const Float3& p0, const Float3& p1, const Float3& p2, const Float3& p3,
                                     float alpha, PowerLineSpline& result) {
    // Emptied before the checks, so a refused call does not leave an earlier cable in a reused
    // result.
    result.vec_points.clear();
    result.vec_blockPositions.clear();
    if (!powerLinePointFinite(p0) || !powerLinePointFinite(p1) || !powerLinePointFinite(p2) ||
        !powerLinePointFinite(p3)) {
        logError("catmullRomSpline_generatePoints: control points not finite");
        return false;
    }
    const float dx = p2.x - p1.x;
    const float dy = p2.y - p1.y;
    const float dz = p2.z - p1.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float twice = 2.0f * length;
    // Written as a negated "less than" so that NaN is refused too. Finite points far apart can
    // still overflow length to infinity, which also ends here, before the cast to an integer.
    if (!(twice < static_cast<float>(POWER_LINE_MAX_POINTS))) {
        logError("catmullRomSpline_generatePoints: a cable of length {} has more than {} points", length,
                 POWER_LINE_MAX_POINTS);
        return false;
    }
    // A length of 3.2 gives twice = 6.4 and so 7 points. A length below 0.5 gives a single point.
    int32_t amountOfPoints = 1 + static_cast<int32_t>(twice);

    // One point is the end itself: the curve between two points at one place would divide
    // by its zero length.
    if (amountOfPoints == 1) {
        result.vec_points.push_back(p2);
        result.vec_blockPositions.push_back(
            {static_cast<int32_t>(std::floor(p2.x)), static_cast<int32_t>(std::floor(p2.y)),
             static_cast<int32_t>(std::floor(p2.z))});
        return true;
    }
    const float t0 = 0.0f;
    const float t1 = powerLineKnot(t0, p0, p1, alpha);
    const float t2 = powerLineKnot(t1, p1, p2, alpha);
    const float t3 = powerLineKnot(t2, p2, p3, alpha);
    // One less than the number of points, because n points have n - 1 gaps between them.
    const float step = (t2 - t1) / static_cast<float>(amountOfPoints - 1);

    result.vec_points.reserve(static_cast<size_t>(amountOfPoints));
    float t = t1;
    for (int32_t i = 0; i < amountOfPoints; ++i) {
        // Three rounds of linear blends: four control points give a1 to a3, these give b1 and b2,
        // and those give the curve point. At t = t1 both a1 and a2 equal p1, so the curve starts
        // there; at t = t2 it reaches p2.
        const Float3 a1 = powerLineBlend((t1 - t) / (t1 - t0), p0, (t - t0) / (t1 - t0), p1);
        const Float3 a2 = powerLineBlend((t2 - t) / (t2 - t1), p1, (t - t1) / (t2 - t1), p2);
        const Float3 a3 = powerLineBlend((t3 - t) / (t3 - t2), p2, (t - t2) / (t3 - t2), p3);
        const Float3 b1 = powerLineBlend((t2 - t) / (t2 - t0), a1, (t - t0) / (t2 - t0), a2);
        const Float3 b2 = powerLineBlend((t3 - t) / (t3 - t1), a2, (t - t1) / (t3 - t1), a3);
        result.vec_points.push_back(powerLineBlend((t2 - t) / (t2 - t1), b1, (t - t1) / (t2 - t1), b2));
        t = t + step;
    }
    if (result.vec_points.size() < static_cast<size_t>(amountOfPoints)) {
        logError("Too many points: amountOfPoints={}, vec_points.size()={}", amountOfPoints,
                 result.vec_points.size());
        amountOfPoints = static_cast<int32_t>(result.vec_points.size());
    }
    // Adding step again and again gathers rounding error, so the last sample may miss p2 slightly.
    // Overwriting it makes the cable end exactly at its anchor and puts the anchor's cell in the
    // list.
    result.vec_points[static_cast<size_t>(amountOfPoints - 1)] = p2;

    std::set<std::tuple<int32_t, int32_t, int32_t>> seen;
    for (const Float3& point : result.vec_points) {
        // Floored because a plain cast rounds toward zero: -0.5 belongs to cell -1, but would land
        // in cell 0.
        const Int3 cell{static_cast<int32_t>(std::floor(point.x)), static_cast<int32_t>(std::floor(point.y)),
                        static_cast<int32_t>(std::floor(point.z))};
        // The set only filters repeats; the vector keeps the order along the cable, which
        // iterating the set would lose.
        if (seen.emplace(cell.x, cell.y, cell.z).second) {
            result.vec_blockPositions.push_back(cell);
        }
    }
    return true;
}

bool powerLine_buildSpline(const Float3& a, const Float3& b, PowerLineSpline& result) {
    // For blocks (0,0,0) and (4,0,0) the curve runs from (0.5,0.5,0.5) to (4.5,0.5,0.5), with
    // outer control points at y 3.5. Its length of 4 gives 9 points.
    const Float3 from{a.x + 0.5f, a.y + 0.5f, a.z + 0.5f};
    const Float3 to{b.x + 0.5f, b.y + 0.5f, b.z + 0.5f};
    return catmullRomSpline_generatePoints(powerLineRaised(from, 3.0f), from, to, powerLineRaised(to, 3.0f), 0.5f,
                                           result);
}

bool powerLine_buildSpline(const Int3& a, const Int3& b, PowerLineSpline& result) {
    // Integers up to 16777216 in size convert to float exactly; beyond that, neighbouring blocks
    // can fall on the same value.
    return powerLine_buildSpline(Float3{static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)},
                                 Float3{static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z)},
                                 result);
}

bool powerLine_isConnectedTo(BuildableEntity& entity, const BuildableEntity& other) {
    if (!entity.buildableObjectTemplate->hasPoleGridManager || !other.buildableObjectTemplate->hasPoleGridManager) {
        return false;
    }
    PoleGridConsumer* consumer = entity.getPGM();
    if (consumer == nullptr) {
        return false;
    }
    for (const auto& [lineId, line] : PoleGridManager::of(consumer)->map_powerLines) {
        // The other building may be at either end, since a line keeps the order in which it was
        // built. Only direct lines count: two buildings joined through a third pole give false.
        const bool firstIsOther = line->firstEnd != nullptr && line->firstEnd->id == other.id;
        const bool secondIsOther = line->secondEnd != nullptr && line->secondEnd->id == other.id;
        if (firstIsOther || secondIsOther) {
            return true;
        }
    }
    return false;
}

Int3 powerLineAnchor(const BuildableEntity& entity) {
    return entity.transformLocalToWorldPos(entity.buildableObjectTemplate->poleConnectionOffset);
}

bool checkPowerLineDistance(const BuildableEntity& entity, const BuildableEntity& other, int64_t* range,
                            int64_t* squaredDistance, Int3* anchor, Int3* otherAnchor) {
    const Int3 a = powerLineAnchor(entity);
    const Int3 b = powerLineAnchor(other);
    // Widened before subtracting, so coordinates far apart on either side of zero do not overflow
    // 32 bits.
    const int64_t dx = static_cast<int64_t>(b.x) - a.x;
    const int64_t dy = static_cast<int64_t>(b.y) - a.y;
    const int64_t dz = static_cast<int64_t>(b.z) - a.z;
    const int64_t distance = dx * dx + dy * dy + dz * dz;
    const int64_t maxRange =
        std::min(entity.buildableObjectTemplate->powerLineRange, other.buildableObjectTemplate->powerLineRange);
    *range = maxRange;
    *squaredDistance = distance;
    *anchor = a;
    *otherAnchor = b;
    // Compares squares, which avoids a root and its rounding. The limit itself is allowed: with
    // range 10, an offset of (6,8,0) gives 100 and passes, while (6,8,1) gives 101 and fails.
    return maxRange * maxRange >= distance;
}
