#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

// A door.
class DoorEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::DOOR;
    using InertBuildableEntity::InertBuildableEntity;

    int32_t state = 0;
};
