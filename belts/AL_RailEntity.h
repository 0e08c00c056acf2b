#pragma once
#include <cstdint>

#include "belts/BeltLineTemplates.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PowerConsumerManager.h"

// One assembly-line rail piece: carries the items along. Its rail line comes with the
// rail's own code.
class AL_RailEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AL_RAIL;
    using InertBuildableEntity::InertBuildableEntity;

    PowerConsumerManager* getPCM() override { return &powerConsumerManager; }
    EnergyGridManager* getEGM() override { return powerConsumerManager.getEGM(); }
    PoleGridManager* getPGM() override { return powerConsumerManager.getPGM(); }

    RailLineTemplate railLineTemplate{this};
    PowerConsumerManager powerConsumerManager{this};
};
