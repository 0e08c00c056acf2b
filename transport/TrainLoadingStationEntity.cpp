/*
 * Finds the track pieces that lie at the station's two link offsets and drops every connection
 * when the station is demolished. A refresh clears both links first and then fills each one on its
 * own, so one end can be linked while the other stays empty. The links are plain pointers to
 * pieces held by the train system manager, and they show the network as it was at the last
 * refresh.
 */
#include "transport/TrainLoadingStationEntity.h"

#include <algorithm>
#include <map>
#include <vector>

#include "entities/records/BuildingRecords.h"
#include "entities/records/RecordOps.h"
#include "fluids/PipeLoaderEntity.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TrainTemplates.h"
#include "transport/TrainSystemManager.h"

void TrainLoadingStationEntity::refreshLinkedTracks() {
    logInfo("REFRESH LINKED TRACKS");
    linkedTracks = {};
    if (trainSystemManager == nullptr) {
        return;
    }
    const auto& data = buildableObjectTemplate->typeSpecificData.trainLoadingStationData;
    const Int3 linkPoints[2] = {data.stationOffset1, data.stationOffset2};
    for (size_t i = 0; i < 2; ++i) {
        const Int3 block = transformLocalToWorldPos(linkPoints[i]);
        AABB box;
        box.set(block.x, block.y, block.z, 1, 1, 1);
        const std::map<uint64_t, TrainTracks*> found = trainSystemManager->tracksOverlapping(box);
        // Exactly one piece has to cover the block. With none there is nothing to link, and with
        // two or more the choice would be ambiguous, so the link stays cleared.
        if (found.size() != 1) {
            continue;
        }
        TrainTracks* piece = found.begin()->second;
        if (piece->position.y != aabb.y) {
            continue;
        }
        for (const auto& compatible : data.vec_compatibleTracks) {
            // orientationY indexes the list of accepted track variants for the station's own
            // rotation. The size test comes first because a template may list fewer rotations than
            // the station can have.
            if (compatible.trackTemplateId != piece->trackTemplate->id ||
                orientationY >= compatible.vec_orientationsByVariant.size()) {
                continue;
            }
            const auto& variants = compatible.vec_orientationsByVariant[orientationY];
            if (std::find(variants.begin(), variants.end(), piece->orientationVariant) != variants.end()) {
                linkedTracks[i] = piece;
                logInfo("LINKED TRACKS ({})", i);
                break;
            }
        }
    }
}

void TrainLoadingStationEntity::demolish(Character* character, QuorInventory* inventory,
                                         DemolitionFollowUp& followUp) {
    loaderInterface.disconnectAllLoaders();
    std::vector<PipeLoaderEntity*> pipeLoaders;
    // The loaders are copied out first so that the map is not being iterated while they are
    // disconnected; erasing the current entry would invalidate the loop's iterator.
    for (const auto& [loaderId, loader] : pipeLoaderInterface.map_connectedPipeLoaders) {
        pipeLoaders.push_back(loader);
    }
    for (PipeLoaderEntity* loader : pipeLoaders) {
        pipeLoaderInterface.disconnectBuildingEntity(loader);
    }
    linkedTracks = {};
    BuildableEntity::demolish(character, inventory, followUp);
}

const RecordOps TRAIN_LOADING_STATION_RECORD = recordOpsOf<TrainLoadingStationEntity, PlainBuildingData>();
