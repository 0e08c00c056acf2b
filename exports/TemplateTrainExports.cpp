// Train track pieces with their orientation variants, and train vehicles.
#include "exports/ExportChecks.h"
#include "exports/TemplateExportSupport.h"
#include "exports/TemplateTrainExports.h"

// Everything beyond the four common arguments is stored as given. Orientation variants are not
// part of this call; they are added later through the track's id.
NATIVE_EXPORT void templateManager_registerTrainTrackTemplate(uint64_t id, const char* identifier,
                                                              uint64_t secondaryId, const char* name,
                                                              const char* thirdName, uint64_t slotCount,
                                                              uint64_t trackParam2) {
    // A null registry ends the call before anything is allocated, so a refused registration leaves
    // no half-built template behind.
    TemplateManager* registry = templateManagerForExport(__func__);
    if (registry == nullptr) {
        return;
    }
    auto track = newTemplate<TrainTrackTemplate>(id, identifier, secondaryId, name);
    track->thirdName = hostText(thirdName);
    track->slotCount = slotCount;
    track->trackParam2 = trackParam2;
    // Ownership moves to the registry here, so each field has to be set before this line and track
    // must not be used after it.
    registry->registerTrainTrackTemplate(std::move(track));
}

// Hands back no index, although the connection and box calls address a variant by variantIdx, so
// the host has to keep count of the variants itself.
NATIVE_EXPORT void templateManager_addTrainTrackTemplateOrientationVariant(uint64_t trackId) {
    if (TrainTrackTemplate* track = findRegistered(__func__, &TemplateManager::umap_trainTrackTemplates, trackId)) {
        track->addOrientationVariant();
    }
}

// Sets one connection, addressed by variant and connection index, from two integer points and a
// match value. The result is no sign of success: matchValue comes back after a missing pointer,
// after an unknown track and after a stored connection alike.
NATIVE_EXPORT uint32_t templateManager_addTrainTrackTemplateOrientationVariantData(uint64_t trackId,
                                                                                   uint32_t variantIdx,
                                                                                   uint32_t connectionIdx,
                                                                                   const int32_t* pointA,
                                                                                   const int32_t* pointB,
                                                                                   uint32_t matchValue) {
    // Comes before the lookup because hostInt3 reads three values through each pointer further
    // down.
    if (!pointersGiven(__func__, {pointA, pointB}, "point")) {
        return matchValue;
    }
    if (TrainTrackTemplate* track = findRegistered(__func__, &TemplateManager::umap_trainTrackTemplates, trackId)) {
        // The track was found in the manager's own map, so the manager exists by the time this
        // line uses it.
        templateManager->setTrainTrackConnection(*track, variantIdx, connectionIdx,
                                                 {hostInt3(pointA), hostInt3(pointB), matchValue});
    }
    return matchValue;
}

// box points at six consecutive int32 values, the first three for one corner and the next three
// for the other: 0, 0, 0, 4, 2, 1 gives the corners (0, 0, 0) and (4, 2, 1).
NATIVE_EXPORT void templateManager_addTrainTrackTemplateOrientationAABB(uint64_t trackId, uint32_t variantIdx,
                                                                        const int32_t* box) {
    if (!pointerGiven(__func__, box, "box")) {
        return;
    }
    if (TrainTrackTemplate* track = findRegistered(__func__, &TemplateManager::umap_trainTrackTemplates, trackId)) {
        templateManager->addTrainTrackAABB(*track, variantIdx, {hostInt3(box), hostInt3(box + 3)});
    }
}

NATIVE_EXPORT void templateManager_registerTrainVehicleTemplate(uint64_t id, const char* identifier,
                                                                uint64_t secondaryId, const char* name,
                                                                const char* thirdName, uint64_t vehicleParam1,
                                                                int64_t slotLength, uint64_t bogieSlotLength,
                                                                uint64_t bogieEndOffset, uint64_t vehicleParam4) {
    TemplateManager* registry = templateManagerForExport(__func__);
    if (registry == nullptr) {
        return;
    }
    auto vehicle = newTemplate<TrainVehicleTemplate>(id, identifier, secondaryId, name);
    vehicle->thirdName = hostText(thirdName);
    vehicle->vehicleParam1 = vehicleParam1;
    vehicle->slotLength = slotLength;
    // Signed in the template: the host passes them as raw 64-bit words.
    vehicle->bogieSlotLength = static_cast<int64_t>(bogieSlotLength);
    // The cast keeps the bits, so the word 0xFFFFFFFFFFFFFFFE is stored as -2 and a negative
    // offset survives the unsigned parameter.
    vehicle->bogieEndOffset = static_cast<int64_t>(bogieEndOffset);
    vehicle->vehicleParam4 = vehicleParam4;
    registry->registerTrainVehicleTemplate(std::move(vehicle));
}
