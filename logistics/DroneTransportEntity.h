#pragma once
// The drone-ship station. A ship station owns a drone ship with ten one-stack slots that
// its loaders fill; once its load conditions hold and it has charged enough energy for a
// trip, it queues at the least busy station bearing its destination name, flies there at
// the cruising height, waits until that station's loaders have emptied it, and flies home.
// A receiving station owns no ship: ships queue at it in arrival order and its output
// loaders empty the first one once it has landed. Names are the player's (up to 128
// bytes); a destination is a name, never an entity.
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "buildings/ManagedRenderingSystem.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "foundation/FixedPoint.h"
#include "foundation/Geometry.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemBufferSlotData.h"
#include "logistics/TransportDroneEntity.h"
#include "power/PowerConsumers.h"
#include "templates/BuildableObjectTemplate.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

struct ReservedArea;

namespace StationState {
constexpr uint8_t READY = 0;
constexpr uint8_t WAITING_FOR_TAKE_OFF_COLUMN = 1;
constexpr uint8_t LOAD_CONDITIONS_NOT_MET = 2;
constexpr uint8_t NO_DESTINATION = 3;
constexpr uint8_t NO_DESTINATION_STATION = 4;
constexpr uint8_t QUEUED = 5;
constexpr uint8_t FLYING_TO_TARGET = 6;
constexpr uint8_t UNLOADING = 7;
constexpr uint8_t RETURNING = 8;
constexpr uint8_t CHARGING = 9;
}  // namespace StationState

namespace DroneShipState {
constexpr uint8_t DOCKED = 0;
constexpr uint8_t QUEUED = 1;
constexpr uint8_t FLYING_OUT = 2;
constexpr uint8_t UNLOADING = 3;
constexpr uint8_t RETURNING = 4;
}  // namespace DroneShipState

// What the station's record holds in a form of its own: the slots, the two names as byte
// lists, the take-off area, the ship's rotation as a plain array of floats (unlike the
// drones' keyed rotations), the queue and the target by id, and two counters in another
// width than the station's.
struct DroneTransportRecordOwn {
    ItemBufferData itemBuffer_content;
    // The whole 128-byte buffer when saved.
    std::vector<uint8_t> vec_stationName;
    int32_t stationNameLength = 0;
    std::vector<uint8_t> vec_destinationName;
    int32_t destinationNameLength = 0;
    uint64_t reservedAreaId = 0;
    uint32_t reserveAreaTimer = 0;
    // x, y, z, w.
    std::array<float, 4> droneShipOrientation{};
    std::vector<uint64_t> vec_incomingDronesEntityIds;
    uint64_t targetStationEntityId = 0;
    uint32_t loadCondition_seconds = 0;
};

// The station's members saved as they stand, among the record's keys in their order.
struct DroneTransportSaved {
    uint8_t stationState = StationState::WAITING_FOR_TAKE_OFF_COLUMN;
    // 0: unnamed for searches.
    uint64_t stationNameHash = 0;
    // 0: no destination.
    uint64_t destinationNameHash = 0;
    uint8_t droneState = DroneShipState::DOCKED;
    Float3 droneShipPosition{};
    bool droneShipMovedHorizontallyLastTick = false;
    float droneTargetRotationY = 0.0f;
    uint8_t loadConditionFlags = 1;
    uint8_t loadCondition_fillRatePercentage = 100;
    uint8_t loadCondition_comparisonType = 0;
    int32_t targetRefreshTimer = 0;
    uint32_t ticksSinceDockedAtStartStation = 0;
    uint32_t previousFlightLengthInTicks = 3600;
    fpm preChargedPower_kj_fpm = 0;
    Float3 lastTargetDockingPosition{0.0f, -1000.0f, 0.0f};

