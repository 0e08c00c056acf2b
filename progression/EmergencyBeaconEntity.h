#pragma once
#include <cstdint>

#include "buildings/ManagedRenderingSystem.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

// The emergency beacon: calls down a drop pod.
class EmergencyBeaconEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::EMERGENCY_BEACON;
    using InertLockstepEntity::InertLockstepEntity;

    // Before each tick: re-reserves its area and places debris.
    void preSimulationUpdate() {}

    uint8_t beaconHasBeenActivated = 0;
    uint8_t dropPodHasLanded = 0;
    int32_t dropPodPosY = 0;
    int32_t dropPodTargetPosY = 0;
    int32_t lastVoxelYProcessed = 1000000;
    int32_t lastVoxelWithDestruction = 0;
    int32_t amountDestroyedBuildings = 0;
    uint8_t oneTimeLandingActionsComplete = 0;
    uint8_t podHasMovedLastTick = 0;
    uint8_t descentCreatesCrater = 0;
    // Unassigned; not saved.
    ManagedGameObjectOwnershipData managedObject;
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs EMERGENCY_BEACON_KIND = kindRow<EmergencyBeaconEntity>({
    .sectionKey = {"vec_emergencyBeacons", SectionPart::EXTRA, 10},
    .loadRank = 61,
});
