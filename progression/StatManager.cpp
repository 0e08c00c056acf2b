#include "progression/StatManager.h"

#include "foundation/Log.h"
#include "templates/ItemTemplate.h"

StatManager* statManager = nullptr;

StatManager::StatManager() = default;
StatManager::~StatManager() = default;

void StatManager::playerCreatedItemCB(ItemTemplate* itemTemplate, uint32_t count) {
    if (itemTemplate == nullptr || itemTemplate->runningIdx < 0 ||
        itemTemplate->runningIdx >= static_cast<int32_t>(vec_itemsCreatedByPlayers.size())) {
        logError("StatManager::playerCreatedItemCB running idx error");
        return;
    }
    vec_itemsCreatedByPlayers[itemTemplate->runningIdx] += count;
}

void StatManager::worldDecorDropCB(ItemTemplate* itemTemplate, int32_t count) {
    if (itemTemplate == nullptr || itemTemplate->runningIdx < 0 ||
        itemTemplate->runningIdx >= static_cast<int32_t>(vec_worldDecorDrops.size())) {
        logError("StatManager::worldDecorDropCB running idx error");
        return;
    }
    vec_worldDecorDrops[itemTemplate->runningIdx] += count;
}
