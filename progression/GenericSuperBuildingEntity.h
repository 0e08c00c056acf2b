#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "progression/SuperBuildingEntity.h"

// A super building that is nothing but the super building.
class GenericSuperBuildingEntity : public SuperBuildingEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::GENERIC_SUPER_BUILDING;
    using SuperBuildingEntity::SuperBuildingEntity;
};
