#pragma once
// Anything that carries items for the logistics system holds at most one transport task:
// a pick-up part (where the items come from) and a drop-off part (where they go). While
// the task runs, its reservedItems count against the source's free items (until the
// pick-up) and the target's free demand or space (until the delivery). The subclass flies;
// this base keeps the bookkeeping, so that no task ever lists an entity that has given its
// task up or is gone.
#include <cstdint>
#include <vector>

#include "entities/SavedFields.h"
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

// What the entity's record holds in a form of its own: the id the entity is made with,
// the linked tasks and the item template by id (0 for none), and the two counts, which
// the subclass checks against its capacity when it loads them.
struct LogisticsTransportRecordOwn {
    uint64_t id = 0;
    uint64_t pickUp_relatedProviderInfoId = 0;
    uint64_t pickUp_relatedActiveProviderTaskId = 0;
    uint64_t pickUp_relatedStorageSlotInfoId = 0;
    uint64_t dropOff_relatedDeliveryRequestId = 0;
    uint64_t dropOff_relatedStorageSlotInfoId = 0;
    uint64_t itemTemplateIdToMove = 0;
    int32_t carryingItems = 0;
    int32_t reservedItems = 0;
};

// The entity's members saved as they stand, among the record's keys in their order.
struct LogisticsTransportSaved {
    uint8_t flags = 0;
    bool hasTaskAssigned = false;
    bool pickUpCompleted = false;
    bool hasDescendPermission = false;
    int32_t assignedInteractionPositionIdx = 0;

    using Fields = SavedFields<
        RecordField<"id", &LogisticsTransportRecordOwn::id, uint64_t>,
        Field<"flags", &LogisticsTransportSaved::flags, uint8_t>,
        Field<"hasTaskAssigned", &LogisticsTransportSaved::hasTaskAssigned, bool>,
        Field<"pickUpCompleted", &LogisticsTransportSaved::pickUpCompleted, bool>,
        Field<"hasDescendPermission", &LogisticsTransportSaved::hasDescendPermission, bool>,
        Field<"assignedInteractionPositionIdx", &LogisticsTransportSaved::assignedInteractionPositionIdx, int32_t>,
        RecordField<"pickUp_relatedProviderInfoId", &LogisticsTransportRecordOwn::pickUp_relatedProviderInfoId,
                    uint64_t>,
        RecordField<"pickUp_relatedActiveProviderTaskId",
                    &LogisticsTransportRecordOwn::pickUp_relatedActiveProviderTaskId, uint64_t>,
        RecordField<"pickUp_relatedStorageSlotInfoId", &LogisticsTransportRecordOwn::pickUp_relatedStorageSlotInfoId,
                    uint64_t>,
        RecordField<"dropOff_relatedDeliveryRequestId",
                    &LogisticsTransportRecordOwn::dropOff_relatedDeliveryRequestId, uint64_t>,
        RecordField<"dropOff_relatedStorageSlotInfoId",
                    &LogisticsTransportRecordOwn::dropOff_relatedStorageSlotInfoId, uint64_t>,
        RecordField<"itemTemplateIdToMove", &LogisticsTransportRecordOwn::itemTemplateIdToMove, uint64_t>,
        RecordField<"carryingItems", &LogisticsTransportRecordOwn::carryingItems, int32_t>,
        RecordField<"reservedItems", &LogisticsTransportRecordOwn::reservedItems, int32_t>>;
};

// The entity's record in its owner's savegame record.
struct LogisticsSystemTransportEntityData : LogisticsTransportRecordOwn, LogisticsTransportSaved {};

class LogisticsTransportEntity : public LogisticsTransportSaved {
public:
    // Flag bits: in the manager's available map, in its inventory-emptying map; never both.
    static constexpr uint8_t FLAG_AVAILABLE = 0x01;
    static constexpr uint8_t FLAG_MUST_EMPTY_INVENTORY = 0x02;

    explicit LogisticsTransportEntity(uint64_t id) : id(id) {}
    // Leaves the lists of the tasks that still hold it.
    virtual ~LogisticsTransportEntity();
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

    // Beside the flags, the task's state and the interaction point it saves as they stand
    // (LogisticsTransportSaved).
    uint64_t id;
    LogisticsTransportTask::PickUpTask pickUpTask;
    LogisticsTransportTask::DropOffTask dropOffTask;
    ItemTemplate* itemTemplateToMove = nullptr;
    int32_t carryingItems = 0;

    int32_t reservedItems() const { return reservedItems_; }
    // Every task that lists the entity keeps the sum of its carriers' reservations: a
    // change reaches those sums at once.
    void setReservedItems(int32_t count);

private:
    friend class LogisticsTask;

    void clearTaskLinks();

    int32_t reservedItems_ = 0;
    // The tasks whose carrier lists hold the entity (at most its pick-up and drop-off).
    std::vector<LogisticsTask*> vec_listingTasks;
};
