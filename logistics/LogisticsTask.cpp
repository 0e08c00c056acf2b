/*
 * Keeps the amounts behind four kinds of transport work and tells carriers when an amount changes.
 * Task and carrier are linked at both ends: the carrier stands in the task's map, the task in the
 * carrier's list, and the task's running sum includes that carrier's reservation. Except for
 * active providers, an update stores the new amount, lists the assigned carriers with their
 * distances, sorts them and hands the difference out through carrier callbacks until nothing is
 * left. Raises go to the nearest first, cuts to the farthest. The pick-up and delivery callbacks
 * change the amount alone and tell no carrier.
 */
#include "logistics/LogisticsTask.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "entities/BuildableEntity.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "logistics/GenericLogisticsHandler.h"
#include "logistics/LogisticsEntityManager.h"
#include "logistics/LogisticsSystemManager.h"
#include "logistics/LogisticsTransportEntity.h"
#include "templates/ItemTemplate.h"

float logisticsHorizontalDistance(const Float3& a, const Float3& b) {
    // Height drops out: (0, 7, 0) and (3, 2, 4) are 5 apart, from 3 and 4 on the two horizontal
    // axes.
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

namespace {

// Stable over the id order the lists are built in, so that equal distances keep it on
// every peer.
void sortNearestFirst(std::vector<DistanceAndTransportEntity>& entities) {
    std::stable_sort(entities.begin(), entities.end(),
                     [](const DistanceAndTransportEntity& a, const DistanceAndTransportEntity& b) {
                         return a.first < b.first;
                     });
}

// The strict greater-than keeps equal distances in id order here too; reversing a nearest-first
// list would turn the ties round.
void sortFarthestFirst(std::vector<DistanceAndTransportEntity>& entities) {
    std::stable_sort(entities.begin(), entities.end(),
                     [](const DistanceAndTransportEntity& a, const DistanceAndTransportEntity& b) {
                         return a.first > b.first;
                     });
}

using TransportEntityCallback = int32_t (LogisticsTransportEntity::*)(int32_t);

// Hands the amount to the entities in order, each answering how much it took up or gave
// back, and stops after the call that leaves nothing; answers what is left.
int32_t handOutInOrder(const std::vector<DistanceAndTransportEntity>& entities, int32_t amount,
                       TransportEntityCallback callback) {
    // Expects an amount of at least 1, because the callbacks log an error for less. With 10 to
    // hand out and answers of 4, 3 and 3, a fourth carrier is not called and 0 is left; with the
    // first two carriers alone, 3 is left. A callback may erase its carrier from the task's map,
    // so the walk needs a list of its own.
    for (const auto& [distance, entity] : entities) {
        amount -= (entity->*callback)(amount);
        if (amount <= 0) {
            break;
        }
    }
    return amount;
}

std::string itemIdentifierOf(const ItemTemplate* itemTemplate) {
    return itemTemplate != nullptr ? itemTemplate->identifier : std::string();
}

uint64_t itemIdOf(const ItemTemplate* itemTemplate) {
    return itemTemplate != nullptr ? itemTemplate->id : 0;
}

// The assigned carriers and the reserved sum stay out of a task's hash; the carriers fold their
// task ids and reservations themselves. A missing item template counts as 0.
uint64_t foldItemAndAmount(const ItemTemplate* itemTemplate, int32_t amount) {
    return hashFold(hashFold(0, itemIdOf(itemTemplate)), signExtended(amount));
}

}  // namespace

// --- common ---

LogisticsTask::LogisticsTask(uint64_t id, Parent parent, ItemTemplate* itemTemplate)
    : id(id), parentEntity(parent.entity), parentHandler(parent.handler), itemTemplate(itemTemplate) {
    // A wrong parent is only logged and the task is still built; with both set, getLEM answers the
    // handler's.
    if (parent.entity != nullptr && parent.handler != nullptr) {
        logError("LogisticsTask: cannot use both entity and handler as parent!");
    } else if (parent.entity == nullptr && parent.handler == nullptr && !parent.restored) {
        logError("LogisticsTask: needs to use either entity or handler as parent!");
    }
}

std::string LogisticsTask::getDebugInformation() const {
    return "getDebugInformation() NOT IMPLEMENTED!";
}

LogisticsTask::~LogisticsTask() {
    // The carriers in the map must still be alive here, since their lists are written. An entry
    // left behind would make a carrier's next setReservedItems write to a deleted task.
    for (const auto& [entityId, entity] : map_assignedTransportEntities) {
        std::erase(entity->vec_listingTasks, this);
    }
}

void LogisticsTask::assignTransportEntity(LogisticsTransportEntity* entity) {
    // A carrier already listed is refused before the sum is touched, otherwise its reservation
    // would count twice.
    if (!map_assignedTransportEntities.emplace(entity->id, entity).second) {
        logError("ActiveProviderTask::assignTransportEntity: already in map");
        return;
    }
    // The present reservation enters the sum here and later changes arrive through
    // setReservedItems, which walks the list extended below. A carrier that enters with 5 and then
    // reserves 12 adds 5 here and 7 there.
    reservedSum_ += entity->reservedItems();
    entity->vec_listingTasks.push_back(this);
}

void LogisticsTask::deAssignTransportEntity(LogisticsTransportEntity* entity) {
    if (map_assignedTransportEntities.erase(entity->id) == 0) {
        logError("ActiveProviderTask::deAssignTransportEntity: not part of map");
        return;
    }
    // Takes off what the carrier has reserved at this moment, so it can clear its reservation
    // afterwards without disturbing the sum.
    reservedSum_ -= entity->reservedItems();
    std::erase(entity->vec_listingTasks, this);
}

LogisticsEntityManager* LogisticsTask::getLEM() const {
    // The handler holds its LEM as a member, so it always has one to give; a building is asked
    // only after hasLEM.
    if (parentHandler != nullptr) {
        return &parentHandler->lem;
    }
    if (parentEntity == nullptr || !parentEntity->hasLEM()) {
        return nullptr;
    }
    return LogisticsEntityManager::of(parentEntity->getLEM());
}

Float3 LogisticsTask::getPoint() const {
    const LogisticsEntityManager* lem = getLEM();
    return lem != nullptr ? lem->genericInteractionPoint : Float3{};
}

// --- provider info ---

ProviderInfo::ProviderInfo(uint64_t id, Parent parent, ItemTemplate* itemTemplate)
    : LogisticsTask(id, parent, itemTemplate) {}

uint64_t ProviderInfo::computeDesyncHash() const {
    return foldItemAndAmount(itemTemplate, availableAmount);
}

std::string ProviderInfo::getDebugInformation() const {
    return fmt::format("[PasProv({}), (available:{}/{}), (inc_transports:{}/res_items:{})]", id,
                       itemIdentifierOf(itemTemplate), availableAmount, map_assignedTransportEntities.size(),
                       sumOfReservedItems());
}

int32_t ProviderInfo::getUnreservedAmount() const {
    // With 10 available and 14 reserved this gives -4, so callers have to test for less than 1,
    // not for 0.
    return availableAmount - sumOfReservedItems();
}

void ProviderInfo::updateProviderInfo(int32_t newAmount) {
    if (newAmount == availableAmount) {
        return;
    }
    const int32_t oldAmount = availableAmount;
    availableAmount = newAmount;
    // The manager's list is shared with DeliveryRequest::increaseRequest. No callback may lead
    // back into either method, because the inner call would clear the list while handOutInOrder
    // still walks it.
    std::vector<DistanceAndTransportEntity>& sorted = logisticsSystemManager->vec_genericSortHelper;
    if (!sorted.empty()) {
        logError("ProviderInfo::updateProviderInfo: vec_genericSortHelper not empty");
        sorted.clear();
    }
    int32_t reserved = 0;
    for (const auto& [entityId, entity] : map_assignedTransportEntities) {
        sorted.emplace_back(entity->distanceToCurrentTarget(), entity);
        reserved += entity->reservedItems();
    }
    if (newAmount > oldAmount) {
        // Only when the carriers had taken all of the old amount is anybody short.
        if (reserved >= oldAmount) {
            // Going from 10 to 16 with 10 reserved offers 6. A carrier takes no more than its free
            // capacity and the room at its drop-off, and the rest goes to the next.
            sortNearestFirst(sorted);
            handOutInOrder(sorted, newAmount - reserved,
                           &LogisticsTransportEntity::increasedItemsAvailableAtPickUpCallback);
        }
    } else if (newAmount < reserved) {
        // Going from 20 to 12 with 18 reserved, 6 must come back. If the farthest carrier holds 4,
        // it returns them and drops its task, and the next is asked for 2. A cut that still covers
        // the reserved sum reaches nobody.
        sortFarthestFirst(sorted);
        handOutInOrder(sorted, reserved - newAmount, &LogisticsTransportEntity::decreasedItemsAvailableAtPickUpCallback);
    }
    sorted.clear();
}

void ProviderInfo::onPickUpCallback(int32_t count) {
    // Bypasses updateProviderInfo, so the reservations of other carriers stay as they are.
    availableAmount -= count;
    if (availableAmount < 0) {
        logError("ProviderInfo::onPickUpCallback: negative");
    }
    if (availableAmount <= 0) {
        availableAmount = 0;
    }
}

// --- active provider task ---

ActiveProviderTask::ActiveProviderTask(uint64_t id, Parent parent, ItemTemplate* itemTemplate)
    : LogisticsTask(id, parent, itemTemplate) {}

uint64_t ActiveProviderTask::computeDesyncHash() const {
    return foldItemAndAmount(itemTemplate, availableAmount);
}

std::string ActiveProviderTask::getDebugInformation() const {
    return fmt::format("[ActProv({}), (available:{}/{}), (inc_transports:{}/res_items:{})]", id,
                       itemIdentifierOf(itemTemplate), availableAmount, map_assignedTransportEntities.size(),
                       sumOfReservedItems());
}

int32_t ActiveProviderTask::getUnreservedAmount() const {
    // With 10 available and 14 reserved this gives 0, where a ProviderInfo would give -4.
    return std::max(availableAmount - sumOfReservedItems(), 0);
}

void ActiveProviderTask::increaseRequest(int32_t count) {
    if (count < 0) {
        logError("ActiveProviderTask::increaseRequest: modifier must not be negative");
    }
    availableAmount += count;
}

void ActiveProviderTask::decreaseRequest(int32_t count) {
    if (count < 0) {
        logError("ActiveProviderTask::decreaseRequest: modifier must not be negative");
    }
    if (count > availableAmount) {
        logError("ActiveProviderTask::decreaseRequest: modifier was larger than availableAmount");
    }
    // Taking 8 from 5 logs the error and leaves 0.
    availableAmount = std::max(availableAmount - count, 0);
}

// --- delivery request ---

DeliveryRequest::DeliveryRequest(uint64_t id, Parent parent, ItemTemplate* itemTemplate)
    : LogisticsTask(id, parent, itemTemplate) {}

uint64_t DeliveryRequest::computeDesyncHash() const {
    return foldItemAndAmount(itemTemplate, requestedAmount);
}

std::string DeliveryRequest::getDebugInformation() const {
    return fmt::format("[DelReq({}), (req:{}/{}), (inc_transports:{}/inc_items:{})]", id,
                       itemIdentifierOf(itemTemplate), requestedAmount, map_assignedTransportEntities.size(),
                       sumOfReservedItems());
}

int32_t DeliveryRequest::getIncomingItemCount() const {
    // A delivery request can only be a drop-off, so the plain sum is the incoming count; a storage
    // slot has to sum by role.
    return sumOfReservedItems();
}

void DeliveryRequest::increaseRequest(int32_t count) {
    if (count < 0) {
        logError("DeliveryRequest::increaseRequest: modifier must not be negative");
    }
    requestedAmount += count;
    std::vector<DistanceAndTransportEntity>& sorted = logisticsSystemManager->vec_genericSortHelper;
    if (!sorted.empty()) {
        logError("DeliveryRequest::increaseRequest: vec_genericSortHelper not empty");
        sorted.clear();
    }
    for (const auto& [entityId, entity] : map_assignedTransportEntities) {
        // The amount of a loaded carrier is settled by what it holds, and the callback logs an
        // error for one.
        if (!entity->pickUpCompleted) {
            sorted.emplace_back(entity->distanceToCurrentTarget(), entity);
        }
    }
    sortNearestFirst(sorted);
    // Each carrier also looks at what its source has unreserved. If a raise of 10 meets carriers
    // that take 6 and 3, the last 1 stays open in the request.
    handOutInOrder(sorted, count, &LogisticsTransportEntity::increasedDemandAvailableAtDropOffCallback);
    sorted.clear();
}

void DeliveryRequest::decreaseRequest(int32_t count) {
    if (count < 0) {
        logError("DeliveryRequest::decreaseRequest: modifier must not be negative");
    }
    if (count > requestedAmount) {
        logError("DeliveryRequest::decreaseRequest: modifier was larger than request");
    }
    // The cut is later measured against the clamped result: taking 8 from a request of 5 lowers it
    // by 5.
    const int32_t oldAmount = requestedAmount;
    requestedAmount = std::max(oldAmount - count, 0);
    // Carriers are disturbed only when more is on its way than is still wanted: a request of 10
    // with 4 incoming, cut by 5, returns here.
    if (getIncomingItemCount() <= requestedAmount) {
        return;
    }
    std::vector<DistanceAndTransportEntity> beforePickUp;
    std::vector<DistanceAndTransportEntity> afterPickUp;
    for (const auto& [entityId, entity] : map_assignedTransportEntities) {
        (entity->pickUpCompleted ? afterPickUp : beforePickUp).emplace_back(entity->distanceToCurrentTarget(), entity);
    }
    sortFarthestFirst(beforePickUp);
    int32_t excess = handOutInOrder(beforePickUp, oldAmount - requestedAmount,
                                    &LogisticsTransportEntity::decreasedStorageSpaceAvailableAtDropOffCallback);
    // A cut at a loaded carrier leaves items aboard that must be emptied elsewhere, while an
    // unloaded one just reserves less or drops its task; hence the loaded group is asked only for
    // the remainder.
    if (excess > 0) {
        sortFarthestFirst(afterPickUp);
        handOutInOrder(afterPickUp, excess, &LogisticsTransportEntity::decreasedStorageSpaceAvailableAtDropOffCallback);
    }
}

void DeliveryRequest::itemsDeliveredCallback(int32_t count) {
    if (count < 0) {
        logError("DeliveryRequest::itemsDeliveredCallback: modifier must not be negative");
    }
    // A delivery above the request leaves 0.
    requestedAmount = std::max(requestedAmount - count, 0);
}

// --- storage slot ---

StorageSlotInfo::StorageSlotInfo(uint64_t id, Parent parent, ItemTemplate* itemTemplate, int32_t capacity,
                                 uint64_t perEntityIdentifier)
    : LogisticsTask(id, parent, itemTemplate), capacity(capacity), perEntityIdentifier(perEntityIdentifier) {}

uint64_t StorageSlotInfo::computeDesyncHash() const {
    uint64_t hash = hashFold(hashFold(0, itemIdOf(itemTemplate)), signExtended(capacity));
    hash = hashFold(hash, perEntityIdentifier);
    return hashFold(hash, signExtended(itemCount));
}

std::string StorageSlotInfo::getDebugInformation() const {
    return fmt::format("[StorageSlot({}), lock/capacity/content({}/{}/{}), inc_transports:{}, inc_items:{}, out_items:{}",
                       id, itemIdentifierOf(itemTemplate), capacity, itemCount, map_assignedTransportEntities.size(),
                       incomingReservedItems(), 0);
}

int32_t StorageSlotInfo::incomingReservedItems() const {
    int32_t sum = 0;
    // A slot lists carriers that fetch from it as well as those that bring to it, so
    // sumOfReservedItems would mix both directions.
    for (const auto& [entityId, entity] : map_assignedTransportEntities) {
        if (entity->dropOffTask.storageSlotInfo == this) {
            sum += entity->reservedItems();
        }
    }
    return sum;
}

int32_t StorageSlotInfo::getUnreservedSpace() const {
    // Promised space is not free: a capacity of 100 with 60 stored and 25 incoming leaves 15.
    // Items reserved for pick-up give no room until the count falls.
    return std::max(capacity - itemCount - incomingReservedItems(), 0);
}

int32_t StorageSlotInfo::getUnreservedContent() const {
    // Incoming items do not count as content before they arrive: with 60 stored and 45 to be
    // fetched, 15 are unreserved.
    int32_t outgoing = 0;
    for (const auto& [entityId, entity] : map_assignedTransportEntities) {
        if (entity->pickUpTask.storageSlotInfo == this) {
            outgoing += entity->reservedItems();
        }
    }
    return std::max(itemCount - outgoing, 0);
}

void StorageSlotInfo::updateItemCount(int32_t newCount) {
    if (newCount == itemCount) {
        return;
    }
    const int32_t oldCount = itemCount;
    itemCount = newCount;
    // The groups are complete before the first callback, because a carrier that drops its task
    // erases itself from the map walked here.
    std::vector<DistanceAndTransportEntity> pickers;
    std::vector<DistanceAndTransportEntity> droppersBeforePickUp;
    std::vector<DistanceAndTransportEntity> droppersAfterPickUp;
    int32_t picking = 0;
    int32_t dropping = 0;
    for (const auto& [entityId, entity] : map_assignedTransportEntities) {
        const float distance = entity->distanceToCurrentTarget();
        if (entity->pickUpTask.storageSlotInfo == this) {
            pickers.emplace_back(distance, entity);
            picking += entity->reservedItems();
        } else if (entity->dropOffTask.storageSlotInfo == this) {
            (entity->pickUpCompleted ? droppersAfterPickUp : droppersBeforePickUp).emplace_back(distance, entity);
            dropping += entity->reservedItems();
        } else {
            logError("StorageSlotInfo::updateItemCount: internal error01");
        }
    }
    if (newCount > oldCount) {
        sortNearestFirst(pickers);
        handOutInOrder(pickers, newCount - oldCount, &LogisticsTransportEntity::increasedItemsAvailableAtPickUpCallback);
        // Going from 70 to 90 in a slot of 100 with 25 incoming leaves room for 10, so 15 are
        // taken back.
        const int32_t freeSpace = capacity - newCount;
        if (freeSpace < dropping) {
            sortFarthestFirst(droppersBeforePickUp);
            const int32_t excess = handOutInOrder(droppersBeforePickUp, dropping - freeSpace,
                                                  &LogisticsTransportEntity::decreasedStorageSpaceAvailableAtDropOffCallback);
            if (excess > 0) {
                sortFarthestFirst(droppersAfterPickUp);
                handOutInOrder(droppersAfterPickUp, excess,
                               &LogisticsTransportEntity::decreasedStorageSpaceAvailableAtDropOffCallback);
            }
        }
    } else {
        // Going from 50 to 20 with 35 reserved for pick-up takes 15 back from the pickers; the 30
        // freed places are then offered to carriers still to load.
        if (newCount < picking) {
            sortFarthestFirst(pickers);
            handOutInOrder(pickers, picking - newCount, &LogisticsTransportEntity::decreasedItemsAvailableAtPickUpCallback);
        }
        sortNearestFirst(droppersBeforePickUp);
        handOutInOrder(droppersBeforePickUp, oldCount - newCount,
                       &LogisticsTransportEntity::increasedDemandAvailableAtDropOffCallback);
    }
}

void StorageSlotInfo::itemsPickedUpCallback(int32_t count) {
    // Should the count fall below 0, getUnreservedContent answers 0, so no further pick-up is
    // reserved from it.
    itemCount -= count;
    if (itemCount < 0) {
        logError("StorageSlotInfo::itemsPickedUpCallback: went below 0");
    }
}

void StorageSlotInfo::itemsDeliveredCallback(int32_t count) {
    // Over capacity, getUnreservedSpace answers 0 until the count falls again.
    itemCount += count;
    if (itemCount > capacity) {
        logError("StorageSlotInfo::itemsDeliveredCallback: went over capacity");
    }
}
