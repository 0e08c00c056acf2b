#pragma once
#include <cstdint>

#include "buildings/ManagedRenderingSystem.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"
#include "foundation/FixedPoint.h"

struct ReservedArea;

// An emergency beacon's members saved as they stand: the descent's state.
struct EmergencyBeaconSaved {
    static constexpr int32_t NOT_PROCESSED_Y = 1000000;

    bool beaconHasBeenActivated = false;
    bool dropPodHasLanded = false;
    fpm dropPodPosY = 0;
    fpm dropPodTargetPosY = 0;
    int32_t lastVoxelYProcessed = NOT_PROCESSED_Y;
    int32_t lastVoxelWithDestruction = 0;
    uint32_t amountDestroyedBuildings = 0;
    bool oneTimeLandingActionsComplete = false;
    bool podHasMovedLastTick = false;
    bool descentCreatesCrater = false;

    using Fields = SavedFields<
        Field<"beaconHasBeenActivated", &EmergencyBeaconSaved::beaconHasBeenActivated, bool>,
        Field<"dropPodHasLanded", &EmergencyBeaconSaved::dropPodHasLanded, bool>,
        Field<"dropPodPosY", &EmergencyBeaconSaved::dropPodPosY, int64_t>,
        Field<"dropPodTargetPosY", &EmergencyBeaconSaved::dropPodTargetPosY, int64_t>,
        Field<"lastVoxelYProcessed", &EmergencyBeaconSaved::lastVoxelYProcessed, int32_t>,
        Field<"lastVoxelWithDestruction", &EmergencyBeaconSaved::lastVoxelWithDestruction, int32_t>,
        Field<"amountDestroyedBuildings", &EmergencyBeaconSaved::amountDestroyedBuildings, uint32_t>,
        Field<"oneTimeLandingActionsComplete", &EmergencyBeaconSaved::oneTimeLandingActionsComplete, bool>,
        Field<"podHasMovedLastTick", &EmergencyBeaconSaved::podHasMovedLastTick, bool>,
        Field<"descentCreatesCrater", &EmergencyBeaconSaved::descentCreatesCrater, bool>>;
};

// An emergency beacon's record: the common record, then the descent's state and its two
// reserved areas.
struct EmergencyBeaconEntityData : BuildableEntityData, EmergencyBeaconSaved {
    // A record read without the layer holds 0, not the new beacon's mark.
    EmergencyBeaconEntityData() { lastVoxelYProcessed = 0; }

    uint64_t reservedAreaId_crater = 0;
    uint64_t reservedAreaId_descentPath = 0;
};

#pragma pack(push, 1)
// What emergencyBeaconEntity_queryPollingData hands the host: 16 bytes.
struct EmergencyBeaconPollingData {
    uint8_t header[6] = {};
    uint8_t unused0[2] = {};
    int32_t lastVoxelWithDestruction = 0;
    uint8_t beaconHasBeenActivated = 0;
    uint8_t dropPodHasLanded = 0;
    uint8_t descentCreatesCrater = 0;
    uint8_t unused1 = 0;
};
#pragma pack(pop)
static_assert(sizeof(EmergencyBeaconPollingData) == 16, "the host reads a 16-byte emergency beacon record");

// The emergency beacon: a player's interaction calls down a drop pod from 550 blocks up.
// It falls 0.8333 blocks a tick onto the beacon through a shaft reserved from the
// beacon's top to the world's (refused with 2110 when something there cannot be
// destroyed), and each layer it enters is destroyed before the next tick: terrain,
// building parts, destructible buildings and power lines. When the two layers under the
// beacon and a ring of two around it could be destroyed at the call, it goes two layers
// deeper and blasts a crater as it lands; then debris decor is scattered in the four
// corner areas around the beacon, four pieces per destroyed object up to 32. It cannot be
// demolished while the pod falls (2109); once landed its demolition refunds the
// template's refund item in place of the beacon.
class EmergencyBeaconEntity : public InertLockstepEntity, public EmergencyBeaconSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::EMERGENCY_BEACON;
    // Heights in fixed point, 10000 a block.
    static constexpr fpm POD_START_Y = 5500000;
    static constexpr fpm POD_FALL_PER_TICK = 8333;
    static constexpr fpm CRATER_DEPTH = 20000;
    static constexpr int32_t DESCENT_PATH_BLOCKED = 2110;
    static constexpr int32_t DEMOLITION_WHILE_FALLING = 2109;
    static constexpr int32_t MAX_DEBRIS_PIECES = 32;
    using InertLockstepEntity::InertLockstepEntity;

    // Refused while the pod falls.
    bool validateCustomDemolitionConditions(Character* character, QuorInventory* inventory,
                                            bool reportToPlayer) override;
    // One item: the refund item once landed (none when it is not registered), else the
    // beacon's own.
    bool populateDemolitionItems(ItemSet& items) override;
    // Frees the pod's game object and both reserved areas, then the common demolition.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    // Calls the pod down, once.
    void interactableObjectCallback(uint32_t interactionKind, Character* character,
                                    uint64_t characterNameHash) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    uint64_t calculateHash_entitySpecific() override;
    // Lowers the pod and sends its render data.
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    // Before each tick: destroys the layer the pod entered, then, once landed, the crater,
    // the shaft's release and the debris.
    void preSimulationUpdate();

    // Whether everything in the box may be destroyed: the box inside heights 0 to 255, its
    // terrain removable, every building in it destructible, willing and refunding into an
    // empty 32-slot inventory, and no power line through it (building parts pass).
    static bool canDestroyBox(const AABB& box);
    // Destroys the box's terrain and building parts cell by cell, then its destructible
    // buildings and its power lines; count: the building parts, buildings and lines met.
    // Whether anything was destroyed or counted.
    static bool destroyBox(const AABB& box, uint32_t& count);

    void populatePollingData(EmergencyBeaconPollingData* record);
    void fillSavegameRecord(EmergencyBeaconEntityData& record);
    // Heights beyond the 32-bit block range, which the descent cannot step, are refused.
    static bool acceptsSavegameRecord(const EmergencyBeaconEntityData& record);

    ReservedArea* craterArea = nullptr;
    ReservedArea* descentPathArea = nullptr;
    // The pod's game object while the beacon is activated; not saved.
    ManagedGameObjectOwnershipData managedObject;

private:
    void registerPod();
    void processLayer();
    void landingActions();
    void scatterDebris();
};

extern const RecordOps EMERGENCY_BEACON_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs EMERGENCY_BEACON_KIND = kindRow<EmergencyBeaconEntity>({
    .record = &EMERGENCY_BEACON_RECORD,
    .sectionKey = {"vec_emergencyBeacons", SectionPart::EXTRA, 10},
    .loadRank = 61,
});
