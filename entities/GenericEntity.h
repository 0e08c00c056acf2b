#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

// A building without behaviour of its own.
class GenericEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::GENERIC;
    using InertBuildableEntity::InertBuildableEntity;

    // Nothing of its own changes: a constant.
    uint64_t calculateHash_entitySpecific() override { return 0x42FF42FF; }
    void fillSavegameRecord(PlainBuildingData& record) { populateBuildableEntityData(record); }
};
