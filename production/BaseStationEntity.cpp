#include "production/BaseStationEntity.h"

#include "foundation/Log.h"
#include "templates/CraftingRecipe.h"
#include "templates/TemplateManager.h"

bool BaseStationEntity::acceptsSavegameRecord(const BaseStationEntityData& record) {
    if (record.vec_furnaceData.size() > FURNACE_COUNT) {
        logError("BaseStationEntity::initFromSavegame: {} furnaces saved for base station {}",
                 record.vec_furnaceData.size(), record.id);
        return false;
    }
    for (const BaseStationFurnaceData& furnace : record.vec_furnaceData) {
        if (furnace.itemBuffer_input.vec_slots.size() > 1 || furnace.itemBuffer_output.vec_slots.size() > 1) {
            logError("BaseStationEntity::initFromSavegame: more slots saved than a furnace buffer of base station {} "
                     "holds",
                     record.id);
            return false;
        }
    }
    return true;
}

void BaseStationEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* stationRecord = dynamic_cast<const BaseStationEntityData*>(&record);
    if (stationRecord == nullptr) {
        return;
    }
    for (size_t i = 0; i < stationRecord->vec_furnaceData.size() && i < furnaces.size(); ++i) {
        const BaseStationFurnaceData& saved = stationRecord->vec_furnaceData[i];
        BaseStationFurnace& furnace = furnaces[i];
        furnace.recipe = nullptr;
        if (saved.lockedCraftingRecipeId != 0) {
            furnace.recipe = templateManager_getCraftingRecipe(saved.lockedCraftingRecipeId);
            if (furnace.recipe == nullptr) {
                logError("BaseStationEntity::initFromSavegame: unknown recipe {} of base station {}",
                         saved.lockedCraftingRecipeId, id);
            }
        }
        if (!saved.itemBuffer_input.vec_slots.empty()) {
            furnace.itemBuffer_input.initFromSavegame(saved.itemBuffer_input.vec_slots.front());
        }
        if (!saved.itemBuffer_output.vec_slots.empty()) {
            furnace.itemBuffer_output.initFromSavegame(saved.itemBuffer_output.vec_slots.front());
        }
        furnace.ticksLeft = saved.ticksLeftForCurrentAction;
        furnace.isWorking = furnace.ticksLeft >= 0 ? 1 : 0;
    }
}

void BaseStationEntity::fillSavegameRecord(BaseStationEntityData& record) {
    populateBuildableEntityData(record);
    record.vec_furnaceData.reserve(furnaces.size());
    for (const BaseStationFurnace& furnace : furnaces) {
        BaseStationFurnaceData& saved = record.vec_furnaceData.emplace_back();
        saved.lockedCraftingRecipeId = furnace.recipe != nullptr ? furnace.recipe->id : 0;
        furnace.itemBuffer_input.toSavegame(saved.itemBuffer_input.vec_slots.emplace_back());
        furnace.itemBuffer_output.toSavegame(saved.itemBuffer_output.vec_slots.emplace_back());
        saved.ticksLeftForCurrentAction = furnace.ticksLeft;
    }
}
