/*
 * Matches carriers with transport work and owns the tasks and generic handlers behind it.
 * umap_tasks holds the tasks; the per-item groups, the request list and the active provider map
 * hold plain pointers into it, so a task leaves those before it is freed. A tick first sends
 * carriers that must empty their inventory, then serves delivery requests, then clears active
 * providers into storage, the last two drawing on the same available carriers. The searches and
 * walks behind these choices have a fixed order, because the result goes into a desync hash.
 * Loading takes two calls: initializeFromSavegame makes tasks and handlers, and
 * finalizeAfterSavegameLoad links carriers once they are registered.
 */
#include "logistics/LogisticsSystemManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "logistics/GenericLogisticsHandler.h"
#include "logistics/LogisticsTransportEntity.h"
#include "logistics/PlaceTree.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

LogisticsSystemManager* logisticsSystemManager = nullptr;

namespace {

// Nearest searches start this far and take a candidate only when strictly nearer, so the
// first in id order wins among equal distances.
constexpr float NO_CANDIDATE_DISTANCE = PlaceTree::NO_PLACE_DISTANCE;

// A task without an item is grouped under key 0, so creating and leaving compute the same key for
// it.
uint64_t itemGroupKey(const ItemTemplate* itemTemplate) {
    return itemTemplate != nullptr ? itemTemplate->id : 0;
}

template <typename Group>
const Group* findItemGroup(const std::unordered_map<uint64_t, Group>& groups, uint64_t itemTemplateId) {
    const auto found = groups.find(itemTemplateId);
    return found != groups.end() ? &found->second : nullptr;
}

// A group's tasks with their points as a phase starts, in id order, under a tree of
// places. Nothing moves and no task joins or leaves a group during the phases, so a search
// finds what a walk of the group would: the nearest task that still has something free,
// the first in id order among equals. What is free is summed over the task's carriers: it
// is asked only of a task nearer than the best so far, which picks the same task.
// The things of a map in id order with their places on the ground, under a tree of places
// (which reads the places where they lie: neither copied nor moved).
template <typename Thing>
struct PlacedThings {
    // The tree reads xs and zs in place, so a copy's tree would still read the vectors of its
    // source. Deleting the copy operations also keeps the compiler from making move operations.
    PlacedThings() = default;
    PlacedThings(const PlacedThings&) = delete;
    PlacedThings& operator=(const PlacedThings&) = delete;

    // Meant to be called once on an empty object, since it appends. The three vectors share one
    // index, so the index the tree answers with picks the thing directly, and the map's order
    // makes a lower index a lower id.
    template <typename PlaceOf>
    void fill(const std::map<uint64_t, Thing*>& map, PlaceOf placeOf) {
        things.reserve(map.size());
        xs.reserve(map.size());
        zs.reserve(map.size());
        for (const auto& [id, thing] : map) {
            const Float3 place = placeOf(*thing);
            things.push_back(thing);
            xs.push_back(place.x);
            zs.push_back(place.z);
        }
        // Built last: a push_back after this could move the vectors' storage while the tree reads
        // it.
        tree.build(xs, zs);
    }

    std::vector<Thing*> things;
    std::vector<float> xs;
    std::vector<float> zs;
    PlaceTree tree;
};

template <typename Task>
class GroupPlaces {
public:
    explicit GroupPlaces(const std::map<uint64_t, Task*>& group) {
        placed.fill(group, [](const Task& task) { return task.getPoint(); });
    }

    template <typename HasFree>
    Task* nearestWithFree(const Float3& point, HasFree hasFree) const {
        // hasFree runs during the search on the live task, not on a stored amount, so what earlier
        // assignments of the same phase have reserved is already counted. Only the points are
        // frozen.
        const size_t found =
            placed.tree.nearest(point.x, point.z, [&](size_t i) { return hasFree(*placed.things[i]); });
        return found != PlaceTree::NONE ? placed.things[found] : nullptr;
    }

private:
    PlacedThings<Task> placed;
};

// The groups of one kind a phase has searched, by item, each made at its first search.
template <typename Task>
class PhaseGroups {
public:
    template <typename HasFree>
    Task* nearestWithFree(const std::map<uint64_t, Task*>* group, uint64_t itemId, const Float3& point,
                          HasFree hasFree) {
        // No group means that no task of this kind exists for the item; returning here also avoids
        // an empty entry in map_groups.
        if (group == nullptr) {
            return nullptr;
        }
        // operator[] puts in a null pointer for an item not searched before, and that null is the
        // sign that the places are still to be made. The pointer is needed because GroupPlaces has
        // no default constructor and can be neither copied nor moved.
        std::unique_ptr<GroupPlaces<Task>>& places = map_groups[itemId];
        if (places == nullptr) {
            places = std::make_unique<GroupPlaces<Task>>(*group);
        }
        return places->nearestWithFree(point, hasFree);
    }

private:
    // Lives as long as one phase. Kept longer, it would miss tasks created since and hold pointers
    // to freed ones.
    std::map<uint64_t, std::unique_ptr<GroupPlaces<Task>>> map_groups;
};

// Takes the task out of its item group, and the group out when it is empty; answers
// whether the group existed.
template <typename Task>
bool leaveItemGroup(std::unordered_map<uint64_t, std::map<uint64_t, Task*>>& groups, Task* task, bool* wasInGroup) {
    // The key is computed from the task's present item, so itemTemplate must not change while the
    // task is in a group.
    const auto group = groups.find(itemGroupKey(task->itemTemplate));
    if (group == groups.end()) {
        return false;
    }
    *wasInGroup = group->second.erase(task->id) != 0;
    // Dropping the empty group lets the look-ups answer null for an item without tasks, and keeps
    // the group counts in computeDesyncHash equal to the number of items that have tasks.
    if (group->second.empty()) {
        groups.erase(group);
    }
    return true;
}

// The assigned entities in id order, copied: giving a task up edits the assignment maps.
std::vector<LogisticsTransportEntity*> assignedEntitiesOf(const LogisticsTask& task) {
    std::vector<LogisticsTransportEntity*> entities;
    entities.reserve(task.map_assignedTransportEntities.size());
    for (const auto& [entityId, entity] : task.map_assignedTransportEntities) {
        entities.push_back(entity);
    }
    return entities;
}

// The available carriers with their positions as a phase starts, in id order, under a
// tree of places. Nothing moves during the phases and carriers only leave the available
// map (each when it takes a task), so the nearest search, which passes over the ones taken
// since, finds what a walk of the map would.
// The list is made at the first search: a tick without one costs nothing.
class AvailableCarrierSnapshot {
public:
    explicit AvailableCarrierSnapshot(const std::map<uint64_t, LogisticsTransportEntity*>& available)
        : available(available) {}

