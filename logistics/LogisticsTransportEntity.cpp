/*
 * Moves items of one kind from a source task to a target task and keeps the entity's reservation
 * in step with the sums of both. startTask links the entity to the tasks and reserves the least of
 * capacity, demand and supply; pickUpItems turns the reservation into a load and completeDropOff
 * hands it over. In between the tasks call back to raise or cut the reservation, and a cut that
 * uses it up ends the trip: an unloaded carrier is then without a task, a loaded one registers to
 * be emptied. Hash and save record name tasks by id, so the tasks must exist before a load.
 */
#include "logistics/LogisticsTransportEntity.h"

#include <algorithm>

#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "logistics/LogisticsEntityManager.h"
#include "logistics/LogisticsSystemManager.h"
#include "logistics/LogisticsTask.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace LogisticsTransportTask {

// --- pick-up ---

bool PickUpTask::isSet() const {
    return task() != nullptr;
}

LogisticsTask* PickUpTask::task() const {
    // One link is expected to be set; if there were several, the first in this order would count.
    // getMaximumUnreservedPickUpAmount has to test in the same order, or amount and item would
    // come from different tasks.
    if (providerInfo != nullptr) {
        return providerInfo;
    }
    if (activeProviderTask != nullptr) {
        return activeProviderTask;
    }
    return storageSlotInfo;
}

LogisticsEntityManager* PickUpTask::getLEM() const {
    const LogisticsTask* source = task();
    // An unset source is logged as an error here; isSet is the quiet way to ask.
    if (source == nullptr) {
        logError("LogisticsTransportTask::PickUpTask::getLEM: unset!");
        return nullptr;
    }
    return source->getLEM();
}

int32_t PickUpTask::getMaximumUnreservedPickUpAmount() const {
    if (providerInfo != nullptr) {
        // Can be below 0 when carriers hold more than a lowered offer, unlike the two clamped
        // answers below.
        return providerInfo->getUnreservedAmount();
    }
    if (activeProviderTask != nullptr) {
        return activeProviderTask->getUnreservedAmount();
    }
    if (storageSlotInfo != nullptr) {
        return storageSlotInfo->getUnreservedContent();
    }
    logError("LogisticsTransportTask::DropOffTask::getMaximumUnreservedPickUpAmount: unset!");
    return 0;
}

ItemTemplate* PickUpTask::getPickUpItemTemplate() const {
    const LogisticsTask* source = task();
    if (source == nullptr) {
        logError("LogisticsTransportTask::DropOffTask::getPickUpItemTemplate: unset!");
        return nullptr;
    }
    return source->itemTemplate;
}

void PickUpTask::pickUpItems(LogisticsTransportEntity& entity) {
    // Set before the hand-over, so that anything it sets off sees a loaded carrier: distances then
    // run to the drop-off, and a cut ends the trip as one with goods aboard.
    entity.pickUpCompleted = true;
    int32_t handedOver = 0;
    if (!isSet()) {
        logError("LogisticsTransportTask::PickUpTask::pickUpItems: unset!");
    } else if (LogisticsEntityManager* lem = getLEM()) {
        // The owner is also relied on to unlink the carrier from the source, since nothing in this
        // method does.
        handedOver = lem->pickUpItems(entity.itemTemplateToMove, entity.reservedItems(), entity);
    }
    if (entity.carryingItems != 0) {
        logError("ogisticsTransportTask::PickUpTask::pickUpItems: inventory not empty");
    }
    // The carrier holds what the owner handed over, not what it reserved (an offer may
    // have gone stale); the delivery shrinks by the shortfall, and with nothing aboard the
    // trip ends here.
    handedOver = std::clamp(handedOver, 0, std::max(entity.reservedItems(), 0));
    // With 20 reserved and 12 handed over, the carrier holds 12 and the target's incoming sum
    // falls by 8, which other carriers may then cover.
    entity.carryingItems = handedOver;
    entity.setReservedItems(handedOver);
    if (handedOver == 0) {
        entity.abandonEmptyTrip();
    }
}

// --- drop-off ---

bool DropOffTask::isSet() const {
    return task() != nullptr;
}

LogisticsTask* DropOffTask::task() const {
    if (deliveryRequest != nullptr) {
        return deliveryRequest;
    }
    return storageSlotInfo;
}

LogisticsEntityManager* DropOffTask::getLEM() const {
    const LogisticsTask* target = task();
    if (target == nullptr) {
        logError("LogisticsTransportTask::DropOffTask::getLEM: unset!");
        return nullptr;
    }
    return target->getLEM();
}

