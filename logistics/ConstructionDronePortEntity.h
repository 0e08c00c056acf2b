#pragma once
// A construction drone port: its one drone serves construction sites (modular buildings
// whose construction is active). The drone flies to the nearest site with delivered but
// unbuilt material, or one that is complete, hovers above it and turns the delivered
// material into progress; a complete site is flagged, and the building manager's
// event-level pass finishes its construction. Every working tick adds to an energy debt
// that the port pays back from its grid while the drone is docked; a new site is taken
// only once the debt is (nearly) paid. The drone works only while the port holds its
// take-off column, and the port cannot be demolished while the drone is away.
#include <cstdint>

#include "buildings/ManagedRenderingSystem.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/ModularEntityBase.h"
#include "entities/SavedFields.h"
#include "foundation/FixedPoint.h"
#include "foundation/Geometry.h"
#include "logistics/TransportDroneEntity.h"
#include "power/PowerConsumers.h"
#include "entities/KindProcs.h"

struct ReservedArea;

// The drone's part of the port's record ("constructionShipData").
struct ConstructionShipRecord {
    Float3 position;
    QuaternionData orientation;
    bool isDockedAtHome = false;
    uint8_t uiState = 0;
};

// What the port's record holds in a form of its own: the take-off column and the site by
// id, and the drone with its rotation keyed as a map.
struct ConstructionDronePortRecordOwn {
    uint64_t reservedAreaId_takeOffPath = 0;
    uint64_t currentConstructionTargetId = 0;
    ConstructionShipRecord constructionShipData;
};

// The port's members saved as they stand, among the record's keys in their order.
struct ConstructionDronePortSaved {
    // 256 minus the port's top; 0 when no column is needed, -1 before initializeNew.
    int32_t reservedAreaHeight = -1;
    int32_t reserveTakeOffPathTimer = 0;
    uint32_t ticksWithoutProgress = 0;
    bool triggerFinishOnNextEventLevelActions = false;
    uint32_t idleTimerTicks = 0;
    // The energy debt, paid back while docked.
    fpm energySpentOnConstruction_kj_fpm = 0;
    uint16_t managedGO_additionalData01 = 8;

    using Fields = SavedFields<
        Field<"reservedAreaHeight", &ConstructionDronePortSaved::reservedAreaHeight, int32_t>,
        RecordField<"reservedAreaId_takeOffPath", &ConstructionDronePortRecordOwn::reservedAreaId_takeOffPath,
                    uint64_t>,
        Field<"reserveTakeOffPathTimer", &ConstructionDronePortSaved::reserveTakeOffPathTimer, int32_t>,
        RecordField<"currentConstructionTargetId", &ConstructionDronePortRecordOwn::currentConstructionTargetId,
                    uint64_t>,
        Field<"ticksWithoutProgress", &ConstructionDronePortSaved::ticksWithoutProgress, uint32_t>,
        Field<"triggerFinishOnNextEventLevelActions",
              &ConstructionDronePortSaved::triggerFinishOnNextEventLevelActions, bool>,
        Field<"idleTimerTicks", &ConstructionDronePortSaved::idleTimerTicks, uint32_t>,
        Field<"energySpentOnConstruction_kj_fpm", &ConstructionDronePortSaved::energySpentOnConstruction_kj_fpm,
              int64_t>,
        Field<"managedGO_additionalData01", &ConstructionDronePortSaved::managedGO_additionalData01, uint16_t>,
        RecordField<"constructionShipData", &ConstructionDronePortRecordOwn::constructionShipData,
                    ConstructionShipRecord>>;
};

// The port's record (an entry of vec_constructionDronePorts). A record read from a document
// starts with no column height and no render bits.
struct ConstructionDronePortEntityData : BuildableEntityData, ConstructionDronePortRecordOwn,
                                         ConstructionDronePortSaved {
    ConstructionDronePortEntityData() {
        reservedAreaHeight = 0;
        managedGO_additionalData01 = 0;
    }
};

#pragma pack(push, 1)
// What constructionDronePortEntity_queryPollingData writes (40 bytes).
struct ConstructionDronePortPollingData {
    // Enabled, missing foundation, energy grid connected, power lines, the two power states.
    uint8_t header[6] = {};
    uint8_t uiState = 0;
    // TAKE_OFF_READY, RUBBLE_REMOVED, DOCKED.
    uint8_t flags = 0;
    uint64_t targetId = 0;
    fpm energySpentOnConstruction_kj_fpm = 0;
    float dronePosition[3] = {};
    float materialProgress = 0.0f;
};
#pragma pack(pop)
static_assert(sizeof(ConstructionDronePortPollingData) == 40, "the host reads 40-byte records");

