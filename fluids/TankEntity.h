#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

// A tank's record: its fluid stands in the box's record; the two content keys are written
// as 0 and not read.
struct TankEntityData : BuildableEntityData {
    uint64_t content_elementId = 0;
    int64_t content_l_fpm = 0;
};

// What tankEntity_queryPollingData hands the host.
struct TankPollingData {
    uint8_t isEnabled = 0;
    uint8_t isMissingFoundation = 0;
    uint8_t unused0[2] = {};
    uint16_t zero = 0;
    // Of box 0's element, 0xFFFF for none.
    uint16_t elementRunningIdx = 0;
    float content_l = 0.0f;
};
static_assert(sizeof(TankPollingData) == 12, "the host reads 12 bytes");

// A fluid tank: its fluid box is all it is, and it flows in the fluid-box passes like any
// pipe's. Its record keeps the fluid in the box's record only.
class TankEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::TANK;
    using InertBuildableEntity::InertBuildableEntity;

    void populatePollingData(TankPollingData* record);
    void fillSavegameRecord(TankEntityData& record) { populateBuildableEntityData(record); }
};

extern const RecordOps TANK_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs TANK_KIND = kindRow<TankEntity>({
    .record = &TANK_RECORD,
    .sectionKey = {"vec_tanks", SectionPart::MAIN, 16},
    .loadRank = 14,
});