void DropOffTask::crosslinkWithTask(LogisticsTransportEntity& entity) {
    if (LogisticsTask* target = task()) {
        target->assignTransportEntity(&entity);
    } else {
        logError("LogisticsTransportTask::DropOffTask::crosslinkWithTask: unset!");
    }
}

void DropOffTask::breakCrosslinkWithTask(LogisticsTransportEntity& entity) {
    if (LogisticsTask* target = task()) {
        target->deAssignTransportEntity(&entity);
    } else {
        logError("LogisticsTransportTask::DropOffTask::breakCrosslinkWithTask: unset!");
    }
}

int32_t DropOffTask::getMaximumDropOffAmount() const {
    if (deliveryRequest != nullptr) {
        // This entity's own reservation counts as taken too once it is linked. A request of 40
        // with 25 incoming has room for 15.
        return std::max(deliveryRequest->requestedAmount - deliveryRequest->getIncomingItemCount(), 0);
    }
    if (storageSlotInfo != nullptr) {
        return storageSlotInfo->getUnreservedSpace();
    }
    logError("LogisticsTransportTask::DropOffTask::getMaximumDropOffAmount: unset!");
    return 0;
}

int32_t DropOffTask::deliverItems(LogisticsTransportEntity& entity) {
    if (!isSet()) {
        logError("LogisticsTransportTask::DropOffTask::deliverItems: unset!");
        return entity.reservedItems();
    }
    // Without a LEM the whole reservation counts as delivered, and completeDropOff takes it off
    // the load.
    int32_t delivered = entity.reservedItems();
    if (LogisticsEntityManager* lem = getLEM()) {
        delivered = lem->deliverItems(entity.itemTemplateToMove, entity.reservedItems(), entity);
    }
    // A hand-over that found no matching task there left the entity listed.
    LogisticsTask* target = task();
    // deAssignTransportEntity logs an error for a carrier it does not list, which is the case
    // after a hand-over that has already unlinked this one.
    if (target->map_assignedTransportEntities.count(entity.id) != 0) {
        target->deAssignTransportEntity(&entity);
    }
    return delivered;
}

}  // namespace LogisticsTransportTask

// --- reservation ---

LogisticsTransportEntity::~LogisticsTransportEntity() {
    // Undoes the links by hand, because deAssignTransportEntity would erase from vec_listingTasks
    // while this loop walks it. A task that kept the entry would later call a deleted carrier.
    for (LogisticsTask* task : vec_listingTasks) {
        task->map_assignedTransportEntities.erase(id);
        task->reservedSum_ -= reservedItems_;
    }
}

void LogisticsTransportEntity::setReservedItems(int32_t count) {
    // Each listing task gets the same difference: from 10 to 4, source and target both lose 6.
    // Writing reservedItems_ without this would falsify the free amounts that other carriers are
    // assigned by. The subtraction is done in 64 bits, so it cannot overflow.
    const int64_t change = int64_t{count} - reservedItems_;
    for (LogisticsTask* task : vec_listingTasks) {
        task->reservedSum_ += change;
    }
    reservedItems_ = count;
}

// --- manager membership ---

void LogisticsTransportEntity::setAvailable(bool available) {
    // Flag and manager set change together, because deAssignFromManagerAfterTaskAssignment goes by
    // the flag alone to know which set to leave.
    if (available) {
        flags |= FLAG_AVAILABLE;
        logisticsSystemManager->registerAvailableTransportEntity(this);
    } else {
        flags &= static_cast<uint8_t>(~FLAG_AVAILABLE);
        logisticsSystemManager->deRegisterAvailableTransportEntity(this);
    }
}

void LogisticsTransportEntity::registerAsEntityThatNeedsToEmptyInventory() {
    // The two states exclude each other: a carrier in both sets could be given a pick-up, and
    // startTask would then zero the items it still holds.
    if ((flags & FLAG_AVAILABLE) != 0) {
        logError("LogisticsTransportEntity::registerAsEntityThatNeedsToEmptyInventory: also has available flag set");
    }
    if ((flags & FLAG_MUST_EMPTY_INVENTORY) != 0) {
        logError("LogisticsTransportEntity::registerAsEntityThatNeedsToEmptyInventory: also has same flag already set");
    }
    flags |= FLAG_MUST_EMPTY_INVENTORY;
    logisticsSystemManager->registerAsInventoryEmptyingRequired(this);
}

