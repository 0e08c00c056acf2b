#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemBufferSlotData.h"

struct CraftingRecipe;

// One furnace of a base station in its savegame record: each buffer holds its one slot.
struct BaseStationFurnaceData {
    // 0 for none.
    uint64_t lockedCraftingRecipeId = 0;
    ItemBufferData itemBuffer_input;
    ItemBufferData itemBuffer_output;
    int32_t ticksLeftForCurrentAction = -1;
};

// A base station's record: the common record and its furnaces in furnace order.
struct BaseStationEntityData : BuildableEntityData {
    std::vector<BaseStationFurnaceData> vec_furnaceData;
};

// The base station the game starts with: its two furnaces smelt without power.
class BaseStationEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BASE_STATION;
    using InertLockstepEntity::InertLockstepEntity;

    static constexpr size_t FURNACE_COUNT = 2;

    struct BaseStationFurnace {
        CraftingRecipe* recipe = nullptr;
        ItemBufferSlot itemBuffer_input;
        ItemBufferSlot itemBuffer_output;
        // Ticks left of the current smelting run; -1 while none runs.
        int32_t ticksLeft = -1;
        // Set while a run counts down.
        uint8_t isWorking = 0;
    };

    // A record is refused before the station is made when it holds more furnaces than the
    // station has or more than one slot in a furnace's buffer (logged).
    static bool acceptsSavegameRecord(const BaseStationEntityData& record);
    // The furnaces from a BaseStationEntityData; a recipe that is gone leaves its furnace
    // without one (logged), items of a gone template are dropped.
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(BaseStationEntityData& record);

    std::array<BaseStationFurnace, FURNACE_COUNT> furnaces{};
};
