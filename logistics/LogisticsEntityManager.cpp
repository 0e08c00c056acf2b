#include "logistics/LogisticsEntityManager.h"

#include <algorithm>
#include <cstdint>

#include "entities/BuildableEntity.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "templates/ItemTemplate.h"

void LogisticsEntityManager::registerPartClass() {
    BuildingParts::registerPartClass(PartKind::LOGISTICS_RECORD, partClassOf<LogisticsEntityManager>());
}

void LogisticsEntityManager::deRegisterAll() {
    map_providerAmountPerItemTemplateId.clear();
    withdrawRequestsAndProviderTasks();
}

uint64_t LogisticsEntityManager::computeDesyncHash() {
    uint64_t hash = 0;
    for (const auto& [itemTemplateId, amount] : map_providerAmountPerItemTemplateId) {
        hash = hashFold(hashFold(hash, itemTemplateId), signExtended(amount));
    }
    return hash;
}

void LogisticsEntityManager::updateProviderInfo(const ItemTemplate* itemTemplate, int32_t amount) {
    if (itemTemplate == nullptr) {
        return;
    }
    if (amount <= 0) {
        map_providerAmountPerItemTemplateId.erase(itemTemplate->id);
        return;
    }
    map_providerAmountPerItemTemplateId[itemTemplate->id] = amount;
}

void LogisticsEntityManager::enablePostInteractionTransition(int32_t index, const Float3& position, int32_t ticks) {
    if (index < 0 || static_cast<size_t>(index) >= vec_interactionPoints.size()) {
        logError("LogisticsEntityManager::enablePostInteractionTransition: invalid interactionIdx: {}", index);
        return;
    }
    LogisticsInteractionPoint& point = vec_interactionPoints[static_cast<size_t>(index)];
    point.postInteractionPosition = position;
    point.postInteractionTransitionTicks = ticks;
    point.usePostInteractionTransition = true;
}

LogisticsEntityManagerData LogisticsEntityManager::toSavegame() const {
    LogisticsEntityManagerData record;
    record.genericInteractionPoint = genericInteractionPoint;
    record.interactionPointAssignmentDistance = interactionPointAssignmentDistance;
    record.nextAssignedInteractionPoint = nextAssignedInteractionPoint;
    record.vec_interactionPoints = vec_interactionPoints;
    return record;
}

void LogisticsEntityManager::loadSavegame(const LogisticsEntityManagerData& record) {
    genericInteractionPoint = record.genericInteractionPoint;
    interactionPointAssignmentDistance = record.interactionPointAssignmentDistance;
    nextAssignedInteractionPoint = record.nextAssignedInteractionPoint;
    vec_interactionPoints = record.vec_interactionPoints;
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
