#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

// A kennel that keeps one critter.
class BuddyKennelEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BUDDY_KENNEL;
    using InertBuildableEntity::InertBuildableEntity;

    uint64_t critterId = 0;
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs BUDDY_KENNEL_KIND = kindRow<BuddyKennelEntity>({
    .sectionKey = {"vec_buddyKennels", SectionPart::EXTRA, 9},
    .loadRank = 60,
});