    // The nearest carrier still available (ties: the lowest id), or null.
    LogisticsTransportEntity* takeNearest(const Float3& point) {
        // A separate flag rather than a test for an empty list, so that the list is filled at most
        // once. From then on the positions are those of the first search.
        if (!made) {
            made = true;
            carriers.fill(available, [](const LogisticsTransportEntity& entity) { return entity.getPosition(); });
        }
        for (;;) {
            // The filter accepts every carrier; whether one is still available is looked at after
            // it is found. With carriers at distances 2, 5 and 9 of which the first has been
            // taken, the first turn drops the one at 2 and the second answers the one at 5.
            const size_t best = carriers.tree.nearest(point.x, point.z, [](size_t) { return true; });
            if (best == PlaceTree::NONE) {
                return nullptr;
            }
            // Removed whether it is handed out or passed over, so one snapshot does not offer a
            // carrier twice. Each turn shrinks the tree, which also ends the loop.
            carriers.tree.remove(best);
            if ((carriers.things[best]->flags & LogisticsTransportEntity::FLAG_AVAILABLE) != 0) {
                return carriers.things[best];
            }
        }
    }

private:
    const std::map<uint64_t, LogisticsTransportEntity*>& available;
    bool made = false;
    PlacedThings<LogisticsTransportEntity> carriers;
};

// Folds a task's parent and carriers and adds its own hash.
uint64_t addTaskToDesyncHash(uint64_t hash, const LogisticsTask& task) {
    // Only the number of carriers is folded here, not their ids. A missing parent counts as id 0.
    uint64_t t = hashFold(0, task.id);
    t = hashFold(t, task.parentEntity != nullptr ? task.parentEntity->id : 0);
    t = hashFold(t, task.parentHandler != nullptr ? task.parentHandler->id : 0);
    t = hashFold(t, task.map_assignedTransportEntities.size());
    // The task's parts are added, not folded, onto the running value. Addition wraps and does not
    // depend on order, so the same tasks walked in another order give the same sum.
    return hash + task.computeDesyncHash() + t;
}

}  // namespace

LogisticsSystemManager::LogisticsSystemManager() = default;
// The tasks go before the handlers whose LEMs they name.
LogisticsSystemManager::~LogisticsSystemManager() {
    // Clearing by hand fixes the order whatever the order in which the members are declared.
    umap_tasks.clear();
    umap_genericHandlers.clear();
}

// --- look-ups ---

LogisticsTransportEntity* LogisticsSystemManager::getTransportEntityById(uint64_t id) const {
    // Null for an unknown id, which the savegame load relies on to notice carriers that did not
    // come back.
    const auto found = umap_transportEntities.find(id);
    return found != umap_transportEntities.end() ? found->second : nullptr;
}

LogisticsTask* LogisticsSystemManager::getTaskById(uint64_t id) const {
    const auto found = umap_tasks.find(id);
    return found != umap_tasks.end() ? found->second.get() : nullptr;
}

// Null when the item has no such task. A group that is returned has at least one entry, and the
// pointer ends with the group, that is when its last task is deregistered.
const std::map<uint64_t, ProviderInfo*>* LogisticsSystemManager::getProviderInfosForItem(uint64_t itemTemplateId) const {
    return findItemGroup(umap_providerInfosPerItemTemplateId, itemTemplateId);
}

const std::map<uint64_t, ActiveProviderTask*>* LogisticsSystemManager::getActiveProviderTasksForItem(
    uint64_t itemTemplateId) const {
    return findItemGroup(umap_activeProviderTasksPerItemTemplateId, itemTemplateId);
}

