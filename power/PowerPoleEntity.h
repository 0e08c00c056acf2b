#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PoleGridManager.h"
#include "entities/KindProcs.h"

// A power pole: joins buildings into a pole grid by its power lines.
class PowerPoleEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::POWER_POLE;
    // A pole has no state of its own: a constant stands for it in the hash.
    static constexpr uint64_t POLE_HASH = 291;
    using InertBuildableEntity::InertBuildableEntity;

    PoleGridManager* getPGM() override { return &poleGridManager; }
    uint64_t calculateHash_entitySpecific() override { return POLE_HASH; }
    void fillSavegameRecord(PlainBuildingData& record) { populateBuildableEntityData(record); }

    PoleGridManager poleGridManager;
};

extern const RecordOps POWER_POLE_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs POWER_POLE_KIND = kindRow<PowerPoleEntity>({
    .record = &POWER_POLE_RECORD,
    .sectionKey = {"vec_powerPoles", SectionPart::MAIN, 9},
    .loadRank = 15,
});
