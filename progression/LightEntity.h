#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/EnergyGridManager.h"

// A light on the energy grid.
class LightEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::LIGHT;
    using InertBuildableEntity::InertBuildableEntity;

    EnergyGridManager* getEGM() override { return &energyGridManager; }

    EnergyGridManager energyGridManager;
};
