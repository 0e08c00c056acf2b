#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PoleGridManager.h"

// A pumpjack: pumps a reservoir below it. Its drill and tick come with its own code.
class PumpjackEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PUMPJACK;
    using InertLockstepEntity::InertLockstepEntity;

    PoleGridManager* getPGM() override { return &poleGridManager; }

    int32_t currentState = -1;
    PoleGridManager poleGridManager;
};
