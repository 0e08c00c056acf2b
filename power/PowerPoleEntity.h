#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PoleGridManager.h"

// A power pole: joins buildings into a pole grid by its power lines.
class PowerPoleEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::POWER_POLE;
    using InertBuildableEntity::InertBuildableEntity;

    PoleGridManager* getPGM() override { return &poleGridManager; }

    PoleGridManager poleGridManager;
};
