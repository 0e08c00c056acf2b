#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PowerConsumerManager.h"

// A pump: moves fluid from its input box to its output box.
class PumpEntity : public WithPowerConsumerManager<InertLockstepEntity, 4> {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PUMP;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    uint8_t pumpState = 0;
};