void LogisticsTransportEntity::deRregisterAsEntityThatNeedsToEmptyInventory() {
    // A mismatch is only logged; the flag is cleared and the manager told in either case.
    if ((flags & FLAG_AVAILABLE) != 0) {
        logError("LogisticsTransportEntity::deRregisterAsEntityThatNeedsToEmptyInventory: has available flag set");
    }
    if ((flags & FLAG_MUST_EMPTY_INVENTORY) == 0) {
        logError("LogisticsTransportEntity::deRregisterAsEntityThatNeedsToEmptyInventory: missing according flag");
    }
    flags &= static_cast<uint8_t>(~FLAG_MUST_EMPTY_INVENTORY);
    logisticsSystemManager->deRegisterAsInventoryEmptyingRequired(this);
}

void LogisticsTransportEntity::deAssignFromManagerAfterTaskAssignment() {
    if ((flags & FLAG_AVAILABLE) != 0) {
        setAvailable(false);
    } else if ((flags & FLAG_MUST_EMPTY_INVENTORY) != 0) {
        deRregisterAsEntityThatNeedsToEmptyInventory();
    } else {
        logWarning("LogisticsTransportEntity::deAssignFromManagerAfterTaskAssignment: called, but nowhere assigned!");
    }
}

void LogisticsTransportEntity::onDemolish() {
    logisticsSystemManager->deRegisterTransportEntity(this);
    if (hasTaskAssigned) {
        logError("LogisticsTransportEntity::onDemolish: task is still assigned!");
        // The tasks would otherwise keep listing a freed entity: leave both, which frees
        // the reservation at each end.
        if (LogisticsTask* source = pickUpTask.task();
            source != nullptr && source->map_assignedTransportEntities.count(id) != 0) {
            // A source that has already handed over may no longer list the entity, and unlinking
            // it twice would log an error; hence the look into the map.
            source->deAssignTransportEntity(this);
        }
        if (LogisticsTask* target = dropOffTask.task();
            target != nullptr && target->map_assignedTransportEntities.count(id) != 0) {
            target->deAssignTransportEntity(this);
        }
        clearTaskLinks();
        hasTaskAssigned = false;
        setReservedItems(0);
    }
    deAssignFromManagerAfterTaskAssignment();
}

// --- task life ---

void LogisticsTransportEntity::clearTaskLinks() {
    // Forgets the pointers only. The tasks must be unlinked first, because afterwards task() has
    // nothing to unlink.
    pickUpTask.clear();
    dropOffTask.clear();
}

float LogisticsTransportEntity::distanceToCurrentTarget() const {
    // With no target set the distance runs to a default point, so a sort list still gets a number.
    const LogisticsTask* target = pickUpCompleted ? dropOffTask.task() : pickUpTask.task();
    return logisticsHorizontalDistance(getPosition(), target != nullptr ? target->getPoint() : Float3{});
}

void LogisticsTransportEntity::startTask(bool leaveManager) {
    // Expects the links of the trip to be filled in by the caller. Errors are logged and the trip
    // starts regardless.
    if (hasTaskAssigned) {
        logError("LogisticsTransportEntity::startTask: task already assigned!");
    }
    hasTaskAssigned = true;
    hasDescendPermission = false;
    // A trip without a source takes away what is already aboard. It needs an item, a load of at
    // least 1 and a completed pick-up, the state deAssignTaskWhileOnRouteToDropOff leaves behind.
    const bool dropOffOnly = !pickUpTask.isSet();
    if (!dropOffOnly) {
        pickUpCompleted = false;
        pickUpTask.task()->assignTransportEntity(this);
    } else {
        if (itemTemplateToMove == nullptr) {
            logError("LogisticsTransportEntity::startTask: no pick up set / ");
        }
        if (carryingItems < 1) {
            logError("LogisticsTransportEntity::startTask: no pick up set / ");
        }
        if (!pickUpCompleted) {
            logError("LogisticsTransportEntity::startTask: no pick up set / but pick up isn't complete either");
        }
        pickUpCompleted = true;
    }
    dropOffTask.crosslinkWithTask(*this);
    if (dropOffOnly) {
        // With 30 aboard and room for 12, only 12 are reserved; the other 18 stay aboard after the
        // delivery and completeDropOff registers the carrier for emptying again.
        setReservedItems(std::min(dropOffTask.getMaximumDropOffAmount(), carryingItems));
    } else {
        itemTemplateToMove = pickUpTask.getPickUpItemTemplate();
        carryingItems = 0;
        // Both tasks list the entity by now, so an old reservation would count against the room
        // and the supply asked for next.
        setReservedItems(0);
        // A capacity of 50, room for 40 and a supply of 25 reserve 25, which enters the sums of
        // both tasks.
        setReservedItems(std::min({getItemCapacity(), dropOffTask.getMaximumDropOffAmount(),
                                   pickUpTask.getMaximumUnreservedPickUpAmount()}));
        if (reservedItems_ < 1) {
            logError("LogisticsTransportEntity::startTask: reserved items are 0, isDropOffOnly: false");
        }
    }
    undock();
    // With leaveManager false, the flags and the manager's sets stay as they are.
    if (leaveManager) {
        deAssignFromManagerAfterTaskAssignment();
    }
}