const std::map<uint64_t, StorageSlotInfo*>* LogisticsSystemManager::getStorageSlotInfosForItem(
    uint64_t itemTemplateId) const {
    return findItemGroup(umap_storageSlotInfosPerItemTemplateId, itemTemplateId);
}

// --- transport entities ---

void LogisticsSystemManager::registerTransportEntity(LogisticsTransportEntity* entity) {
    // On a duplicate id emplace keeps the first entry; the error is logged and the second pointer
    // is not stored. The other two register methods below behave alike.
    if (!umap_transportEntities.emplace(entity->id, entity).second) {
        logError("LogisticsSystemManager::registerTransportEntity: already part of map");
    }
}

void LogisticsSystemManager::deRegisterTransportEntity(LogisticsTransportEntity* entity) {
    if (umap_transportEntities.erase(entity->id) == 0) {
        logError("LogisticsSystemManager::deRegisterTransportEntity: not part of map");
    }
}

// This map is what the delivery and active provider phases draw from. It is ordered by id, which
// settles ties between equally near carriers the same way on each run.
void LogisticsSystemManager::registerAvailableTransportEntity(LogisticsTransportEntity* entity) {
    if (!map_availableTransportEntities.emplace(entity->id, entity).second) {
        logError("LogisticsSystemManager::registerAvailableTransportEntity: already part of map");
    }
}

void LogisticsSystemManager::deRegisterAvailableTransportEntity(LogisticsTransportEntity* entity) {
    if (map_availableTransportEntities.erase(entity->id) == 0) {
        logError("LogisticsSystemManager::deRegisterAvailableTransportEntity: not part of map");
    }
}

void LogisticsSystemManager::registerAsInventoryEmptyingRequired(LogisticsTransportEntity* entity) {
    if (!map_transportEntitiesWhichRequireInventoryEmptying.emplace(entity->id, entity).second) {
        logError("LogisticsSystemManager::registerAsInventoryEmptyingRequired: already part of map");
    }
}

void LogisticsSystemManager::deRegisterAsInventoryEmptyingRequired(LogisticsTransportEntity* entity) {
    if (map_transportEntitiesWhichRequireInventoryEmptying.erase(entity->id) == 0) {
        logError("LogisticsSystemManager::deRegisterAsInventoryEmptyingRequired: not part of map");
    }
}

// --- tasks ---

template <typename Task>
Task* LogisticsSystemManager::enterTask(std::unique_ptr<Task> task) {
    // The raw pointer is taken before the move, which leaves the unique_ptr empty. The id must be
    // new: emplace would keep the old entry, the new task would be freed, and the returned pointer
    // would dangle. Created tasks get their id from makeEntityId, loaded ones are checked first.
    Task* entered = task.get();
    umap_tasks.emplace(entered->id, std::move(task));
    return entered;
}

// Frees the task, as umap_tasks owns it. The caller must have taken it out of its group or list
// and made its carriers give it up, and must not use the pointer afterwards.
void LogisticsSystemManager::eraseTask(LogisticsTask* task) {
    umap_tasks.erase(task->id);
}

ProviderInfo* LogisticsSystemManager::createProviderInfo(LogisticsTask::Parent parent, ItemTemplate* itemTemplate) {
    ProviderInfo* task = enterTask(
        std::make_unique<ProviderInfo>(makeEntityId(EntityIdTag::PROVIDER_INFO), parent, itemTemplate));
    // operator[] makes the group when this is the item's first provider.
    umap_providerInfosPerItemTemplateId[itemGroupKey(itemTemplate)].emplace(task->id, task);
    return task;
}

ActiveProviderTask* LogisticsSystemManager::createActiveProviderTask(LogisticsTask::Parent parent,
                                                                     ItemTemplate* itemTemplate) {
    ActiveProviderTask* task = enterTask(
        std::make_unique<ActiveProviderTask>(makeEntityId(EntityIdTag::ACTIVE_PROVIDER_TASK), parent, itemTemplate));
    // Kept twice for two kinds of search: map_activeProviderTasks is walked over all items in id
    // order by assignActiveProviderTasks, the item group is searched by delivery requests. Both
    // entries have to be added and removed together.
    map_activeProviderTasks.emplace(task->id, task);
    umap_activeProviderTasksPerItemTemplateId[itemGroupKey(itemTemplate)].emplace(task->id, task);
    return task;
}

DeliveryRequest* LogisticsSystemManager::createDeliveryRequest(LogisticsTask::Parent parent, ItemTemplate* itemTemplate) {
    DeliveryRequest* task = enterTask(
        std::make_unique<DeliveryRequest>(makeEntityId(EntityIdTag::DELIVERY_REQUEST), parent, itemTemplate));
    // The list order is the order of service: requests created earlier get carriers first when
    // there are too few.
    list_deliveryRequests.push_back(task);
    return task;
}

StorageSlotInfo* LogisticsSystemManager::createStorageSlotInfo(LogisticsTask::Parent parent, ItemTemplate* itemTemplate,
                                                               int32_t capacity, uint64_t perEntityIdentifier) {
    StorageSlotInfo* task = enterTask(std::make_unique<StorageSlotInfo>(
        makeEntityId(EntityIdTag::STORAGE_SLOT_INFO), parent, itemTemplate, capacity, perEntityIdentifier));
    umap_storageSlotInfosPerItemTemplateId[itemGroupKey(itemTemplate)].emplace(task->id, task);
    return task;
}

