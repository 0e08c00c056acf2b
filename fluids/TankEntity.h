#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

// A fluid tank: its fluid boxes are all it is.
class TankEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::TANK;
    using InertBuildableEntity::InertBuildableEntity;
};