    using Fields = SavedFields<
        RecordField<"itemBuffer_content", &DroneTransportRecordOwn::itemBuffer_content, ItemBufferData>,
        Field<"stationState", &DroneTransportSaved::stationState, uint8_t>,
        RecordField<"vec_stationName", &DroneTransportRecordOwn::vec_stationName, std::vector<uint8_t>>,
        RecordField<"stationNameLength", &DroneTransportRecordOwn::stationNameLength, int32_t>,
        Field<"stationNameHash", &DroneTransportSaved::stationNameHash, uint64_t>,
        RecordField<"vec_destinationName", &DroneTransportRecordOwn::vec_destinationName, std::vector<uint8_t>>,
        RecordField<"destinationNameLength", &DroneTransportRecordOwn::destinationNameLength, int32_t>,
        Field<"destinationNameHash", &DroneTransportSaved::destinationNameHash, uint64_t>,
        RecordField<"reservedAreaId", &DroneTransportRecordOwn::reservedAreaId, uint64_t>,
        RecordField<"reserveAreaTimer", &DroneTransportRecordOwn::reserveAreaTimer, uint32_t>,
        Field<"droneState", &DroneTransportSaved::droneState, uint8_t>,
        Field<"droneShipPosition", &DroneTransportSaved::droneShipPosition, Float3>,
        RecordField<"droneShipOrientation", &DroneTransportRecordOwn::droneShipOrientation, std::array<float, 4>>,
        Field<"droneShipMovedHorizontallyLastTick", &DroneTransportSaved::droneShipMovedHorizontallyLastTick, bool>,
        Field<"droneTargetRotationY", &DroneTransportSaved::droneTargetRotationY, float>,
        RecordField<"vec_incomingDronesEntityIds", &DroneTransportRecordOwn::vec_incomingDronesEntityIds,
                    std::vector<uint64_t>>,
        RecordField<"targetStationEntityId", &DroneTransportRecordOwn::targetStationEntityId, uint64_t>,
        Field<"loadConditionFlags", &DroneTransportSaved::loadConditionFlags, uint8_t>,
        Field<"loadCondition_fillRatePercentage", &DroneTransportSaved::loadCondition_fillRatePercentage, uint8_t>,
        RecordField<"loadCondition_seconds", &DroneTransportRecordOwn::loadCondition_seconds, uint32_t>,
        Field<"loadCondition_comparisonType", &DroneTransportSaved::loadCondition_comparisonType, uint8_t>,
        Field<"targetRefreshTimer", &DroneTransportSaved::targetRefreshTimer, int32_t>,
        Field<"ticksSinceDockedAtStartStation", &DroneTransportSaved::ticksSinceDockedAtStartStation, uint32_t>,
        Field<"previousFlightLengthInTicks", &DroneTransportSaved::previousFlightLengthInTicks, uint32_t>,
        Field<"preChargedPower_kj_fpm", &DroneTransportSaved::preChargedPower_kj_fpm, int64_t>,
        Field<"lastTargetDockingPosition", &DroneTransportSaved::lastTargetDockingPosition, Float3>>;
};

// The station's record (an entry of vec_droneTransports); the common record's vec_lfb
// holds its two loader states. A record read from a document starts all zero (names
// empty, the ship's rotation too) but for its last docking position; the station fills
// every member when it saves.
struct DroneTransportEntityData : BuildableEntityData, DroneTransportRecordOwn, DroneTransportSaved {
    DroneTransportEntityData() {
        stationState = 0;
        droneState = 0;
        loadConditionFlags = 0;
        loadCondition_fillRatePercentage = 0;
        previousFlightLengthInTicks = 0;
    }
};

#pragma pack(push, 1)
// What droneTransportEntity_queryPollingData writes (56 bytes).
struct DroneTransportPollingData {
    // Enabled, missing foundation, energy grid connected, power lines, the two power states.
    uint8_t header[6] = {};
    uint8_t stationState = 0;
    // Receiving station: 0 no ship queued, 1 the first ship on its way, 2 it unloads here,
    // 3 waiting for the take-off column. Ship station: 0.
    uint8_t receiverState = 0;
    uint64_t stationNameHash = 0;
    uint64_t destinationNameHash = 0;
    // The ship's distance to where it flies (see populatePollingData).
    float shipDistance = 0.0f;
    int32_t loadCondition_seconds = 0;
    uint32_t ticksSinceDockedAtStartStation = 0;
    uint8_t loadConditionFlags = 0;
    uint8_t loadCondition_fillRatePercentage = 0;
    uint8_t loadCondition_comparisonType = 0;
    // Whole percent, with the fill-rate condition only.
    uint8_t fillRatePercent = 0;
    int64_t preChargedPower_kj_fpm = 0;
    int64_t tripEnergyNeeded_kj_fpm = 0;
};
#pragma pack(pop)
static_assert(sizeof(DroneTransportPollingData) == 56, "the host reads 56-byte records");

