/*
 * Fills and checks the sampled paths of spline containers. Registration reserves memory and hands
 * the container to the registry, points are then appended one at a time to a chosen orientation
 * variant, and postProcess finally compares the list sizes with the announced point count.
 */
#include "templates/SplineDataContainerTemplate.h"

#include <algorithm>

#include "foundation/Log.h"
#include "templates/TemplateChecks.h"
#include "templates/TemplateManager.h"

namespace {

// The host's point count only sizes the first allocation; a bogus one must not make
// registration allocate gigabytes.
constexpr uint32_t MAX_RESERVED_SPLINE_POINTS = 4096;

}  // namespace

// Each call appends to three parallel lists, so one index names the same sample in all of them.
// The variant is not checked here; it must be below ORIENTATION_VARIANT_COUNT, which
// addSplineDataContainerPoint ensures.
void SplineDataContainerTemplate::addPoint(uint32_t variant, const Float3& point, const std::array<fpm, 3>& point_fpm,
                                           const Quaternion& orientation) {
    static const Quaternion QUARTER_YAW = eulerDegreesToQuaternion(0.0f, 90.0f, 0.0f);
    SplineOrientationVariant& target = orientationVariants[variant];
    target.vec_points.push_back(point);
    target.vec_points_fpm.push_back(point_fpm);
    // Quaternion products depend on operand order, so swapping the two would in general store a
    // different orientation.
    target.vec_orientations.push_back(orientation * QUARTER_YAW);
}

// Only reports and changes nothing. With a pointCount of 5 and four points added to variant 2, it
// logs three errors for that variant, one per list.
void SplineDataContainerTemplate::postProcess() const {
    for (uint32_t variant = 0; variant < ORIENTATION_VARIANT_COUNT; ++variant) {
        const SplineOrientationVariant& checked = orientationVariants[variant];
        if (checked.vec_points.size() != pointCount) {
            logError("SplineDataContainer::postProcess: invalid vec_points size for {}, ov: {}", identifier, variant);
        }
        if (checked.vec_points_fpm.size() != pointCount) {
            logError("SplineDataContainer::postProcess: invalid vec_points_fpm size for {}, ov: {}", identifier,
                     variant);
        }
        if (checked.vec_orientations.size() != pointCount) {
            logError("SplineDataContainer::postProcess: invalid vec_orientations size for {}, ov: {}", identifier,
                     variant);
        }
    }
}

void TemplateManager::registerSplineDataContainerTemplate(std::unique_ptr<SplineDataContainerTemplate> container) {
    // A count of 10000 reserves 4096 places; the lists still grow past that as points arrive, at
    // the price of reallocations.
    const size_t reserved = std::min(container->pointCount, MAX_RESERVED_SPLINE_POINTS);
    for (SplineOrientationVariant& variant : container->orientationVariants) {
        variant.vec_points.reserve(reserved);
        variant.vec_points_fpm.reserve(reserved);
        variant.vec_orientations.reserve(reserved);
    }
    umap_splineDataContainerTemplates.insertOrAssign(std::move(container));
}

// A point for an unknown variant is logged and dropped, without touching the other variants.
void TemplateManager::addSplineDataContainerPoint(SplineDataContainerTemplate& container, uint32_t variant,
                                                  const Float3& point, const std::array<fpm, 3>& point_fpm,
                                                  const Quaternion& orientation) {
    if (indexFits("templateManager_addSplineDataContainerPoint", "orientation variant", variant,
                  ORIENTATION_VARIANT_COUNT, container.identifier)) {
        container.addPoint(variant, point, point_fpm, orientation);
    }
}