void LogisticsSystemManager::deRegisterProviderInfo(ProviderInfo* task) {
    bool wasInGroup = false;
    if (!leaveItemGroup(umap_providerInfosPerItemTemplateId, task, &wasInGroup)) {
        logError("LogisticsSystemManager::deRegisterProviderInfo: could not find provider group");
        return;
    }
    // The carriers give the task up while it still exists, since their pickUpTask points to it; it
    // is freed after the loop. Of the two flags, the first marks the drop-off end as lost and the
    // second the pick-up end, so a provider passes false, true.
    for (LogisticsTransportEntity* entity : assignedEntitiesOf(*task)) {
        entity->deAssignTaskWhileOnRouteToPickUp(false, true);
    }
    eraseTask(task);
}

void LogisticsSystemManager::deRegisterActiveProviderTask(ActiveProviderTask* task) {
    bool wasInGroup = false;
    if (!leaveItemGroup(umap_activeProviderTasksPerItemTemplateId, task, &wasInGroup)) {
        logError("LogisticsSystemManager::deRegisterActiveProviderTask: missing group");
        return;
    }
    // Out of the id-ordered map as well as the item group, or the next tick would walk a freed
    // task.
    map_activeProviderTasks.erase(task->id);
    for (LogisticsTransportEntity* entity : assignedEntitiesOf(*task)) {
        entity->deAssignTaskWhileOnRouteToPickUp(false, true);
    }
    eraseTask(task);
}

void LogisticsSystemManager::deRegisterStorageSlotInfo(StorageSlotInfo* task) {
    bool wasInGroup = false;
    if (!leaveItemGroup(umap_storageSlotInfosPerItemTemplateId, task, &wasInGroup)) {
        logError("LogisticsSystemManager::deRegisterStorageSlotInfo: could not find parent group.");
        return;
    }
    if (!wasInGroup) {
        logError("LogisticsSystemManager::deRegisterStorageSlotInfo: slot not in group map");
    }
    for (LogisticsTransportEntity* entity : assignedEntitiesOf(*task)) {
        // A slot can be the source or the destination of a carrier. With the pick-up done, the
        // drop-off is what is left to give up; before that, the two comparisons tell which end of
        // the trip this slot was.
        if (entity->pickUpCompleted) {
            entity->deAssignTaskWhileOnRouteToDropOff(false);
        } else {
            entity->deAssignTaskWhileOnRouteToPickUp(entity->dropOffTask.storageSlotInfo == task,
                                                     entity->pickUpTask.storageSlotInfo == task);
        }
    }
    eraseTask(task);
}

void LogisticsSystemManager::deRegisterDeliveryRequest(DeliveryRequest* task) {
    // Taken off the list before the carriers are told, and freed after them. list::remove walks
    // the whole list, so the cost grows with the number of open requests.
    list_deliveryRequests.remove(task);
    for (LogisticsTransportEntity* entity : assignedEntitiesOf(*task)) {
        // A request is only ever a destination here, so a carrier still on its way to the source
        // loses the drop-off end: true, false, the mirror of the provider case.
        if (entity->pickUpCompleted) {
            entity->deAssignTaskWhileOnRouteToDropOff(false);
        } else {
            entity->deAssignTaskWhileOnRouteToPickUp(true, false);
        }
    }
    eraseTask(task);
}

// --- tick ---

void LogisticsSystemManager::lockstep_tickUpdate(uint64_t* runningHash, uint64_t* desyncSlot) {
    // The order sets the priority. Delivery requests come before active providers, so a provider's
    // goods go to storage only with the carriers that the requests have left.
    assignInventoryEmptyingTasks();
    assignDeliveryRequestTasks();
    assignActiveProviderTasks();
    // A null slot means that no hash is wanted this tick; runningHash is then neither read nor
    // advanced. Otherwise each hash builds on the one before, so a difference in one tick carries
    // on into later ones.
    if (desyncSlot != nullptr) {
        *runningHash = computeDesyncHash(*runningHash);
        *desyncSlot = *runningHash;
    }
}

