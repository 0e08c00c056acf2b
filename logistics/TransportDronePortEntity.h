#pragma once
// A transport drone port: owns a fixed set of transport drones (one per dock of its
// template) and lends them to the logistics system. Its drones work only while the
// vertical take-off column above the port (from its top to y 256) is held as a reserved
// area; a blocked column is probed again every 300 ticks. Demolition waits until every
// drone is docked without a task, so that no carried item is lost.
#include <cstdint>
#include <memory>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/SavedFields.h"
#include "logistics/TransportDroneEntity.h"
#include "power/PowerConsumers.h"
#include "entities/KindProcs.h"

struct ReservedArea;

// What the port's record holds in a form of its own: the take-off column by id and the
// drones' records.
struct TransportDronePortRecordOwn {
    uint64_t reservedAreaId_takeOffPath = 0;
    std::vector<TransportDroneEntityData> vec_transportDrones;
};

// The port's members saved as they stand, among the record's keys in their order.
struct TransportDronePortSaved {
    // 256 minus the port's top; 0 when no column is needed, -1 before initializeNew.
    int32_t reservedAreaHeight = -1;
    int32_t reservedTakeOffPathTimer = 0;

    using Fields = SavedFields<
        Field<"reservedAreaHeight", &TransportDronePortSaved::reservedAreaHeight, int32_t>,
        RecordField<"reservedAreaId_takeOffPath", &TransportDronePortRecordOwn::reservedAreaId_takeOffPath, uint64_t>,
        Field<"reservedTakeOffPathTimer", &TransportDronePortSaved::reservedTakeOffPathTimer, int32_t>,
        RecordField<"vec_transportDrones", &TransportDronePortRecordOwn::vec_transportDrones,
                    std::vector<TransportDroneEntityData>>>;
};

// The port's record (an entry of vec_transportDronePorts). A record read from a document
// starts with no column height.
struct TransportDronePortEntityData : BuildableEntityData, TransportDronePortRecordOwn, TransportDronePortSaved {
    TransportDronePortEntityData() { reservedAreaHeight = 0; }
};

#pragma pack(push, 1)
// What transportDronePortEntity_queryPollingData writes (10 bytes).
struct TransportDronePortPollingData {
    // Enabled, missing foundation, energy grid connected, power lines, the two power states.
    uint8_t header[6] = {};
    uint8_t availableDrones = 0;
    uint8_t busyDrones = 0;
    uint8_t dronesThatMustEmpty = 0;
    // 1 when the drones may take off.
    uint8_t hasTakeOffClearance = 0;
};
#pragma pack(pop)
static_assert(sizeof(TransportDronePortPollingData) == 10, "the host reads 10-byte records");

class TransportDronePortEntity : public WithPowerConsumerManager<InertLockstepEntity, 2>,
                                 public TransportDronePortSaved {
public:
    // The drone list's storage, then every drone's lines: a port's tick works through its
    // drones, each an object of its own.
    void prefetchTick() const override;
    void prefetchTickTargets() const override;
    static constexpr uint8_t TYPE_TAG = EntityIdTag::TRANSPORT_DRONE_PORT;
    // Demolition refused while a drone is away or busy.
    static constexpr int32_t DEMOLITION_DRONE_AWAY = 2106;
    using WithPowerConsumerManager::WithPowerConsumerManager;
    // Deletes any drones left; demolish has already taken them out of the logistics system.
    ~TransportDronePortEntity() override;

    void onStateChange(bool isEnabled) override;
    void initializeNew(uint64_t additionalData01) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(TransportDronePortEntityData& record);
    bool validateCustomDemolitionConditions(Character* character, QuorInventory* inventory,
                                            bool reportToPlayer) override;
    // The port's refund and whatever its drones carry.
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    void populatePollingData(TransportDronePortPollingData* record);

    // No column is needed (the port reaches y 256) or it is held.
    bool hasTakeOffClearance() const { return reservedAreaHeight == 0 || takeOffArea != nullptr; }
    // Where drone idx rests: the centre of its dock cell's floor.
    Float3 dockPosition(int32_t droneIdx) const;
    // The drone whose last delivery target the host asks for: the index clamped to the
    // drones (a negative one answers drone 0); null without drones.
    const TransportDroneEntity* droneForQuery(int32_t droneIdx) const;

    // Beside the column's height and timer it saves as they stand (TransportDronePortSaved).
    ReservedArea* takeOffArea = nullptr;
    // Index = droneIdx.
    std::vector<std::unique_ptr<TransportDroneEntity>> vec_transportDrones;

private:
    void registerRenderSlot(TransportDroneEntity& drone);
};

extern const RecordOps TRANSPORT_DRONE_PORT_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs TRANSPORT_DRONE_PORT_KIND = kindRow<TransportDronePortEntity>({
    .record = &TRANSPORT_DRONE_PORT_RECORD,
    .sectionKey = {"vec_transportDronePorts", SectionPart::EXTRA, 5},
    .loadRank = 56,
});
