#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

// A building whose behaviour is only that of the components its template enables.
class ComponentBasedEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::COMPONENT_BASED;
    using InertBuildableEntity::InertBuildableEntity;

    void fillSavegameRecord(PlainBuildingData& record) { populateBuildableEntityData(record); }
};

extern const RecordOps COMPONENT_BASED_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs COMPONENT_BASED_KIND = kindRow<ComponentBasedEntity>({
    .record = &COMPONENT_BASED_RECORD,
    .sectionKey = {"vec_componentBasedEntities", SectionPart::MAIN, 33},
    .loadRank = 34,
});