void LogisticsSystemManager::assignInventoryEmptyingTasks() {
    // Carriers are collected and taken off the manager after the walk. Doing it inside the loop
    // could erase the map entry the loop stands on, which would invalidate its iterator.
    std::vector<LogisticsTransportEntity*> assigned;
    for (const auto& [entityId, entity] : map_transportEntitiesWhichRequireInventoryEmptying) {
        const uint64_t carriedItemId = itemGroupKey(entity->itemTemplateToMove);
        DeliveryRequest* request = nullptr;
        for (DeliveryRequest* candidate : list_deliveryRequests) {
            // The null check matters because a carrier without an item has key 0 and would
            // otherwise match a request that has no item either. The incoming count is asked again
            // for each carrier, so assignments made earlier in this walk count.
            if (entity->itemTemplateToMove != nullptr && itemGroupKey(candidate->itemTemplate) == carriedItemId &&
                candidate->getIncomingItemCount() < candidate->requestedAmount) {
                request = candidate;
                break;
            }
        }
        // Storage is tried only when no request wants the item. Neither choice looks at distance:
        // it is the first fitting request in list order, or the first slot in id order.
        StorageSlotInfo* slot = nullptr;
        if (request == nullptr && entity->itemTemplateToMove != nullptr) {
            if (const auto* group = getStorageSlotInfosForItem(carriedItemId)) {
                for (const auto& [slotId, candidate] : *group) {
                    // One free place is enough to choose the slot, however much the carrier holds.
                    if (candidate->getUnreservedSpace() > 0) {
                        slot = candidate;
                        break;
                    }
                }
            }
        }
        // Nowhere to go now: the carrier stays in the map and is tried again next tick.
        if (request == nullptr && slot == nullptr) {
            continue;
        }
        // The goods are already on board, so there is no source, and startTask gets false where
        // the other phases, which set a source, pass true.
        entity->pickUpTask.clear();
        entity->dropOffTask.deliveryRequest = request;
        // Both fields are written, so a target from an earlier trip cannot remain beside the new
        // one.
        entity->dropOffTask.storageSlotInfo = request != nullptr ? nullptr : slot;
        entity->startTask(false);
        assigned.push_back(entity);
    }
    for (LogisticsTransportEntity* entity : assigned) {
        entity->deAssignFromManagerAfterTaskAssignment();
    }
}

// Without an available carrier no request is served: the walk is skipped.
void LogisticsSystemManager::assignDeliveryRequestTasks() {
    if (list_deliveryRequests.empty() || map_availableTransportEntities.empty()) {
        return;
    }
    // Snapshot and groups belong to this phase alone. assignActiveProviderTasks makes its own,
    // from the carriers still in the map by then.
    AvailableCarrierSnapshot carriers(map_availableTransportEntities);
    PhaseGroups<ActiveProviderTask> activeProviders;
    PhaseGroups<ProviderInfo> providers;
    PhaseGroups<StorageSlotInfo> slots;
    for (DeliveryRequest* request : list_deliveryRequests) {
        const uint64_t itemId = itemGroupKey(request->itemTemplate);
        const Float3 requestPoint = request->getPoint();
        // Each turn sends one carrier. If each adds 30 to the incoming count, a request for 50
        // takes two: 0 and 30 are below 50, 60 is not. A turn that gets this far also uses up a
        // carrier of the snapshot, so the loop ends even if the count did not rise.
        while (!map_availableTransportEntities.empty() &&
               request->getIncomingItemCount() < request->requestedAmount) {
            LogisticsTransportTask::PickUpTask source;
            // The kind of source goes before distance: an active provider far away is preferred to
            // a provider info close by, and that to a storage slot. Distance, measured from the
            // request, decides only within one kind.
            source.activeProviderTask = activeProviders.nearestWithFree(
                getActiveProviderTasksForItem(itemId), itemId, requestPoint,
                [](const ActiveProviderTask& task) { return task.getUnreservedAmount() > 0; });
            if (source.activeProviderTask == nullptr) {
                source.providerInfo =
                    providers.nearestWithFree(getProviderInfosForItem(itemId), itemId, requestPoint,
                                              [](const ProviderInfo& task) { return task.getUnreservedAmount() > 0; });
            }
            if (!source.isSet()) {
                source.storageSlotInfo =
                    slots.nearestWithFree(getStorageSlotInfosForItem(itemId), itemId, requestPoint,
                                          [](const StorageSlotInfo& task) { return task.getUnreservedContent() > 0; });
            }
            if (!source.isSet()) {
                // Nothing free for this item; later requests may want another one, so only the
                // inner loop ends.
                break;
            }
            // Nearest to the source, not to the request, since the source is where the carrier
            // must go first.
            LogisticsTransportEntity* entity = carriers.takeNearest(source.task()->getPoint());
            if (entity == nullptr) {
                break;
            }
            // Copied as a whole, which also overwrites any source left from the carrier's last
            // trip.
            entity->pickUpTask = source;
            entity->dropOffTask.clear();
            entity->dropOffTask.deliveryRequest = request;
            entity->startTask(true);
        }
    }
}

void LogisticsSystemManager::assignActiveProviderTasks() {
    if (map_activeProviderTasks.empty() || map_availableTransportEntities.empty()) {
        return;
    }
    AvailableCarrierSnapshot carriers(map_availableTransportEntities);
    PhaseGroups<StorageSlotInfo> slots;
    // Id order decides when carriers run short: if tasks 7 and 9 both have goods and a slot to go
    // to, and one carrier is left, 7 gets it.
    for (const auto& [taskId, task] : map_activeProviderTasks) {
        const Float3 providerPoint = task->getPoint();
        const uint64_t itemId = itemGroupKey(task->itemTemplate);
        // Looked up once per task, as no slot joins or leaves a group during the phase. It may be
        // null, which nearestWithFree answers with null.
        const auto* storageGroup = getStorageSlotInfosForItem(itemId);
        while (!map_availableTransportEntities.empty() && task->getUnreservedAmount() > 0) {
            // The slot is looked for before the carrier, because takeNearest uses the carrier up
            // for this phase and without a free slot it would be wasted. Both are measured from
            // the provider.
            StorageSlotInfo* slot = slots.nearestWithFree(
                storageGroup, itemId, providerPoint,
                [](const StorageSlotInfo& candidate) { return candidate.getUnreservedSpace() > 0; });
            if (slot == nullptr) {
                break;
            }
            LogisticsTransportEntity* entity = carriers.takeNearest(providerPoint);
            if (entity == nullptr) {
                break;
            }
            entity->pickUpTask.clear();
            entity->pickUpTask.activeProviderTask = task;
            entity->dropOffTask.clear();
            entity->dropOffTask.storageSlotInfo = slot;
            entity->startTask(true);
        }
    }
}

