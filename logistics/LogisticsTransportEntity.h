#pragma once
// Anything that carries items for the logistics system holds at most one transport task:
// a pick-up part (where the items come from) and a drop-off part (where they go). While
// the task runs, its reservedItems count against the source's free items (until the
// pick-up) and the target's free demand or space (until the delivery). The subclass flies;
// this base keeps the bookkeeping, so that no task ever lists an entity that has given its
// task up or is gone.
#include <cstdint>

#include "foundation/Geometry.h"

class ActiveProviderTask;
class DeliveryRequest;
class LogisticsEntityManager;
class LogisticsTask;
class LogisticsTransportEntity;
class ProviderInfo;
class StorageSlotInfo;
struct ItemTemplate;

namespace LogisticsTransportTask {

// The source of a transport task: the first link set, in the order provider info, active
// provider task, storage slot.
struct PickUpTask {
    ProviderInfo* providerInfo = nullptr;
    ActiveProviderTask* activeProviderTask = nullptr;
    StorageSlotInfo* storageSlotInfo = nullptr;

    bool isSet() const;
    LogisticsTask* task() const;
    LogisticsEntityManager* getLEM() const;
    int32_t getMaximumUnreservedPickUpAmount() const;
    ItemTemplate* getPickUpItemTemplate() const;
    // At the source: books the items there, unlinks the entity and loads what the owner
    // handed over, at most what it reserved; nothing handed over ends the trip.
    void pickUpItems(LogisticsTransportEntity& entity);
    void clear() { *this = PickUpTask{}; }
};

// The target of a transport task: a delivery request before a storage slot.
struct DropOffTask {
    DeliveryRequest* deliveryRequest = nullptr;
    StorageSlotInfo* storageSlotInfo = nullptr;

    bool isSet() const;
    LogisticsTask* task() const;
    LogisticsEntityManager* getLEM() const;
    void crosslinkWithTask(LogisticsTransportEntity& entity);
    void breakCrosslinkWithTask(LogisticsTransportEntity& entity);
    int32_t getMaximumDropOffAmount() const;
    // Hands the reserved items over; answers how many the target took.
    int32_t deliverItems(LogisticsTransportEntity& entity);
    void clear() { *this = DropOffTask{}; }
};

}  // namespace LogisticsTransportTask

// The entity's fields as its owner's savegame record holds them; linked tasks by id, 0
// for none.
struct LogisticsSystemTransportEntityData {
    uint64_t id = 0;
    uint8_t flags = 0;
    bool hasTaskAssigned = false;
    bool pickUpCompleted = false;
    bool hasDescendPermission = false;
    int32_t assignedInteractionPositionIdx = 0;
    uint64_t pickUp_relatedProviderInfoId = 0;
    uint64_t pickUp_relatedActiveProviderTaskId = 0;
    uint64_t pickUp_relatedStorageSlotInfoId = 0;
    uint64_t dropOff_relatedDeliveryRequestId = 0;
    uint64_t dropOff_relatedStorageSlotInfoId = 0;
    uint64_t itemTemplateIdToMove = 0;
    int32_t carryingItems = 0;
    int32_t reservedItems = 0;
};

class LogisticsTransportEntity {
public:
    // Flag bits: in the manager's available map, in its inventory-emptying map; never both.
    static constexpr uint8_t FLAG_AVAILABLE = 0x01;
    static constexpr uint8_t FLAG_MUST_EMPTY_INVENTORY = 0x02;

    explicit LogisticsTransportEntity(uint64_t id) : id(id) {}
    virtual ~LogisticsTransportEntity() = default;
    LogisticsTransportEntity(const LogisticsTransportEntity&) = delete;
    LogisticsTransportEntity& operator=(const LogisticsTransportEntity&) = delete;

    virtual Float3 getPosition() const = 0;
    virtual int32_t getItemCapacity() const = 0;
    // The entity leaves its dock: a task has started.
    virtual void undock() = 0;
    virtual uint64_t computeDesyncHash() const = 0;
    // The base's state with the subclass's part: what its owner adds to its own hash.
    uint64_t computeFullDesyncHash() const;

    // Manager membership.
    void setAvailable(bool available);
    void registerAsEntityThatNeedsToEmptyInventory();
    void deRregisterAsEntityThatNeedsToEmptyInventory();
    void deAssignFromManagerAfterTaskAssignment();
    // Before the owner frees the entity: it leaves the manager and every task.
    void onDemolish();

    // Task life; the manager sets both links before startTask.
    void startTask(bool leaveManager);
    void deAssignTaskWhileOnRouteToPickUp(bool unlinkPickUp, bool breakDropOff);
    void deAssignTaskWhileOnRouteToDropOff(bool breakDropOff);
    // At the drop-off: delivers; items left aboard make it an entity to empty.
    void completeDropOff();
    // At the pick-up, with nothing handed over: leaves the drop-off and ends the task empty.
    void abandonEmptyTrip();

    // What the logistics tasks tell it; each answers how much it took up or gave back.
    int32_t increasedItemsAvailableAtPickUpCallback(int32_t count);
    int32_t increasedDemandAvailableAtDropOffCallback(int32_t count);
    int32_t decreasedItemsAvailableAtPickUpCallback(int32_t count);
    int32_t decreasedStorageSpaceAvailableAtDropOffCallback(int32_t count);

    // The distance that orders it among a task's carriers: to the pick-up point until the
    // pick-up, to the drop-off point after it.
    float distanceToCurrentTarget() const;

    LogisticsSystemTransportEntityData toSavegameData() const;
    // Restores the fields and links; the manager's finalizer enters the maps afterwards.
    void initFromSavegameData(const LogisticsSystemTransportEntityData& record);

    uint64_t id;
    uint8_t flags = 0;
    bool hasTaskAssigned = false;
    bool pickUpCompleted = false;
    bool hasDescendPermission = false;
    int32_t assignedInteractionPositionIdx = 0;
    LogisticsTransportTask::PickUpTask pickUpTask;
    LogisticsTransportTask::DropOffTask dropOffTask;
    ItemTemplate* itemTemplateToMove = nullptr;
    int32_t carryingItems = 0;
    int32_t reservedItems = 0;

private:
    void clearTaskLinks();
};
