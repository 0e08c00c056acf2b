#include "logistics/LogisticsEntityManager.h"

#include <algorithm>
#include <cstdint>

#include "entities/BuildableEntity.h"
#include "templates/ItemTemplate.h"

void LogisticsEntityManager::registerPartClass() {
    BuildingParts::registerPartClass(PartKind::LOGISTICS_RECORD, partClassOf<LogisticsEntityManager>());
}

void LogisticsEntityManager::deRegisterAll() {
    withdrawRequestsAndProviderTasks();
}

uint64_t LogisticsEntityManager::computeDesyncHash() {
    return 0;
}

LogisticsEntityManagerData LogisticsEntityManager::toSavegame() const {
    LogisticsEntityManagerData record;
    record.genericInteractionPoint = genericInteractionPoint;
    record.interactionPointAssignmentDistance = interactionPointAssignmentDistance;
    record.nextAssignedInteractionPoint = nextAssignedInteractionPoint;
    return record;
}

void LogisticsEntityManager::loadSavegame(const LogisticsEntityManagerData& record) {
    genericInteractionPoint = record.genericInteractionPoint;
    interactionPointAssignmentDistance = record.interactionPointAssignmentDistance;
    nextAssignedInteractionPoint = record.nextAssignedInteractionPoint;
}

void LogisticsEntityManager::updateWorldPosition() {
    if (ownerEntity == nullptr) {
        return;
    }
    const AABB& box = ownerEntity->aabb;
    genericInteractionPoint = {static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f,
                               static_cast<float>(box.y) + static_cast<float>(box.wy) / 2.0f,
                               static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f};
}

namespace {

void changeLogisticsAmount(std::map<uint64_t, int32_t>& amounts, const ItemTemplate* itemTemplate, int32_t change) {
    if (itemTemplate == nullptr) {
        return;
    }
    const int64_t next = static_cast<int64_t>(amounts[itemTemplate->id]) + change;
    if (next <= 0) {
        amounts.erase(itemTemplate->id);
    } else {
        amounts[itemTemplate->id] = static_cast<int32_t>(std::min<int64_t>(next, INT32_MAX));
    }
}

int32_t logisticsAmountOf(const std::map<uint64_t, int32_t>& amounts, uint64_t itemTemplateId) {
    const auto found = amounts.find(itemTemplateId);
    return found != amounts.end() ? found->second : 0;
}

}  // namespace

void LogisticsEntityManager::increaseItemRequest(ItemTemplate* itemTemplate, int32_t count) {
    changeLogisticsAmount(map_itemRequests, itemTemplate, count);
}

void LogisticsEntityManager::decreaseItemRequest(ItemTemplate* itemTemplate, int32_t count) {
    changeLogisticsAmount(map_itemRequests, itemTemplate, -count);
}

void LogisticsEntityManager::increaseActiveItemProviderTask(ItemTemplate* itemTemplate, int32_t count) {
    changeLogisticsAmount(map_activeItemProviderTasks, itemTemplate, count);
}

void LogisticsEntityManager::decreaseActiveItemProviderTask(ItemTemplate* itemTemplate, int32_t count) {
    changeLogisticsAmount(map_activeItemProviderTasks, itemTemplate, -count);
}

void LogisticsEntityManager::withdrawRequestsAndProviderTasks() {
    map_itemRequests.clear();
    map_activeItemProviderTasks.clear();
}

int32_t LogisticsEntityManager::getItemRequest(uint64_t itemTemplateId) const {
    return logisticsAmountOf(map_itemRequests, itemTemplateId);
}

int32_t LogisticsEntityManager::getActiveItemProviderTask(uint64_t itemTemplateId) const {
    return logisticsAmountOf(map_activeItemProviderTasks, itemTemplateId);
}