// A plain walk for a single question; the phases use the snapshot instead. It only looks and does
// not take the carrier. With carriers 4 and 9 both at distance 12, 4 stays, since 12 < 12 is
// false. Null when none is available.
LogisticsTransportEntity* LogisticsSystemManager::findNearestAvailableTransportEntity(const Float3& point) const {
    LogisticsTransportEntity* best = nullptr;
    float bestDistance = NO_CANDIDATE_DISTANCE;
    for (const auto& [entityId, entity] : map_availableTransportEntities) {
        const float distance = logisticsHorizontalDistance(point, entity->getPosition());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = entity;
        }
    }
    return best;
}

// Must read only state that is equal on all peers and must keep its order of folds. Requests and
// active provider tasks go in one by one; provider infos and storage slots count only through the
// total number of tasks and the number of their item groups.
uint64_t LogisticsSystemManager::computeDesyncHash(uint64_t runningHash) const {
    uint64_t hash = hashFold(runningHash, umap_tasks.size());
    hash = hashFold(hash, umap_transportEntities.size());
    hash = hashFold(hash, map_availableTransportEntities.size());
    hash = hashFold(hash, map_transportEntitiesWhichRequireInventoryEmptying.size());
    for (const DeliveryRequest* request : list_deliveryRequests) {
        hash = addTaskToDesyncHash(hash, *request);
    }
    hash = hashFold(hash, umap_providerInfosPerItemTemplateId.size());
    for (const auto& [taskId, task] : map_activeProviderTasks) {
        hash = addTaskToDesyncHash(hash, *task);
    }
    hash = hashFold(hash, umap_activeProviderTasksPerItemTemplateId.size());
    return hashFold(hash, umap_storageSlotInfosPerItemTemplateId.size());
}

// --- generic handlers ---

GenericLogisticsHandler* LogisticsSystemManager::createGenericLogisticsHandler() {
    // The map owns the handler; the returned pointer stays good while the entry is there, as
    // growth of the map does not move what a unique_ptr points to.
    auto handler = std::make_unique<GenericLogisticsHandler>(makeEntityId(EntityIdTag::GENERIC_LOGISTICS_HANDLER));
    GenericLogisticsHandler* created = handler.get();
    umap_genericHandlers.emplace(created->id, std::move(handler));
    return created;
}

GenericLogisticsHandler* LogisticsSystemManager::getGenericLogisticsHandlerById(uint64_t id) const {
    const auto found = umap_genericHandlers.find(id);
    return found != umap_genericHandlers.end() ? found->second.get() : nullptr;
}

// --- savegame ---

namespace {

// The record has room for one parent id and does not say which kind it is. The handler wins if
// both are set, and 0 stands for no parent.
uint64_t parentIdOf(const LogisticsTask& task) {
    if (task.parentHandler != nullptr) {
        return task.parentHandler->id;
    }
    return task.parentEntity != nullptr ? task.parentEntity->id : 0;
}

template <typename Record>
Record taskRecordOf(const LogisticsTask& task, int32_t amount) {
    // Record is one of the two types derived from LogisticsTaskData, so the same fields are filled
    // and only the type tells which key the amount is saved under. The carriers' ids come out
    // ascending, as their map is ordered.
    Record record;
    record.id = task.id;
    record.parentEntityId = parentIdOf(task);
    record.itemTemplateId = itemGroupKey(task.itemTemplate);
    record.amount = amount;
    for (const auto& [entityId, entity] : task.map_assignedTransportEntities) {
        record.vec_assignedTransportEntities.push_back(entityId);
    }
    return record;
}

// The groups in item id order, so that two saves of one state are the same bytes.
template <typename Task, typename Each>
void forEachGroupedTask(const std::unordered_map<uint64_t, std::map<uint64_t, Task*>>& groups, Each each) {
    // The outer map has no fixed order, so its keys are sorted first; the inner maps are ordered
    // already. Groups 30, 10 and 20 are visited as 10, 20, 30, each with its tasks by ascending
    // id.
    std::vector<uint64_t> itemIds;
    itemIds.reserve(groups.size());
    for (const auto& [itemId, group] : groups) {
        itemIds.push_back(itemId);
    }
    std::sort(itemIds.begin(), itemIds.end());
    for (uint64_t itemId : itemIds) {
        for (const auto& [taskId, task] : groups.at(itemId)) {
            each(*task);
        }
    }
}

template <typename Map>
std::vector<uint64_t> logisticsKeysOf(const Map& map) {
    // The keys come in the map's own order: ascending for std::map, arbitrary for an unordered
    // one, which is why callers with an unordered map sort the result.
    std::vector<uint64_t> keys;
    keys.reserve(map.size());
    for (const auto& [key, value] : map) {
        keys.push_back(key);
    }
    return keys;
}

// The item of a loaded task, or null after the kind's error. A task whose item is not
// registered cannot join an item group, so it is not made at all.
ItemTemplate* savedItemTemplate(uint64_t itemTemplateId, const char* kind) {
    // A missing template manager is handled like an unknown item: error and null.
    ItemTemplate* itemTemplate =
        templateManager != nullptr ? templateManager->umap_itemTemplates.find(itemTemplateId) : nullptr;
    if (itemTemplate == nullptr) {
        logError("{}::initializeFromSavegame: invalid item template", kind);
    }
    return itemTemplate;
}

}  // namespace

