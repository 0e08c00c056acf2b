#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

// A building whose behaviour is only that of the components its template enables.
class ComponentBasedEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::COMPONENT_BASED;
    using InertBuildableEntity::InertBuildableEntity;

    void fillSavegameRecord(PlainBuildingData& record) { populateBuildableEntityData(record); }
};
