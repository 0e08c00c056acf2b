#include "progression/StatManager.h"

#include "foundation/Log.h"
#include "templates/ItemTemplate.h"

StatManager* statManager = nullptr;

StatManager::StatManager() = default;
StatManager::~StatManager() = default;

namespace {

// The counter of the item's running index in one of the 512-entry arrays, or null (logged
// with the caller's text).
template <typename Counter>
Counter* counterOf(std::array<Counter, 512>& counters, const ItemTemplate* itemTemplate, const char* errorText) {
    if (itemTemplate == nullptr || itemTemplate->runningIdx < 0 ||
        itemTemplate->runningIdx >= static_cast<int32_t>(counters.size())) {
        logError("{}", errorText);
        return nullptr;
    }
    return &counters[static_cast<size_t>(itemTemplate->runningIdx)];
}

}  // namespace

void StatManager::playerCreatedItemCB(ItemTemplate* itemTemplate, uint32_t count) {
    if (uint64_t* counter =
            counterOf(vec_itemsCreatedByPlayers, itemTemplate, "StatManager::playerCreatedItemCB running idx error")) {
        *counter += count;
    }
}

void StatManager::producerCreatedItemCB(ItemTemplate* itemTemplate, uint32_t count) {
    if (uint64_t* counter = counterOf(vec_itemsCreatedByProducers, itemTemplate,
                                      "StatManager::producerCreatedItemCB running idx error")) {
        *counter += count;
    }
}

void StatManager::worldDecorDropCB(ItemTemplate* itemTemplate, int32_t count) {
    if (int64_t* counter = counterOf(vec_worldDecorDrops, itemTemplate, "StatManager::worldDecorDropCB running idx error")) {
        *counter += count;
    }
}
