#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "progression/SuperBuildingEntity.h"
#include "entities/KindProcs.h"

// A super building that is nothing but the super building.
class GenericSuperBuildingEntity : public SuperBuildingEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::GENERIC_SUPER_BUILDING;
    using SuperBuildingEntity::SuperBuildingEntity;
};

extern const RecordOps GENERIC_SUPER_BUILDING_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs GENERIC_SUPER_BUILDING_KIND = kindRow<GenericSuperBuildingEntity>({
    .record = &GENERIC_SUPER_BUILDING_RECORD,
    .sectionKey = {"vec_genericSuperBuildings", SectionPart::MAIN, 20},
    .loadRank = 23,
});