// Ends a trip before loading and leaves the entity empty and without a task, but does not enter it
// into the available set. The two switches let an end be skipped that has already let go of the
// entity.
void LogisticsTransportEntity::deAssignTaskWhileOnRouteToPickUp(bool unlinkPickUp, bool breakDropOff) {
    if (pickUpCompleted) {
        logError("LogisticsTransportEntity::deAssignTaskWhileOnRouteToPickUp: called but was already picked up.");
    }
    if (carryingItems != 0) {
        logError("LogisticsTransportEntity::deAssignTaskWhileOnRouteToPickUp: called but items in inventory");
    }
    if (unlinkPickUp) {
        if (LogisticsTask* source = pickUpTask.task()) {
            source->deAssignTransportEntity(this);
        } else {
            logError("LogisticsTransportTask::DropOffTask::breakCrosslinkWithTask: unset!");
        }
    }
    if (breakDropOff) {
        dropOffTask.breakCrosslinkWithTask(*this);
    }
    hasTaskAssigned = false;
    pickUpCompleted = false;
    hasDescendPermission = false;
    assignedInteractionPositionIdx = -1;
    clearTaskLinks();
    itemTemplateToMove = nullptr;
    carryingItems = 0;
    setReservedItems(0);
}

void LogisticsTransportEntity::deAssignTaskWhileOnRouteToDropOff(bool breakDropOff) {
    if (!pickUpCompleted) {
        logError("LogisticsTransportEntity::deAssignTaskWhileOnRouteToDropOff: called but was not picked up yet.");
    }
    if (carryingItems < 0) {
        logError("LogisticsTransportEntity::deAssignTaskWhileOnRouteToDropOff: negative items in inventory");
    }
    if (breakDropOff) {
        dropOffTask.breakCrosslinkWithTask(*this);
    }
    // pickUpCompleted, itemTemplateToMove and carryingItems are left alone: the load is still
    // aboard, and startTask needs all three for the trip that empties it.
    hasTaskAssigned = false;
    hasDescendPermission = false;
    assignedInteractionPositionIdx = -1;
    clearTaskLinks();
    setReservedItems(0);
    registerAsEntityThatNeedsToEmptyInventory();
}

// The reservation bounds what the target can be said to have taken: with 20 aboard and 15
// reserved, an answer of 15 leaves 5, and an answer of 40 still counts as 15.
void LogisticsTransportEntity::completeDropOff() {
    // What the target refused stays aboard, to be emptied elsewhere, rather than vanish.
    carryingItems -= std::clamp(dropOffTask.deliverItems(*this), 0, reservedItems_);
    setReservedItems(0);
    hasDescendPermission = false;
    assignedInteractionPositionIdx = -1;
    clearTaskLinks();
    hasTaskAssigned = false;
    // A remainder keeps its item and the completed pick-up for the next drop-off; an empty carrier
    // is reset, but not made available here.
    if (carryingItems > 0) {
        registerAsEntityThatNeedsToEmptyInventory();
    } else {
        pickUpCompleted = false;
        itemTemplateToMove = nullptr;
        carryingItems = 0;
    }
}

void LogisticsTransportEntity::abandonEmptyTrip() {
    // The pick-up has unlinked the source already: what is left is the way to the drop-off.
    pickUpCompleted = false;
    // Reset together with pickUpCompleted, because the method called next logs an error for a
    // loaded carrier.
    carryingItems = 0;
    deAssignTaskWhileOnRouteToPickUp(false, dropOffTask.isSet());
}

// --- what the tasks tell it ---