class ConstructionDronePortEntity : public WithPowerConsumerManager<InertLockstepEntity, 2>,
                                    public ConstructionDronePortLink,
                                    public ConstructionDronePortSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::CONSTRUCTION_DRONE_PORT;
    // Once a load has made every building: links each port to its saved target.
    static void afterLoad(const KindProcs& kind, LoadedRecords records);
    // Demolition refused while the drone is away.
    static constexpr int32_t DEMOLITION_DRONE_AWAY = 2105;
    // Working ticks without progress after which the drone may leave for an unserved site.
    static constexpr uint32_t PATIENCE_TICKS = 7200;
    static constexpr uint32_t SEARCH_INTERVAL_TICKS = 300;

    // The drone's state shown to the player.
    enum UiState : uint8_t {
        FLYING_HOME = 0,
        DOCKED_IDLE = 1,
        DOCKED_RECHARGING = 2,
        FLYING_TO_SITE = 3,
        WORKING = 4,
        WAITING_FOR_RUBBLE = 5,
        WAITING_FOR_MATERIAL = 6,
        DOCKED_DISABLED = 7,
    };
    // Bits of the polling record's flags byte.
    static constexpr uint8_t POLL_RUBBLE_REMOVED = 1;
    static constexpr uint8_t POLL_DOCKED = 2;
    static constexpr uint8_t POLL_TAKE_OFF_READY = 4;

    using WithPowerConsumerManager::WithPowerConsumerManager;

    // A disabled port leaves its site.
    void onStateChange(bool isEnabled) override;
    void initializeNew(uint64_t additionalData01) override;
    // The members of the record; the target is linked once every building exists
    // (finalizeSavegameLoad).
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(ConstructionDronePortEntityData& record);
    // The saved target, looked up once every building exists; a missing one is logged and
    // the port stays without target. The site itself rebuilds its map of ports.
    void finalizeSavegameLoad(uint64_t currentConstructionTargetId);
    bool validateCustomDemolitionConditions(Character* character, QuorInventory* inventory,
                                            bool reportToPlayer) override;
    // Releases the take-off column and the render slot, leaves its site, then the common
    // steps.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    void populatePollingData(ConstructionDronePortPollingData* record);

    // Serves the site: enters the site's ports and keeps it as the target (a link with
    // another site is broken first).
    void assignConstructionSite(ModularEntityBase* site);
    // Leaves the site's ports and forgets the site and a pending finish.
    void breakLinkWithConstructionSite(ModularEntityBase* site) override;
    // The event-level pass: a pending finish completes the target's construction, which
    // unlinks the port. Clears the flag.
    void finishPendingConstruction();

    // No column is needed or it is held.
    bool hasTakeOffClearance() const { return reservedAreaHeight <= 0 || takeOffArea != nullptr; }
    // Where the drone rests: the middle of the port's box at the template's docking height.
    Float3 dockPosition() const;

    // The site it serves, or null.
    ModularEntityBase* constructionTarget = nullptr;

    struct ConstructionShipData {
        Float3 position;
        Quaternion orientation;
        bool isDockedAtHome = true;
        uint8_t uiState = 0;
    };

    // The bits of managedGO_additionalData01: linked, over the site, progress made, docked.
    uint16_t managedGOFlag_1 = 1;
    uint16_t managedGOFlag_2 = 2;
    uint16_t managedGOFlag_4 = 4;
    uint16_t managedGOFlag_8 = 8;
    // Beside the column's height and timer, the patience and idle counters, the finish
    // flag, the energy debt and the render bits it saves as they stand
    // (ConstructionDronePortSaved).
    ReservedArea* takeOffArea = nullptr;
    ConstructionShipData constructionShipData;
    // From the template and the orientation; not saved.
    float dockYaw = 0.0f;
    float travelHeight = 0.0f;
    float travelSpeed_mPerSec = 0.0f;
    float rotationSpeedDegreePerSec = 0.0f;
    // Unassigned; not saved (registered again by initializeNew and the restore).
    ManagedGameObjectOwnershipData managedObject;

private:
    void applyTemplateValues();
    void registerRenderSlot();
    void droneStep(uint64_t tick);
    // One tick over the site: progress in material order within the budget, the finish
    // flag, the patience counter and the debt.
    void workOnSite(ModularEntityBase& site);
    // Docked without site: recharging the debt from the grid.
    void rechargeWhileDocked();
    void searchForSite();
};

extern const RecordOps CONSTRUCTION_DRONE_PORT_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs CONSTRUCTION_DRONE_PORT_KIND = kindRow<ConstructionDronePortEntity>({
    .record = &CONSTRUCTION_DRONE_PORT_RECORD,
    .sectionKey = {"vec_constructionDronePorts", SectionPart::EXTRA, 4},
    .loadRank = 52,
    .afterLoad = &ConstructionDronePortEntity::afterLoad,
});
