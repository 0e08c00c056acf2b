#pragma once
#include <cstddef>
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "foundation/FixedPoint.h"
#include "foundation/Prefetch.h"
#include "power/PoleGridManager.h"
#include "entities/KindProcs.h"

// A solar panel's record (an entry of vec_solarPanels); its pole-grid consumer is saved
// with the common record.
struct SolarPanelEntityData : BuildableEntityData {
    int64_t totalOutputPerSecond_fpm = 0;
    bool isPathToSunBlocked = false;
    int32_t ticksUntilNextSunPathRefresh = 0;
};

#pragma pack(push, 1)
// What solarPanelEntity_queryPollingData writes (32 bytes).
struct SolarPanelPollingData {
    // Enabled, missing foundation, unused, power lines, unused, power state.
    uint8_t header[8] = {};
    int64_t totalOutputPerSecond_fpm = 0;
    int64_t energyUsedThisTick = 0;
    float outputFraction = 0.0f;
    uint8_t isPathToSunBlocked = 0;
    uint8_t padding[3] = {};
};
#pragma pack(pop)
static_assert(sizeof(SolarPanelPollingData) == 32, "the host reads 32-byte records");

// A solar panel: feeds its pole grid by the sun angle the host sets. Dark outside the
// daylight window, a linear ramp from the minimum to the maximum output in the morning
// and back in the evening, and dark while a block stands on the ray towards the sun. The
// output changes once every 60 ticks (staggered by id), the shading every 300; both
// stand still while no power line ends at the panel. Offers are booked after the
// settlement as the fuel generators book theirs.
class SolarPanelEntity final : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::SOLAR_PANEL;
    using InertLockstepEntity::InertLockstepEntity;

    PoleGridManager* getPGM() override { return &poleGridManager; }

    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(SolarPanelEntityData& record);
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate_energyProducer(uint64_t tick, bool active) override;
    void tickUpdate_postProcess(uint64_t tick, bool active) override;
    // Leaving the simulation drops the output and this tick's figures.
    void onSimulationStateChanged(bool isInSimulation) override;
    void populatePollingData(SolarPanelPollingData* record);
    // A walk over many panels asks for their tick line this many panels ahead: a panel's
    // two steps are too short to hide a load from memory behind them.
    static constexpr size_t TICK_LOOKAHEAD = 16;
    void prefetchTickLine() const { prefetchLineForWriting(&ticksUntilNextSunPathRefresh); }

    // The output of the sun angle alone (shading aside), with its fraction of the maximum.
    struct SunOutput {
        fpm outputPerSecond_fpm = 0;
        float fraction = 0.0f;
    };
    SunOutput outputAtSunAngle(fpm sunAngle_fpm) const;
    // Every 60 ticks the output, every 300 the shading; nothing without a power line.
    void updateOutput(uint64_t tick);
    // Marches the ray towards the sun from the layer above the panel; a block that is not
    // empty, or a missing chunk, on it blocks the panel.
    void refreshSunPath();
    // How many steps of (dy, dz) the ray towards the sun takes from the height y0.
    int64_t sunPathMarchSteps(fpm y0, fpm dy, fpm dz) const;

    // The sun model, the same for every panel; not saved: the refresh interval of the sun
    // path in seconds, the sun angles of the producing window, the limit of the squared
    // length of the sun-path test ray, and the sun angles between which the output is full.
    int32_t sunPathRefreshInterval_s = 5;
    fpm sunAngleWindowStart_fpm = 150000;
    fpm sunAngleWindowEnd_fpm = 1650000;
    fpm sunPathRayLengthSquaredLimit = 400000000;
    fpm sunAngleFullOutputStart_fpm = 600000;
    fpm sunAngleFullOutputEnd_fpm = 1200000;
    // Output over the maximum, for display only.
    float outputFraction = 0.0f;
    bool isPathToSunBlocked = true;

    // The template's producer group and building type slot as the tick books them; the
    // marks below stand for a value the grid does not take.
    static constexpr uint8_t NO_TICK_GROUP = 0xff;
    static constexpr uint16_t NO_TICK_TYPE_SLOT = 0xffff;
    static uint8_t tickGroupOf(const BuildableObjectTemplate* buildingTemplate);
    static uint16_t tickTypeSlotOf(const BuildableObjectTemplate* buildingTemplate);

    // What both tick steps read, in one cache line that ends with the grid consumer's grid:
    // a tick of many panels waits on memory, not on arithmetic. The id and the template's
    // settings are copies, so that the tick does not load the entity's first line; set
    // again when a savegame record gives them. Whether a line ends here mirrors the
    // consumer's map, which lies past this line.
    alignas(64) int32_t ticksUntilNextSunPathRefresh = 0;
    bool hasPowerLine = false;
    uint8_t tickGroup = tickGroupOf(buildableObjectTemplate);
    uint16_t tickTypeSlot = tickTypeSlotOf(buildableObjectTemplate);
    uint64_t tickId = id;
    fpm totalOutputPerSecond_fpm = 0;
    // What was offered this tick and what of it the grid used.
    fpm energyUsedThisTick = 0;
    fpm energyOfferedThisTick = 0;
    PoleGridManager poleGridManager{&hasPowerLine};
};

extern const RecordOps SOLAR_PANEL_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs SOLAR_PANEL_KIND = kindRow<SolarPanelEntity>({
    .record = &SOLAR_PANEL_RECORD,
    .sectionKey = {"vec_solarPanels", SectionPart::MAIN, 11},
    .loadRank = 12,
});
