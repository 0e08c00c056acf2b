#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PowerConsumerManager.h"

// A pump: moves fluid from its input box to its output box. Its tick comes with its own code.
class PumpEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PUMP;
    using InertLockstepEntity::InertLockstepEntity;

    PowerConsumerManager* getPCM() override { return &powerConsumerManager; }
    EnergyGridManager* getEGM() override { return powerConsumerManager.getEGM(); }
    PoleGridManager* getPGM() override { return powerConsumerManager.getPGM(); }
    FuelManagerSolid* getFMS() override { return powerConsumerManager.getFMS(); }
    FuelManagerElemental* getFME() override { return powerConsumerManager.getFME(); }

    uint8_t pumpState = 0;
    PowerConsumerManager powerConsumerManager{this};
};