// Amounts below 1 (after a negative modifier) change nothing: no reservation may turn
// negative or grow from a cut.
int32_t LogisticsTransportEntity::increasedItemsAvailableAtPickUpCallback(int32_t count) {
    if (pickUpCompleted) {
        logError("LogisticsTransportEntity::increasedItemsAvailableAtPickUpCallback: called but was already picked up.");
    }
    if (count <= 0) {
        logError("LogisticsTransportEntity::increasedItemsAvailableAtPickUpCallback: internal error");
        return 0;
    }
    // Both limits say what may be added, not totals: the present reservation is already off the
    // capacity and, through the target's sum, off the room.
    const int32_t freeCapacity = getItemCapacity() - reservedItems_;
    const int32_t dropOffRoom = dropOffTask.getMaximumDropOffAmount();
    if (freeCapacity <= 0 || dropOffRoom <= 0) {
        return 0;
    }
    // Room for 8, free capacity of 15 and an offer of 10 take 8; the caller offers the other 2 to
    // the next carrier.
    const int32_t taken = std::min({dropOffRoom, freeCapacity, count});
    setReservedItems(reservedItems_ + taken);
    return taken;
}

int32_t LogisticsTransportEntity::increasedDemandAvailableAtDropOffCallback(int32_t count) {
    if (pickUpCompleted) {
        logError("LogisticsTransportEntity::increasedDemandAvailableAtDropOffCallback: called but was already picked up.");
    }
    if (count < 1) {
        logError("LogisticsTransportEntity::increasedDemandAvailableAtDropOffCallback: internal error");
        return 0;
    }
    const int32_t freeCapacity = getItemCapacity() - reservedItems_;
    // More demand helps only if the source has unreserved items. A lowered offer can make this
    // negative, which the test for less than 1 covers.
    const int32_t sourceItems = pickUpTask.getMaximumUnreservedPickUpAmount();
    if (freeCapacity < 1 || sourceItems < 1) {
        return 0;
    }
    const int32_t taken = std::min({sourceItems, freeCapacity, count});
    // Raises the source's sum as well, so the next carrier with the same source finds that much
    // less supply.
    setReservedItems(reservedItems_ + taken);
    return taken;
}

int32_t LogisticsTransportEntity::decreasedItemsAvailableAtPickUpCallback(int32_t count) {
    if (pickUpCompleted) {
        logError("LogisticsTransportEntity::decreasedItemsAvailableAtPickUpCallback: called but was already picked up.");
    }
    if (count <= 0) {
        logError("LogisticsTransportEntity::decreasedItemsAvailableAtPickUpCallback: internal error");
        return 0;
    }
    // With 10 reserved, a cut of 4 leaves 6 and the trip goes on; a cut of 10 or more gives 10
    // back and ends it, so that no carrier travels for nothing.
    if (count < reservedItems_) {
        setReservedItems(reservedItems_ - count);
        return count;
    }
    // Read before the trip ends, because ending it sets the reservation to 0 and the caller must
    // know how much came back.
    const int32_t givenBack = reservedItems_;
    deAssignTaskWhileOnRouteToPickUp(true, true);
    return givenBack;
}

int32_t LogisticsTransportEntity::decreasedStorageSpaceAvailableAtDropOffCallback(int32_t count) {
    if (count <= 0) {
        logError("LogisticsTransportEntity::decreasedStorageSpaceAvailableAtDropOffCallback: internal error");
        return 0;
    }
    if (count < reservedItems_) {
        // A loaded carrier keeps its items and only promises fewer: with 20 aboard and reserved, a
        // cut of 5 means 15 are delivered and 5 remain to be emptied elsewhere.
        setReservedItems(reservedItems_ - count);
        return count;
    }
    const int32_t givenBack = reservedItems_;
    if (pickUpCompleted) {
        deAssignTaskWhileOnRouteToDropOff(true);
    } else {
        deAssignTaskWhileOnRouteToPickUp(true, true);
    }
    return givenBack;
}

// --- hash ---

