/*
 * Builds train track pieces and vehicles and hands them to the registry. A track first gets its
 * orientation variants, with their sampled paths; connections and collision boxes are then written
 * into a variant by its index. An index that does not fit leaves the track unchanged. The two
 * register methods take over ownership, so a caller's unique_ptr is empty afterwards.
 */
#include "templates/TrainTemplates.h"

#include "foundation/Log.h"
#include "templates/TemplateChecks.h"
#include "templates/TemplateManager.h"

void TrainTrackTemplate::addOrientationVariant() {
    // Read before emplace_back, since the list is empty only for the first variant.
    const bool alongZ = vec_orientationVariants.empty();
    TrackOrientationVariant& variant = vec_orientationVariants.emplace_back();
    variant.vec_pathPoints.reserve(TRACK_PATH_POINT_COUNT);
    for (int32_t i = 0; i < TRACK_PATH_POINT_COUNT; ++i) {
        // Point 0 lies at 0, point 20000 at 2.0 and the last, 39999, at 3.9999.
        const float t = static_cast<float>(i) * 0.0001f;
        variant.vec_pathPoints.push_back(alongZ ? Float3{2.0f, 0.5f, t} : Float3{t, 0.5f, 2.0f});
    }
}

void TemplateManager::registerTrainTrackTemplate(std::unique_ptr<TrainTrackTemplate> track) {
    umap_trainTrackTemplates.insertOrAssign(std::move(track));
}

uint32_t TemplateManager::setTrainTrackConnection(TrainTrackTemplate& track, uint32_t variantIdx,
                                                  uint32_t connectionIdx, const TrackConnection& connection) {
    const char* where = "templateManager_addTrainTrackTemplateOrientationVariantData";
    if (listIndexFits(where, "orientation variant", variantIdx, track.vec_orientationVariants.size(),
                      track.identifier) &&
        indexFits(where, "connection index", connectionIdx, 2, track.identifier)) {
        track.vec_orientationVariants[variantIdx].connections[connectionIdx] = connection;
    }
    // Returned even when an index was refused and nothing was stored.
    return connection.matchValue;
}

void TemplateManager::addTrainTrackAABB(TrainTrackTemplate& track, uint32_t variantIdx, const TemplateAABB& box) {
    if (listIndexFits("templateManager_addTrainTrackTemplateOrientationAABB", "orientation variant", variantIdx,
                      track.vec_orientationVariants.size(), track.identifier)) {
        track.vec_orientationVariants[variantIdx].vec_aabbs.push_back(box);
    }
}

void TemplateManager::registerTrainVehicleTemplate(std::unique_ptr<TrainVehicleTemplate> vehicle) {
    // A negative length fails too: its remainder is -1.
    if (vehicle->slotLength % 2 != 1) {
        logError("train vehicles need odd slot length");
    }
    umap_trainVehicleTemplates.insertOrAssign(std::move(vehicle));
}
