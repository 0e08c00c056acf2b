#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

// A building without behaviour of its own.
class GenericEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::GENERIC;
    using InertBuildableEntity::InertBuildableEntity;

    // Nothing of its own changes: a constant.
    uint64_t calculateHash_entitySpecific() override { return 0x42FF42FF; }
    void fillSavegameRecord(PlainBuildingData& record) { populateBuildableEntityData(record); }
};

extern const RecordOps GENERIC_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs GENERIC_KIND = kindRow<GenericEntity>({
    .record = &GENERIC_RECORD,
    .sectionKey = {"vec_generics", SectionPart::MAIN, 14},
    .loadRank = 10,
});