uint64_t LogisticsTransportEntity::computeFullDesyncHash() const {
    // Ids rather than pointers, because addresses differ between peers.
    const auto idOf = [](const LogisticsTask* task) { return task != nullptr ? task->id : uint64_t{0}; };
    const uint64_t a = hashFold(hashFold(0, id), flags);
    uint64_t b = hashFold(0, hasTaskAssigned ? 1 : 0);
    b = hashFold(b, pickUpCompleted ? 1 : 0);
    b = hashFold(b, hasDescendPermission ? 1 : 0);
    b = hashFold(b, signExtended(assignedInteractionPositionIdx));
    b = hashFold(b, idOf(pickUpTask.providerInfo));
    b = hashFold(b, idOf(pickUpTask.activeProviderTask));
    b = hashFold(b, idOf(pickUpTask.storageSlotInfo));
    b = hashFold(b, idOf(dropOffTask.deliveryRequest));
    b = hashFold(b, idOf(dropOffTask.storageSlotInfo));
    b = hashFold(b, itemTemplateToMove != nullptr ? itemTemplateToMove->id : 0);
    b = hashFold(b, signExtended(carryingItems));
    b = hashFold(b, signExtended(reservedItems_));
    // The parts are unsigned, so their sum wraps in a defined way.
    return a + computeDesyncHash() + b;
}

// --- savegame ---

LogisticsSystemTransportEntityData LogisticsTransportEntity::toSavegameData() const {
    // An unset link is written as 0, which savedLogisticsTask reads back as null without logging.
    const auto idOf = [](const LogisticsTask* task) { return task != nullptr ? task->id : uint64_t{0}; };
    LogisticsSystemTransportEntityData record;
    record.id = id;
    // The same field list copies in the other direction on load, which keeps saving and restoring
    // in step.
    LogisticsTransportSaved::Fields::copy(record, *this);
    record.pickUp_relatedProviderInfoId = idOf(pickUpTask.providerInfo);
    record.pickUp_relatedActiveProviderTaskId = idOf(pickUpTask.activeProviderTask);
    record.pickUp_relatedStorageSlotInfoId = idOf(pickUpTask.storageSlotInfo);
    record.dropOff_relatedDeliveryRequestId = idOf(dropOffTask.deliveryRequest);
    record.dropOff_relatedStorageSlotInfoId = idOf(dropOffTask.storageSlotInfo);
    record.itemTemplateIdToMove = itemTemplateToMove != nullptr ? itemTemplateToMove->id : 0;
    record.carryingItems = carryingItems;
    record.reservedItems = reservedItems_;
    return record;
}

namespace {

// The task of the id as its kind, or null (logged) when the manager has no such task.
template <typename Task>
Task* savedLogisticsTask(uint64_t taskId, const char* message) {
    if (taskId == 0) {
        return nullptr;
    }
    // The cast also refuses an id that belongs to another kind of task, such as a delivery request
    // where a provider is expected; that link then stays null.
    Task* task = dynamic_cast<Task*>(logisticsSystemManager->getTaskById(taskId));
    if (task == nullptr) {
        logError("{}", message);
    }
    return task;
}

}  // namespace

void LogisticsTransportEntity::initFromSavegameData(const LogisticsSystemTransportEntityData& record) {
    // Restores the entity's side only. The tasks named here do not list it yet, and their sums
    // lack its reservation until assignTransportEntity adds it.
    id = record.id;
    LogisticsTransportSaved::Fields::copy(*this, record);
    pickUpTask.providerInfo = savedLogisticsTask<ProviderInfo>(record.pickUp_relatedProviderInfoId,
                                                               "LogisticsTransportEntity::initFromSavegameData err0");
    pickUpTask.activeProviderTask = savedLogisticsTask<ActiveProviderTask>(
        record.pickUp_relatedActiveProviderTaskId, "LogisticsTransportEntity::initFromSavegameData err1");
    pickUpTask.storageSlotInfo = savedLogisticsTask<StorageSlotInfo>(
        record.pickUp_relatedStorageSlotInfoId, "LogisticsTransportEntity::initFromSavegameData err2");
    dropOffTask.deliveryRequest = savedLogisticsTask<DeliveryRequest>(
        record.dropOff_relatedDeliveryRequestId, "LogisticsTransportEntity::initFromSavegameData err3");
    dropOffTask.storageSlotInfo = savedLogisticsTask<StorageSlotInfo>(
        record.dropOff_relatedStorageSlotInfoId, "LogisticsTransportEntity::initFromSavegameData ere4");
    // Without an id or a template manager there is no item; the amounts below are restored all the
    // same.
    itemTemplateToMove = record.itemTemplateIdToMove != 0 && templateManager != nullptr
                             ? templateManager->umap_itemTemplates.find(record.itemTemplateIdToMove)
                             : nullptr;
    carryingItems = record.carryingItems;
    setReservedItems(record.reservedItems);
}
