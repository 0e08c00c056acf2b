#pragma once
// The logistics face of one building (its LEM): through it the owner states what it
// offers, requests, pushes out and stores, per item, and the LEM keeps the matching tasks
// at the logistics system manager. It also says where carriers meet the owner: a general
// point for distances and the interaction points where drones land. The tasks belong to
// the manager; the LEM refers to them until deRegisterAll, which the owner's demolition
// calls.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/BuildingParts.h"
#include "foundation/Geometry.h"
#include "logistics/LogisticsTask.h"

class ActiveProviderTask;
class BuildableEntity;
class DeliveryRequest;
class GenericLogisticsHandler;
class LogisticsTransportEntity;
class ProviderInfo;
class StorageSlotInfo;
struct ItemTemplate;

class LogisticsEntityManager final : public LogisticsRecord {
public:
    explicit LogisticsEntityManager(BuildableEntity* owner) : ownerEntity(owner) {}
    explicit LogisticsEntityManager(GenericLogisticsHandler* owner) : ownerEntity(nullptr), ownerHandler(owner) {}

    // The building's record as this class; the entity model makes no other kind.
    static LogisticsEntityManager* of(LogisticsRecord* record) { return static_cast<LogisticsEntityManager*>(record); }
    // The row through which the entity model makes the record of a building it defines.
    static void registerPartClass();

    // Withdraws every task of the building: provider infos, requests, active provider
    // tasks, storage slots.
    void deRegisterAll() override;
    uint64_t computeDesyncHash() override;
    // The fields, the interaction points and the ids of the tasks.
    LogisticsEntityManagerData toSavegame() const override;
    // After the manager has recreated the tasks: finds them by id and becomes their parent
    // again; a missing one is logged and left out.
    void loadSavegame(const LogisticsEntityManagerData& record) override;
    // The point at the centre of the owner's main box, from which distances are measured.
    void updateWorldPosition() override;
    // Builds the debug text, logs it at info level and answers it.
    std::string getDebugInformation() override;

    // Offers and demands. A negative count is logged and then applied as given.
    void increaseItemRequest(ItemTemplate* itemTemplate, int32_t count) override;
    // A request lowered to 0 or less is removed.
    void decreaseItemRequest(ItemTemplate* itemTemplate, int32_t count) override;
    void increaseActiveItemProviderTask(ItemTemplate* itemTemplate, int32_t count) override;
    // A task with nothing left is removed.
    void decreaseActiveItemProviderTask(ItemTemplate* itemTemplate, int32_t count) override;
    void setActiveItemProviderTask(ItemTemplate* itemTemplate, int32_t count);
    void withdrawRequestsAndProviderTasks() override;
    int32_t getItemRequest(uint64_t itemTemplateId) const override;
    int32_t getActiveItemProviderTask(uint64_t itemTemplateId) const override;
    // Offers that many items passively; 0 or less withdraws the offer.
    void updateProviderInfo(ItemTemplate* itemTemplate, int32_t amount);
    void registerStorageSlotInfo(ItemTemplate* itemTemplate, int32_t capacity, uint64_t slotKey);
    void deRegisterStorageSlotInfo(uint64_t slotKey);
    void updateItemCountInStorageSlot(uint64_t slotKey, ItemTemplate* itemTemplate, int32_t count);

    // Hand-over with a carrier at the owner: books the change on the task and moves the
    // items out of or into the owner. A pick-up answers what the owner handed over, a
    // delivery what the owner took.
    int32_t pickUpItems(ItemTemplate* itemTemplate, int32_t count, LogisticsTransportEntity& entity);
    int32_t deliverItems(ItemTemplate* itemTemplate, int32_t count, LogisticsTransportEntity& entity);

    // Interaction points. A bad index is logged, writes nothing and answers the general
    // point, 0 idle ticks, no transition and a granted descent.
    Float3 getInteractionPosition(int32_t index) const;
    // The next point in turn; -1 (logged) without points.
    int32_t assignInteractionPoint();
    bool getDescendPermission(int32_t index, uint64_t tickId);
    int32_t getPostInteractionIdleTicks(int32_t index) const;
    bool isPostInteractionTransitionEnabled(int32_t index, Float3* position, int32_t* ticks) const;
    // The move after a hand-over at a landing place.
    void enablePostInteractionTransition(int32_t index, const Float3& position, int32_t ticks);

    // Exactly one of the two owners is set.
    BuildableEntity* ownerEntity;
    GenericLogisticsHandler* ownerHandler = nullptr;
    Float3 genericInteractionPoint;
    float interactionPointAssignmentDistance = 50.0f;
    int32_t nextAssignedInteractionPoint = 0;
    std::vector<LogisticsInteractionPoint> vec_interactionPoints;
    // At most one task per item (per slot key for storage); the manager owns them.
    std::map<uint64_t, ProviderInfo*> map_providerInfoPerItemTemplateId;
    std::map<uint64_t, DeliveryRequest*> map_deliveryRequestsPerItemTemplateId;
    std::map<uint64_t, ActiveProviderTask*> map_activeProviderTasksPerItemTemplateId;
    std::map<uint64_t, StorageSlotInfo*> map_storageSlotInfoPerEntityIdentifier;

private:
    // The owner, as the parent of the tasks this LEM makes.
    LogisticsTask::Parent taskParent() const;
    // A loaded task names this LEM's owner as its parent again.
    void adopt(LogisticsTask* task) const;
    // The point at the index, or null after logging the caller's message.
    const LogisticsInteractionPoint* interactionPointAt(int32_t index, const char* message) const;
    void removeDeliveryRequest(uint64_t itemTemplateId);
    void removeActiveProviderTask(uint64_t itemTemplateId);
};
