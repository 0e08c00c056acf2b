#pragma once
#include <cstdint>
#include <map>

#include "entities/BuildableEntityData.h"
#include "entities/BuildingParts.h"
#include "foundation/Geometry.h"

class BuildableEntity;

// The logistics record of one building (its requests, offers and drone tasks), made and
// destroyed with the building that has one. So far it records the open requests and
// provider tasks by item; nothing serves them yet.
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
    void increaseItemRequest(ItemTemplate* itemTemplate, int32_t count) override;
    void decreaseItemRequest(ItemTemplate* itemTemplate, int32_t count) override;
    void increaseActiveItemProviderTask(ItemTemplate* itemTemplate, int32_t count) override;
    void decreaseActiveItemProviderTask(ItemTemplate* itemTemplate, int32_t count) override;
    void withdrawRequestsAndProviderTasks() override;
    int32_t getItemRequest(uint64_t itemTemplateId) const override;
    int32_t getActiveItemProviderTask(uint64_t itemTemplateId) const override;

    BuildableEntity* ownerEntity;
    Float3 genericInteractionPoint;
    float interactionPointAssignmentDistance = 50.0f;
    int32_t nextAssignedInteractionPoint = 0;
    // Open amounts by item id; recorded until the drones that serve them exist.
    std::map<uint64_t, int32_t> map_itemRequests;
    std::map<uint64_t, int32_t> map_activeItemProviderTasks;
};
