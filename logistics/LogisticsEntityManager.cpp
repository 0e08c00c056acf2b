#include "logistics/LogisticsEntityManager.h"

#include "entities/BuildableEntity.h"

void LogisticsEntityManager::registerPartClass() {
    BuildingParts::registerPartClass(PartKind::LOGISTICS_RECORD, partClassOf<LogisticsEntityManager>());
}

void LogisticsEntityManager::deRegisterAll() {}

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
