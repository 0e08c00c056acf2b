#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

// A piece of minecart track.
class MinecartTracksEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::MINECART_TRACKS;
    using InertBuildableEntity::InertBuildableEntity;
};
