#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "items/QuorInventory.h"
#include "progression/SuperBuildingEntity.h"

// A research lab: a super building that takes science packs into its inventory.
class ResearchLabEntity : public SuperBuildingEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::RESEARCH_LAB;
    using SuperBuildingEntity::SuperBuildingEntity;

    int32_t state = 0;
    QuorInventory inventory;
};
