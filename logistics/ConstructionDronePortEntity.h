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

// The port's record (an entry of vec_constructionDronePorts).
struct ConstructionDronePortEntityData : BuildableEntityData {
    int32_t reservedAreaHeight = 0;
    uint64_t reservedAreaId_takeOffPath = 0;
    int32_t reserveTakeOffPathTimer = 0;
    uint64_t currentConstructionTargetId = 0;
    uint32_t ticksWithoutProgress = 0;
    bool triggerFinishOnNextEventLevelActions = false;
    uint32_t idleTimerTicks = 0;
    fpm energySpentOnConstruction_kj_fpm = 0;
    uint16_t managedGO_additionalData01 = 0;
    ConstructionShipRecord constructionShipData;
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
                                    public ConstructionDronePortLink {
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
    // 256 minus the port's top; 0 when no column is needed, -1 before initializeNew.
    int32_t reservedAreaHeight = -1;
    ReservedArea* takeOffArea = nullptr;
    int32_t reserveTakeOffPathTimer = 0;
    uint32_t ticksWithoutProgress = 0;
    bool triggerFinishOnNextEventLevelActions = false;
    uint32_t idleTimerTicks = 0;
    // The energy debt, paid back while docked.
    fpm energySpentOnConstruction_kj_fpm = 0;
    uint16_t managedGO_additionalData01 = 8;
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
