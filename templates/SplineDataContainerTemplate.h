#pragma once
// A sampled path along which assembly-line items travel through an assembly-line
// building, in the four quarter-turn orientations of the building.
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/FixedPoint.h"
#include "foundation/Geometry.h"
#include "templates/BuildingTypeSpecificData.h"
#include "templates/TemplateHeader.h"

struct SplineOrientationVariant {
    std::vector<Float3> vec_points;
    std::vector<std::array<fpm, 3>> vec_points_fpm;
    std::vector<Quaternion> vec_orientations;
};

struct SplineDataContainerTemplate : TemplateHeader {
    // Every variant must end up with this many points in each of its three lists.
    uint32_t pointCount = 0;
    std::array<SplineOrientationVariant, ORIENTATION_VARIANT_COUNT> orientationVariants;

    // The stored orientation is the given one turned by a quarter yaw.
    void addPoint(uint32_t variant, const Float3& point, const std::array<fpm, 3>& point_fpm,
                  const Quaternion& orientation);
    // Logs every list whose size differs from pointCount.
    void postProcess() const;
};
