#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/EnergyGridManager.h"
#include "entities/KindProcs.h"

// A light on the energy grid.
class LightEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::LIGHT;
    using InertBuildableEntity::InertBuildableEntity;

    EnergyGridManager* getEGM() override { return &energyGridManager; }

    EnergyGridManager energyGridManager;
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs LIGHT_KIND = kindRow<LightEntity>({
    .sectionKey = {"vec_lights", SectionPart::MAIN, 19},
    .loadRank = 17,
});
