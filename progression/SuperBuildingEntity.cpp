#include "progression/SuperBuildingEntity.h"

#include "foundation/Log.h"

void SuperBuildingEntity::toSavegame(SuperBuildingData& record) {
    populateBuildableEntityData(record);
    record.level = level;
    record.currentState = currentState;
    record.constructionTimeRemainingMs_fpm = constructionTimeRemainingMs_fpm;
    record.map_inventory.clear();
    for (const auto& [itemId, count] : map_inventory) {
        record.map_inventory[itemId] = static_cast<uint32_t>(count);
    }
    record.vec_lfb.assign(1, {loaderInterface.inputLoaderState != 0, loaderInterface.outputLoaderState != 0});
}

void SuperBuildingEntity::initFromSavegame(const BuildableEntityData& data) {
    const auto* record = dynamic_cast<const SuperBuildingData*>(&data);
    if (record == nullptr) {
        return;
    }
    level = record->level;
    currentState = record->currentState;
    constructionTimeRemainingMs_fpm = record->constructionTimeRemainingMs_fpm;
    map_inventory.clear();
    for (const auto& [itemId, count] : record->map_inventory) {
        map_inventory[itemId] = static_cast<int32_t>(count);
    }
    // Without its pair the states would be read past the list: both off instead.
    if (record->vec_lfb.empty()) {
        logError("SuperBuildingEntity::initFromSavegame: no loader states, both set off");
    }
    const LoaderStateData states = record->vec_lfb.empty() ? LoaderStateData{} : record->vec_lfb.front();
    loaderInterface.inputLoaderState = states.state_input ? 1 : 0;
    loaderInterface.outputLoaderState = states.state_output ? 1 : 0;
}
