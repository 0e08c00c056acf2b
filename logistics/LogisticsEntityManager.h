#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"

class BuildableEntity;

// The logistics record of one building (its requests, offers and drone tasks), made and
// destroyed with the building that has one. Requests, offers, tasks and interaction points
// come with the logistics code; until then a record holds none of them.
class LogisticsEntityManager {
public:
    explicit LogisticsEntityManager(BuildableEntity* owner) : ownerEntity(owner) {}

    // Withdraws every request, offer and task of the building.
    void deRegisterAll();
    uint64_t computeDesyncHash();
    LogisticsEntityManagerData toSavegame() const;

    BuildableEntity* ownerEntity;
    float interactionPointAssignmentDistance = 50.0f;
};
