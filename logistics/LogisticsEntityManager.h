#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/BuildingParts.h"
#include "foundation/Geometry.h"

class BuildableEntity;

// The logistics record of one building (its requests, offers and drone tasks), made and
// destroyed with the building that has one. So far a record holds none of them.
class LogisticsEntityManager final : public LogisticsRecord {
public:
    explicit LogisticsEntityManager(BuildableEntity* owner) : ownerEntity(owner) {}

    // The row through which the entity model makes the record of a building it defines.
    static void registerPartClass();

    // Withdraws every request, offer and task of the building.
    void deRegisterAll() override;
    uint64_t computeDesyncHash() override;
    LogisticsEntityManagerData toSavegame() const override;
    void loadSavegame(const LogisticsEntityManagerData& record) override;
    // The point at the centre of the owner's main box, from which distances are measured.
    void updateWorldPosition() override;

    BuildableEntity* ownerEntity;
    Float3 genericInteractionPoint;
    float interactionPointAssignmentDistance = 50.0f;
    int32_t nextAssignedInteractionPoint = 0;
};