void LogisticsSystemManager::populateSavegame(LogisticsSystemData& record) const {
    // Emptied first, so a record used before does not keep its old entries.
    record = {};
    // Written in list order, not by id, because that order is the order of service and the load
    // appends in the same order.
    for (const DeliveryRequest* request : list_deliveryRequests) {
        record.vec_deliveryRequests.push_back(taskRecordOf<RequestedTaskData>(*request, request->requestedAmount));
    }
    forEachGroupedTask(umap_storageSlotInfosPerItemTemplateId, [&record](const StorageSlotInfo& slot) {
        // Filled by position, so the values must follow the field order of StorageSlotInfoData.
        // Several neighbours are integers, and a swap could compile unnoticed.
        StorageSlotInfoData slotRecord{slot.id,       parentIdOf(slot), itemGroupKey(slot.itemTemplate), slot.capacity,
                                       slot.perEntityIdentifier, slot.itemCount, {}};
        slotRecord.vec_assignedTransportEntities = logisticsKeysOf(slot.map_assignedTransportEntities);
        record.vec_storageSlotInfos.push_back(std::move(slotRecord));
    });
    forEachGroupedTask(umap_providerInfosPerItemTemplateId, [&record](const ProviderInfo& provider) {
        record.vec_providerInfos.push_back(taskRecordOf<AvailableTaskData>(provider, provider.availableAmount));
    });
    for (const auto& [taskId, task] : map_activeProviderTasks) {
        record.vec_activeProviderTasks.push_back(taskRecordOf<AvailableTaskData>(*task, task->availableAmount));
    }
    record.vec_availableTransportEntities = logisticsKeysOf(map_availableTransportEntities);
    record.vec_transportEntitiesWhichRequireInventoryEmptying = logisticsKeysOf(map_transportEntitiesWhichRequireInventoryEmptying);
    std::vector<uint64_t> handlerIds = logisticsKeysOf(umap_genericHandlers);
    std::sort(handlerIds.begin(), handlerIds.end());
    for (uint64_t handlerId : handlerIds) {
        const GenericLogisticsHandler& handler = *umap_genericHandlers.at(handlerId);
        // The LEM goes into a list with exactly one element; the load reads the front one.
        record.vec_genericHandlers.push_back({handler.id, handler.mode, {handler.lem.toSavegame()}});
    }
}

void LogisticsSystemManager::initializeFromSavegame(const LogisticsSystemData& record) {
    // A saved id that exists already (a damaged record naming it twice) is left out: the
    // task map would otherwise free a task the containers still hold.
    const auto fresh = [this](uint64_t taskId, const char* kind) {
        // umap_tasks is shared by the four kinds, so an id that appears in two different lists is
        // caught too. The entry read first stays.
        if (umap_tasks.count(taskId) == 0) {
            return true;
        }
        logError("{}::initializeFromSavegame: task {} exists already", kind, taskId);
        return false;
    };
    for (const RequestedTaskData& saved : record.vec_deliveryRequests) {
        ItemTemplate* item = savedItemTemplate(saved.itemTemplateId, "DeliveryRequest");
        // The item is checked first, so an entry with both faults logs one error, and a task is
        // made only after both checks pass.
        if (item == nullptr || !fresh(saved.id, "DeliveryRequest")) {
            continue;
        }
        // The saved id is kept, since other records refer to the task by it. The parent is still
        // open at this point; a task that has not got one by finalizeAfterSavegameLoad is reported
        // there.
        auto* task = enterTask(std::make_unique<DeliveryRequest>(saved.id, LogisticsTask::Parent::restoredFromSavegame(), item));
        task->requestedAmount = saved.amount;
        list_deliveryRequests.push_back(task);
    }
    for (const AvailableTaskData& saved : record.vec_providerInfos) {
        ItemTemplate* item = savedItemTemplate(saved.itemTemplateId, "ProviderInfo");
        if (item == nullptr || !fresh(saved.id, "ProviderInfo")) {
            continue;
        }
        auto* task = enterTask(std::make_unique<ProviderInfo>(saved.id, LogisticsTask::Parent::restoredFromSavegame(), item));
        task->availableAmount = saved.amount;
        umap_providerInfosPerItemTemplateId[item->id].emplace(task->id, task);
    }
    for (const AvailableTaskData& saved : record.vec_activeProviderTasks) {
        ItemTemplate* item = savedItemTemplate(saved.itemTemplateId, "ActiveProviderTask");
        if (item == nullptr || !fresh(saved.id, "ActiveProviderTask")) {
            continue;
        }
        auto* task = enterTask(std::make_unique<ActiveProviderTask>(saved.id, LogisticsTask::Parent::restoredFromSavegame(), item));
        task->availableAmount = saved.amount;
        // As in createActiveProviderTask, the task has to go into both maps.
        map_activeProviderTasks.emplace(task->id, task);
        umap_activeProviderTasksPerItemTemplateId[item->id].emplace(task->id, task);
    }
    for (const StorageSlotInfoData& saved : record.vec_storageSlotInfos) {
        ItemTemplate* item = savedItemTemplate(saved.itemTemplateId, "StorageSlotInfo");
        if (item == nullptr || !fresh(saved.id, "StorageSlotInfo")) {
            continue;
        }
        auto* task = enterTask(
            std::make_unique<StorageSlotInfo>(saved.id, LogisticsTask::Parent::restoredFromSavegame(), item,
                                              saved.capacity, saved.perEntityIdentifier));
        task->itemCount = saved.itemCount;
        umap_storageSlotInfosPerItemTemplateId[item->id].emplace(task->id, task);
    }
    for (const GenericLogisticsHandlerData& saved : record.vec_genericHandlers) {
        if (umap_genericHandlers.count(saved.id) != 0) {
            logError("LogisticsSystemManager::initializeFromSavegame: handler {} exists already", saved.id);
            continue;
        }
        auto handler = std::make_unique<GenericLogisticsHandler>(saved.id);
        handler->mode = saved.mode;
        // The writer always writes the LEM; without it the handler keeps a fresh one.
        if (saved.vec_lem.empty()) {
            logError("LogisticsSystemManager::initializeFromSavegame: handler {} has no LEM data", saved.id);
        } else {
            handler->lem.loadSavegame(saved.vec_lem.front());
        }
        // Entered under the saved id after its LEM is filled, so a look-up by id finds a complete
        // handler.
        umap_genericHandlers.emplace(saved.id, std::move(handler));
    }
}

