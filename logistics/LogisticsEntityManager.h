#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "foundation/Geometry.h"

class BuildableEntity;

// The logistics record of one building (its requests, offers and drone tasks), made and
// destroyed with the building that has one. So far a record holds none of them.
class LogisticsEntityManager {
public:
    explicit LogisticsEntityManager(BuildableEntity* owner) : ownerEntity(owner) {}

    // Withdraws every request, offer and task of the building.
    void deRegisterAll();
    uint64_t computeDesyncHash();
    LogisticsEntityManagerData toSavegame() const;
    void loadSavegame(const LogisticsEntityManagerData& record);
    // The point at the centre of the owner's main box, from which distances are measured.
    void updateWorldPosition();

    BuildableEntity* ownerEntity;
    Float3 genericInteractionPoint;
    float interactionPointAssignmentDistance = 50.0f;
    int32_t nextAssignedInteractionPoint = 0;
};
