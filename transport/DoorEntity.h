#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

// A door.
class DoorEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::DOOR;
    using InertBuildableEntity::InertBuildableEntity;

    int32_t state = 0;
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs DOOR_KIND = kindRow<DoorEntity>({
    .sectionKey = {"vec_doors", SectionPart::MAIN, 18},
    .loadRank = 28,
});
