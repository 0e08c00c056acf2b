#pragma once
#include <cstdint>

#include "belts/BeltLineTemplates.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PowerConsumerManager.h"

// One assembly-line rail piece: carries the items along.
class AL_RailEntity : public WithPowerConsumerManager<InertBuildableEntity, 2> {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AL_RAIL;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    RailLineTemplate railLineTemplate{this};
};