void LogisticsSystemManager::finalizeAfterSavegameLoad(const LogisticsSystemData& record) {
    // Sorted only so that the errors come in the same order each time. A task without a parent is
    // reported but kept.
    std::vector<uint64_t> taskIds = logisticsKeysOf(umap_tasks);
    std::sort(taskIds.begin(), taskIds.end());
    for (uint64_t taskId : taskIds) {
        const LogisticsTask& task = *umap_tasks.at(taskId);
        if (task.parentEntity == nullptr && task.parentHandler == nullptr) {
            logError("LogisticsSystemManager::finalizeAfterSavegameLoad, task {} has no parentEntity/parentHandler assigned.",
                     taskId);
        }
    }
    // Needs the record initializeFromSavegame was given, with the carriers registered in between.
    // An entry that was left out there has no task now and logs an error here; one unknown carrier
    // is skipped and the rest are still linked. The group number only tells in the log which list
    // was meant.
    const auto relink = [this](uint64_t taskId, const std::vector<uint64_t>& entityIds, int group) {
        LogisticsTask* task = getTaskById(taskId);
        if (task == nullptr) {
            logError("LogisticsSystemManager::finalizeAfterSavegameLoad: invalid task ({})", group);
            return;
        }
        for (uint64_t entityId : entityIds) {
            LogisticsTransportEntity* entity = getTransportEntityById(entityId);
            if (entity == nullptr) {
                logError("LogisticsSystemManager::finalizeAfterSavegameLoad: invalid task transport entity ({})", group);
                continue;
            }
            task->assignTransportEntity(entity);
        }
    };
    for (const RequestedTaskData& saved : record.vec_deliveryRequests) {
        relink(saved.id, saved.vec_assignedTransportEntities, 0);
    }
    for (const StorageSlotInfoData& saved : record.vec_storageSlotInfos) {
        relink(saved.id, saved.vec_assignedTransportEntities, 1);
    }
    for (const AvailableTaskData& saved : record.vec_providerInfos) {
        relink(saved.id, saved.vec_assignedTransportEntities, 2);
    }
    for (const AvailableTaskData& saved : record.vec_activeProviderTasks) {
        relink(saved.id, saved.vec_assignedTransportEntities, 3);
    }
    for (uint64_t entityId : record.vec_availableTransportEntities) {
        // Put into the map directly, so a repeated id is ignored without an error. The carrier's
        // flags are not touched here, and takeNearest passes over a carrier without
        // FLAG_AVAILABLE, so map and flag must agree once the load is done.
        if (LogisticsTransportEntity* entity = getTransportEntityById(entityId)) {
            map_availableTransportEntities.emplace(entityId, entity);
        } else {
            logError("LogisticsSystemManager::finalizeAfterSavegameLoad: invalid task transport entity (available entities)");
        }
    }
    for (uint64_t entityId : record.vec_transportEntitiesWhichRequireInventoryEmptying) {
        if (LogisticsTransportEntity* entity = getTransportEntityById(entityId)) {
            map_transportEntitiesWhichRequireInventoryEmptying.emplace(entityId, entity);
        } else {
            logError(
                "LogisticsSystemManager::finalizeAfterSavegameLoad: invalid task transport entity (inventory empty entities)");
        }
    }
}
