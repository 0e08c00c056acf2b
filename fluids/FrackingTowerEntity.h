#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "entities/SavedFields.h"
#include "entities/StrutManager.h"
#include "foundation/FixedPoint.h"
#include "foundation/Geometry.h"
#include "entities/KindProcs.h"

class OreVeinEntity;
class PowerConsumerInterface;
struct ReservedArea;

// What a fracking tower's record holds in a form of its own: its vein and drill area by id,
// and its two counts unsigned (signed in play, a count beyond the signed range refused).
struct FrackingTowerRecordOwn {
    uint64_t relatedOreVeinEntityId = 0;
    uint32_t tickTimer_drillingMode = 180;
    uint32_t amountPlacedDrills = 0;
    uint64_t reservedAreaId_drill = 0;
};

// A fracking tower's members saved as they stand, among the record's keys in their order.
// The tick divides by the throughput and multiplies the draw by the multiplier: each is
// taken back within what a tower can reach, else refused with the default kept.
struct FrackingTowerSaved {
    // frackingTowerState values.
    static constexpr uint8_t STATE_MINING = 0;
    static constexpr uint8_t STATE_NO_POWER = 1;
    static constexpr uint8_t STATE_VEIN_EXHAUSTED = 2;
    static constexpr uint8_t STATE_DISABLED = 3;
    static constexpr uint8_t STATE_DRILLING = 4;
    // drillState values.
    static constexpr uint8_t DRILL_VEIN_REACHED = 0;
    static constexpr uint8_t DRILL_BLOCKED_BY_BUILDING = 1;
    static constexpr uint8_t DRILL_BLOCKED_BY_POWER_LINE = 2;
    static constexpr uint8_t DRILL_BLOCKED_BY_RESERVED_AREA = 3;
    static constexpr uint8_t DRILL_BLOCKED_BY_BUILDING_PART = 4;
    static constexpr uint8_t DRILL_NOT_STARTED = 5;
    static constexpr uint8_t DRILL_DRILLING = 6;

    float miningFluid_totalThroughput_perTick = 0.0f;
    uint8_t frackingTowerState = STATE_DISABLED;
    uint8_t drillState = DRILL_NOT_STARTED;
    float usedMiningFluidLastTick = 0.0f;
    fpm powerConsumptionMultiplier_fpm = 0;

    using Fields = SavedFields<
        RecordField<"relatedOreVeinEntityId", &FrackingTowerRecordOwn::relatedOreVeinEntityId, uint64_t>,
        Field<"miningFluid_totalThroughput_perTick", &FrackingTowerSaved::miningFluid_totalThroughput_perTick, float,
              InRange<0, INT32_MAX>>,
        Field<"frackingTowerState", &FrackingTowerSaved::frackingTowerState, uint8_t>,
        RecordField<"tickTimer_drillingMode", &FrackingTowerRecordOwn::tickTimer_drillingMode, uint32_t>,
        RecordField<"amountPlacedDrills", &FrackingTowerRecordOwn::amountPlacedDrills, uint32_t>,
        Field<"drillState", &FrackingTowerSaved::drillState, uint8_t>,
        RecordField<"reservedAreaId_drill", &FrackingTowerRecordOwn::reservedAreaId_drill, uint64_t>,
        Field<"usedMiningFluidLastTick", &FrackingTowerSaved::usedMiningFluidLastTick, float, InRange<0, INT32_MAX>>,
        Field<"powerConsumptionMultiplier_fpm", &FrackingTowerSaved::powerConsumptionMultiplier_fpm, int64_t,
              InRange<0, INT32_MAX>>>;
};

// A fracking tower's record (an entry of vec_frackingTowerData): the modular base's record,
// then its own fields.
struct FrackingTowerEntityData : ModularEntityBaseData, FrackingTowerRecordOwn, FrackingTowerSaved {};

#pragma pack(push, 1)
// What frackingTowerEntity_queryPollingData hands the host: 48 bytes.
struct FrackingTowerPollingData {
    uint8_t header[6] = {};
    uint8_t unused0[2] = {};
    uint64_t powerModuleId = 0;
    float inputContent_l = 0.0f;
    uint16_t inputFilterRunningIdx = 0xffff;
    uint8_t unused1[2] = {};
    int32_t amountPlacedDrills = 0;
    uint8_t hasInputBox = 0;
    uint8_t frackingTowerState = 0;
    uint8_t drillState = 0;
    uint8_t unused2 = 0;
    float usedMiningFluidLastTick = 0.0f;
    float miningFluidPerHour_l = 0.0f;
    uint64_t oreVeinTemplateId = 0;
};
#pragma pack(pop)
static_assert(sizeof(FrackingTowerPollingData) == 48, "the host reads a 48-byte fracking tower record");

// A fracking tower: a modular building over an ore vein. Switched on the first time it
// drills its column down, a cell every 180 ticks, until it meets the vein's exterior; then,
// while its power module has power, it pumps the vein's mining fluid from its modules' input
// boxes into the vein, raising the mining points ore-vein miners spend, up to the vein's
// maximum. Every 60 ticks its struts grow a piece down where they can.
class FrackingTowerEntity : public ModularEntityBase, public FrackingTowerSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::FRACKING_TOWER;
    // Its placement rule: 0 when it fits, else the reason (buildings/PlacementRules.h).
    static uint8_t validatePlacement(const PlacementQuery& query);
    using ModularEntityBase::ModularEntityBase;

    void initializeNew(uint64_t) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    // Frees the drill column, then the modular base's demolition.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    float iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    void enableModularEntity() override;
    void disableModularEntity() override;
    void onModulesChanged(const BuildableObjectTemplate& module, bool attached) override;

    // The ore vein whose exterior the drill meets first going down from the drill block
    // (through air, building parts and mineable terrain, at most the template's search
    // depth); null when other terrain, height 1 or the depth stops it first.
    static OreVeinEntity* findOreVeinBelow(const Int3& drillBlock, const BuildableObjectTemplate& tmpl);

    // One drill step: clears the next cell of the column (world decor there is destroyed)
    // or records what blocks it.
    void tryBuildNextDrillPiece();
    // Each strut column grows a piece down where the cell is free; whether any grew.
    bool growStruts();
    PowerConsumerInterface* powerModuleConsumer() const;
    void populatePollingData(FrackingTowerPollingData* record);
    void fillSavegameRecord(FrackingTowerEntityData& record);

    // The reload value of its drilling timer; not saved.
    int32_t drillingTimerReload = 180;
    OreVeinEntity* oreVein = nullptr;
    int32_t tickTimer_drillingMode = 180;
    int32_t amountPlacedDrills = 0;
    ReservedArea* drillArea = nullptr;

private:
    // The mining pass of one tick over the input boxes.
    void pumpMiningFluid();
    bool tryPlaceNextStrutPiece(StrutManager::VoxelColumn& column);
};

extern const RecordOps FRACKING_TOWER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs FRACKING_TOWER_KIND = kindRow<FrackingTowerEntity>({
    .record = &FRACKING_TOWER_RECORD,
    .sectionKey = {"vec_frackingTowerData", SectionPart::MAIN, 47},
    .loadRank = 47,
    .validatePlacement = &FrackingTowerEntity::validatePlacement,
    .afterLoad = &ModularEntityBase::afterLoad,
});
