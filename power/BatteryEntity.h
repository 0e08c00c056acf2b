#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PoleGridManager.h"

// A battery: stores energy for its pole grid.
class BatteryEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BATTERY;
    using InertBuildableEntity::InertBuildableEntity;

    PoleGridManager* getPGM() override { return &poleGridManager; }

    PoleGridManager poleGridManager;
};