class DroneTransportEntity : public WithPowerConsumerManager<InertLockstepEntity, 1>, public DroneTransportSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::DRONE_TRANSPORT;
    // Once a load has made every building: the ships' queues and targets,
    // which name other stations.
    static void afterLoad(const KindProcs& kind, LoadedRecords records);
    static constexpr size_t SLOT_COUNT = 10;
    static constexpr int32_t NAME_CAPACITY = 128;
    // Demolition refused while the ship is away.
    static constexpr int32_t DEMOLITION_SHIP_AWAY = 2104;
    static constexpr int32_t TAKE_OFF_PROBE_INTERVAL_TICKS = 300;
    static constexpr int32_t TARGET_SEARCH_INTERVAL_TICKS = 240;
    static constexpr float CRUISING_HEIGHT = 300.0f;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    ~DroneTransportEntity() override;

    void onStateChange(bool isEnabled) override;
    void initializeNew(uint64_t additionalData01) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(DroneTransportEntityData& record);
    // The queue and the target, once every building of the load exists.
    void finalizeSavegameLoad(const DroneTransportEntityData& record);
    bool validateCustomDemolitionConditions(Character* character, QuorInventory* inventory,
                                            bool reportToPlayer) override;
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    void populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) override;
    ItemBufferSlot* getItemBufferSlotById(uint32_t slotId) override;
    void itemBufferManualModificationCallback() override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    // entries may be null when entryCount is not 10 (logged).
    void populatePollingData(DroneTransportPollingData* record, ItemBufferPollingData* entries, int32_t entryCount);

    // --- the exports' operations ---
    void setStationName(const uint8_t* bytes, int32_t length);
    void setDestinationName(const uint8_t* bytes, int32_t length);
    void setLoadConditions(int32_t flags, uint8_t fillRatePercentage, int32_t seconds, uint8_t comparisonType);

    // --- loaders ---
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    ItemTemplate* loader_getRemovableItem();
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() const { return hasDroneShip(); }
    void refreshLoaderStates();

    bool hasDroneShip() const { return buildableObjectTemplate->typeSpecificData.droneTransportData.inputByDefault; }
    Float3 dockPoint() const;
    // The average fill of the ten slots, 10000 = all full.
    fpm getFillRate() const;
    bool checkLoadConditions() const;
    // The energy a trip of the last trip's length takes.
    fpm tripEnergyNeeded() const;
    // The target was demolished or renamed, or this station leaves its queue early.
    void onTargetStationDemolishOrNameChangeCB();
    // Called on the target: the ship station leaves the incoming queue.
    void deRegisterDeliveryDrone(DroneTransportEntity* source);

    // Beside the states, hashes, ship position and counters it saves as they stand
    // (DroneTransportSaved).
    std::array<uint8_t, NAME_CAPACITY> stationName{};
    int32_t stationNameLength = 0;
    std::array<uint8_t, NAME_CAPACITY> destinationName{};
    int32_t destinationNameLength = 0;
    std::array<ItemBufferSlot, SLOT_COUNT> itemBuffer_content{};
    ReservedArea* takeOffArea = nullptr;
    int32_t reserveAreaTimer = 0;
    Quaternion droneShipOrientation;
    // Ship stations only; not saved (assigned again when the building is restored).
    ManagedGameObjectOwnershipData shipRenderSlot;
    // The ship stations that chose this one, in arrival order.
    std::deque<DroneTransportEntity*> incomingQueue;
    DroneTransportEntity* targetStation = nullptr;
    int32_t loadCondition_seconds = 0;
    LoaderInterface_Building<DroneTransportEntity> loaderInterface{this};

private:
    void registerRenderSlot();
    void writeRenderData();
    // False while the tick must end here.
    bool holdTakeOffColumn();
    void tickDocked(fpm satisfaction);
    void preCharge(fpm satisfaction);
    void searchTarget();
    // The stations a ship's search finds by name: every named station that stands, keyed by
    // its name's hash and its id, so that a search reads only those of its name, in id order.
    void listByName();
    void unlistByName();
    // Answers true on arrival.
    bool moveDroneShip(const Float3& target);
    void turnBy(float degrees);
    void setSlotFlags(bool inFlight);
    bool isEmpty() const;
};

// The name hash: rotate-right(h + c, 7) over the bytes.
uint64_t droneStationNameHash(const uint8_t* bytes, int32_t length);

extern const RecordOps DRONE_TRANSPORT_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs DRONE_TRANSPORT_KIND = kindRow<DroneTransportEntity>({
    .record = &DRONE_TRANSPORT_RECORD,
    .sectionKey = {"vec_droneTransports", SectionPart::EXTRA, 2},
    .loadRank = 55,
    .afterLoad = &DroneTransportEntity::afterLoad,
});
