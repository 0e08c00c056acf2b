#pragma once
#include <array>
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "items/ItemBufferSlot.h"

struct CraftingRecipe;

// The base station the game starts with: its two furnaces smelt without power.
class BaseStationEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BASE_STATION;
    using InertLockstepEntity::InertLockstepEntity;

    struct BaseStationFurnace {
        CraftingRecipe* recipe = nullptr;
        ItemBufferSlot itemBuffer_input;
        ItemBufferSlot itemBuffer_output;
        // Ticks left of the current smelting run; -1 while none runs.
        int32_t ticksLeft = -1;
        // Set while a run counts down.
        uint8_t isWorking = 0;
    };

    std::array<BaseStationFurnace, 2> furnaces{};
};
