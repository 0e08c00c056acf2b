#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/BuildingParts.h"
#include "foundation/Geometry.h"

class BuildableEntity;
struct ItemTemplate;

// The logistics record of one building (its requests, offers and drone tasks), made and
// destroyed with the building that has one. So far it keeps the building's passive offers
// as amounts by item, the drones' landing places and the open requests and provider tasks
// by item; no drone serves them yet.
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

    // Offers that many items of the template passively; 0 or less withdraws the offer.
    void updateProviderInfo(const ItemTemplate* itemTemplate, int32_t amount);
    // The move after a hand-over at a landing place; an index past the places is logged.
    void enablePostInteractionTransition(int32_t index, const Float3& position, int32_t ticks);

    BuildableEntity* ownerEntity;
    Float3 genericInteractionPoint;
    float interactionPointAssignmentDistance = 50.0f;
    int32_t nextAssignedInteractionPoint = 0;
    std::vector<LogisticsInteractionPoint> vec_interactionPoints;
    // The offered amount by item template id; an item without offer has no entry.
    std::map<uint64_t, int32_t> map_providerAmountPerItemTemplateId;
    // Open amounts by item id; recorded until the drones that serve them exist.
    std::map<uint64_t, int32_t> map_itemRequests;
    std::map<uint64_t, int32_t> map_activeItemProviderTasks;
};
