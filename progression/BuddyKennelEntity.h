#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

// A kennel that keeps one critter.
class BuddyKennelEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BUDDY_KENNEL;
    using InertBuildableEntity::InertBuildableEntity;

    uint64_t critterId = 0;
};
