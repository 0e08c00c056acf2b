#include "logistics/LogisticsEntityManager.h"

#include "entities/BuildableEntity.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "templates/ItemTemplate.h"

void LogisticsEntityManager::registerPartClass() {
    BuildingParts::registerPartClass(PartKind::LOGISTICS_RECORD, partClassOf<LogisticsEntityManager>());
}

void LogisticsEntityManager::deRegisterAll() {
    map_providerAmountPerItemTemplateId.clear();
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
