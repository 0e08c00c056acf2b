/*
 * Turns a building's supply and demand calls into tasks that live at logisticsSystemManager, and
 * keeps pointers to them in four maps, three keyed by item template id and one by slot key. The
 * first call for an item creates its task, later calls adjust it, and a removal takes the map
 * entry out before telling the manager. Carriers come back through pickUpItems and deliverItems,
 * which book the task first and move the items at the owner second. Saving stores task ids, so
 * loading needs the manager's tasks to exist already.
 */
#include "logistics/LogisticsEntityManager.h"

#include <cstdint>
#include <type_traits>
#include <vector>

#include "entities/BuildableEntity.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "logistics/GenericLogisticsHandler.h"
#include "logistics/LogisticsSystemManager.h"
#include "logistics/LogisticsTask.h"
#include "logistics/LogisticsTransportEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"

namespace {

// Looks up with find instead of operator[], so a missing key answers null and leaves no empty
// entry behind. This also lets the const getters use it.
template <typename Task>
Task* taskOfKey(const std::map<uint64_t, Task*>& tasks, uint64_t key) {
    const auto found = tasks.find(key);
    return found != tasks.end() ? found->second : nullptr;
}

// Empties the map, handing each task in key order to the manager's removal.
template <typename Task>
void deRegisterEach(std::map<uint64_t, Task*>& tasks, void (LogisticsSystemManager::*deRegister)(Task*)) {
    std::map<uint64_t, Task*> removed;
    // The map is emptied before the first task goes to the manager, so a call back into the LEM
    // finds no entry of a task being removed and cannot disturb the loop. Without a manager the
    // pointers are simply dropped.
    removed.swap(tasks);
    if (logisticsSystemManager == nullptr) {
        return;
    }
    for (const auto& [key, task] : removed) {
        (logisticsSystemManager->*deRegister)(task);
    }
}

// An empty map adds nothing, not even its heading. Headings bring their own leading newline, and
// each task's text starts on a new line.
template <typename Task>
void appendTaskTexts(std::string& text, const char* heading, const std::map<uint64_t, Task*>& tasks) {
    if (tasks.empty()) {
        return;
    }
    text += heading;
    for (const auto& [key, task] : tasks) {
        text += "\n";
        text += task->getDebugInformation();
    }
}

}  // namespace

// The unchecked cast in of() rests on this row: a record of kind LOGISTICS_RECORD is made as this
// class.
void LogisticsEntityManager::registerPartClass() {
    BuildingParts::registerPartClass(PartKind::LOGISTICS_RECORD, partClassOf<LogisticsEntityManager>());
}

// --- offers and demands ---

void LogisticsEntityManager::updateProviderInfo(ItemTemplate* itemTemplate, int32_t amount) {
    if (itemTemplate == nullptr || logisticsSystemManager == nullptr) {
        return;
    }
    // Looked up once for both paths: an amount of 0 or less withdraws an existing offer and is a
    // no-op without one, while a positive amount creates the offer if needed and then updates it.
    ProviderInfo* provider = taskOfKey(map_providerInfoPerItemTemplateId, itemTemplate->id);
    if (amount <= 0) {
        if (provider != nullptr) {
            // The entry goes first, so the map no longer points at the task once the manager has
            // been told to drop it.
            map_providerInfoPerItemTemplateId.erase(itemTemplate->id);
            logisticsSystemManager->deRegisterProviderInfo(provider);
        }
        return;
    }
    if (provider == nullptr) {
        provider = logisticsSystemManager->createProviderInfo(taskParent(), itemTemplate);
        map_providerInfoPerItemTemplateId.emplace(itemTemplate->id, provider);
    }
    provider->updateProviderInfo(amount);
}

void LogisticsEntityManager::increaseItemRequest(ItemTemplate* itemTemplate, int32_t count) {
    if (count < 0) {
        logError("LogisticsEntityManager::increaseItemRequest: negative!");
    }
    if (itemTemplate == nullptr || logisticsSystemManager == nullptr) {
        return;
    }
    DeliveryRequest* request = taskOfKey(map_deliveryRequestsPerItemTemplateId, itemTemplate->id);
    // One request serves all demand for an item: asking for 5 and later for 3 creates it once and
    // raises it twice. A count of 0 also creates the request when there is none.
    if (request == nullptr) {
        request = logisticsSystemManager->createDeliveryRequest(taskParent(), itemTemplate);
        map_deliveryRequestsPerItemTemplateId.emplace(itemTemplate->id, request);
    }
    request->increaseRequest(count);
}

void LogisticsEntityManager::decreaseItemRequest(ItemTemplate* itemTemplate, int32_t count) {
    if (count < 0) {
        logError("LogisticsEntityManager::decreaseItemRequest: negative!");
    }
    // A null item and an item without a request end the same way, logged and with nothing changed.
    // This path needs no manager to find the request, since the LEM's own map answers.
    DeliveryRequest* request =
        itemTemplate != nullptr ? taskOfKey(map_deliveryRequestsPerItemTemplateId, itemTemplate->id) : nullptr;
    if (request == nullptr) {
        logError("LogisticsEntityManager::removeItemRequest: called but no requests exists.");
        return;
    }
    request->decreaseRequest(count);
    // Read after the decrease, so it judges the amount the request itself arrived at. The id comes
    // from the item template, because the request must not be touched once it is removed.
    if (request->requestedAmount <= 0) {
        removeDeliveryRequest(itemTemplate->id);
    }
}

// Fetches the pointer before erasing the entry, as the map is the LEM's way to the task. An
// unknown id does nothing, and without a manager just the entry goes.
void LogisticsEntityManager::removeDeliveryRequest(uint64_t itemTemplateId) {
    DeliveryRequest* request = taskOfKey(map_deliveryRequestsPerItemTemplateId, itemTemplateId);
    map_deliveryRequestsPerItemTemplateId.erase(itemTemplateId);
    if (request != nullptr && logisticsSystemManager != nullptr) {
        logisticsSystemManager->deRegisterDeliveryRequest(request);
    }
}

void LogisticsEntityManager::increaseActiveItemProviderTask(ItemTemplate* itemTemplate, int32_t count) {
    if (itemTemplate == nullptr || logisticsSystemManager == nullptr) {
        return;
    }
    ActiveProviderTask* task = taskOfKey(map_activeProviderTasksPerItemTemplateId, itemTemplate->id);
    // Same pattern as for requests: the first call for an item makes the task with this LEM's
    // owner as its parent, and later calls add to it.
    if (task == nullptr) {
        task = logisticsSystemManager->createActiveProviderTask(taskParent(), itemTemplate);
        map_activeProviderTasksPerItemTemplateId.emplace(itemTemplate->id, task);
    }
    task->increaseRequest(count);
}

void LogisticsEntityManager::decreaseActiveItemProviderTask(ItemTemplate* itemTemplate, int32_t count) {
    ActiveProviderTask* task =
        itemTemplate != nullptr ? taskOfKey(map_activeProviderTasksPerItemTemplateId, itemTemplate->id) : nullptr;
    if (task == nullptr) {
        logError("LogisticsEntityManager::decreaseActiveItemProviderTask: called but no requests exists.");
        return;
    }
    // Taken before decreaseRequest runs, so the removal below does not depend on how that call
    // leaves the amount. With 5 available and a count of 8 it is -3 and the task goes; with a
    // count of 3 it is 2 and the task stays. The 64-bit type keeps the subtraction from
    // overflowing.
    const int64_t remaining = static_cast<int64_t>(task->availableAmount) - count;
    task->decreaseRequest(count);
    if (remaining <= 0) {
        removeActiveProviderTask(itemTemplate->id);
    }
}

void LogisticsEntityManager::removeActiveProviderTask(uint64_t itemTemplateId) {
    ActiveProviderTask* task = taskOfKey(map_activeProviderTasksPerItemTemplateId, itemTemplateId);
    map_activeProviderTasksPerItemTemplateId.erase(itemTemplateId);
    if (task != nullptr && logisticsSystemManager != nullptr) {
        logisticsSystemManager->deRegisterActiveProviderTask(task);
    }
}

// Sets an absolute amount where the increase and decrease methods take differences. An amount
// equal to the present one changes nothing.
void LogisticsEntityManager::setActiveItemProviderTask(ItemTemplate* itemTemplate, int32_t count) {
    ActiveProviderTask* task =
        itemTemplate != nullptr ? taskOfKey(map_activeProviderTasksPerItemTemplateId, itemTemplate->id) : nullptr;
    if (task == nullptr) {
        // Without a task, just a positive count makes one, so setting 0 for an item that was never
        // pushed out leaves no empty task behind.
        if (count > 0) {
            increaseActiveItemProviderTask(itemTemplate, count);
        }
        return;
    }
    if (count > task->availableAmount) {
        task->availableAmount = count;
    } else if (count < task->availableAmount) {
        // Lowering goes through the decrease so that a task reaching 0 is removed as well. From 10
        // to 4 it passes 6 and the task stays with 4 remaining; from 10 to 0 it passes 10 and the
        // task is withdrawn.
        decreaseActiveItemProviderTask(itemTemplate, task->availableAmount - count);
    }
}

// Passive offers and storage slots stay registered, which is the difference from deRegisterAll.
void LogisticsEntityManager::withdrawRequestsAndProviderTasks() {
    deRegisterEach(map_deliveryRequestsPerItemTemplateId, &LogisticsSystemManager::deRegisterDeliveryRequest);
    deRegisterEach(map_activeProviderTasksPerItemTemplateId, &LogisticsSystemManager::deRegisterActiveProviderTask);
}

// Answers 0 both for an item without a request and for a request that stands at 0; callers cannot
// tell the two apart.
int32_t LogisticsEntityManager::getItemRequest(uint64_t itemTemplateId) const {
    const DeliveryRequest* request = taskOfKey(map_deliveryRequestsPerItemTemplateId, itemTemplateId);
    return request != nullptr ? request->requestedAmount : 0;
}

int32_t LogisticsEntityManager::getActiveItemProviderTask(uint64_t itemTemplateId) const {
    const ActiveProviderTask* task = taskOfKey(map_activeProviderTasksPerItemTemplateId, itemTemplateId);
    return task != nullptr ? task->availableAmount : 0;
}

void LogisticsEntityManager::registerStorageSlotInfo(ItemTemplate* itemTemplate, int32_t capacity, uint64_t slotKey) {
    // Checked before the manager creates anything: emplace would keep the old entry, and the new
    // slot would exist at the manager with no map entry leading to it. Slots are keyed by slot,
    // not by item, so several may hold the same item.
    if (map_storageSlotInfoPerEntityIdentifier.count(slotKey) != 0) {
        logError("LogisticsEntityManager::registerStorageSlotInfo: slot exists already!");
        return;
    }
    if (itemTemplate == nullptr || logisticsSystemManager == nullptr) {
        return;
    }
    StorageSlotInfo* slot = logisticsSystemManager->createStorageSlotInfo(taskParent(), itemTemplate, capacity, slotKey);
    map_storageSlotInfoPerEntityIdentifier.emplace(slotKey, slot);
}

void LogisticsEntityManager::deRegisterStorageSlotInfo(uint64_t slotKey) {
    StorageSlotInfo* slot = taskOfKey(map_storageSlotInfoPerEntityIdentifier, slotKey);
    if (slot == nullptr) {
        logError("LogisticsEntityManager::deRegisterStorageSlotInfo: slot not found!");
        return;
    }
    map_storageSlotInfoPerEntityIdentifier.erase(slotKey);
    if (logisticsSystemManager != nullptr) {
        logisticsSystemManager->deRegisterStorageSlotInfo(slot);
    }
}

void LogisticsEntityManager::updateItemCountInStorageSlot(uint64_t slotKey, ItemTemplate* itemTemplate, int32_t count) {
    StorageSlotInfo* slot = taskOfKey(map_storageSlotInfoPerEntityIdentifier, slotKey);
    if (slot == nullptr) {
        logError("LogisticsEntityManager::updateItemCountInStorageSlot: slot not found!");
        return;
    }
    // A different item is logged but does not stop the update: the count is still passed to the
    // slot, whose own item template stays as registered.
    if (itemTemplate != slot->itemTemplate) {
        logError("LogisticsEntityManager::updateItemCountInStorageSlot: item template mismatch!");
    }
    slot->updateItemCount(count);
}

// Each map is emptied on the way, so a second call finds nothing to withdraw.
void LogisticsEntityManager::deRegisterAll() {
    deRegisterEach(map_providerInfoPerItemTemplateId, &LogisticsSystemManager::deRegisterProviderInfo);
    deRegisterEach(map_deliveryRequestsPerItemTemplateId, &LogisticsSystemManager::deRegisterDeliveryRequest);
    deRegisterEach(map_activeProviderTasksPerItemTemplateId, &LogisticsSystemManager::deRegisterActiveProviderTask);
    deRegisterEach(map_storageSlotInfoPerEntityIdentifier, &LogisticsSystemManager::deRegisterStorageSlotInfo);
}

// --- hand-over ---

int32_t LogisticsEntityManager::pickUpItems(ItemTemplate* itemTemplate, int32_t count, LogisticsTransportEntity& entity) {
    // At most one of the three links is followed, tried in this order. In each case the carrier is
    // released from the task before the amount is booked.
    LogisticsTransportTask::PickUpTask& link = entity.pickUpTask;
    if (link.providerInfo != nullptr) {
        link.providerInfo->deAssignTransportEntity(&entity);
        link.providerInfo->onPickUpCallback(count);
    } else if (link.activeProviderTask != nullptr) {
        link.activeProviderTask->deAssignTransportEntity(&entity);
        // Goes through the LEM's own decrease and not straight to the task, so a task emptied by
        // this pick-up also leaves the map and the manager. That is why the carrier is released
        // beforehand: the task may be gone afterwards.
        decreaseActiveItemProviderTask(itemTemplate, count);
    } else if (link.storageSlotInfo != nullptr) {
        link.storageSlotInfo->deAssignTransportEntity(&entity);
        link.storageSlotInfo->itemsPickedUpCallback(count);
    }
    // Cleared before the items move, since the link may by now name a task that the decrease has
    // removed.
    link.clear();
    int32_t taken = 0;
    if (ownerHandler != nullptr) {
        taken = ownerHandler->lem_pickUpItems(itemTemplate, count);
    } else if (ownerEntity != nullptr) {
        taken = ownerEntity->lem_pickUpItems(itemTemplate, count);
    }
    // A difference is logged, and the caller still gets the number the owner really handed over.
    // Without any owner that number is 0.
    if (taken != entity.reservedItems()) {
        logError("LogisticsEntityManager::pickUpItems: could not pick up what is reserved!");
    }
    return taken;
}

int32_t LogisticsEntityManager::deliverItems(ItemTemplate* itemTemplate, int32_t count, LogisticsTransportEntity& entity) {
    const LogisticsTransportTask::DropOffTask& link = entity.dropOffTask;
    if (link.deliveryRequest != nullptr) {
        // The request is looked up in this LEM's map by item, and the carrier's link just says
        // which kind of task to book. If the request has been withdrawn in the meantime, the
        // method answers 0 before any item moves.
        DeliveryRequest* request =
            itemTemplate != nullptr ? taskOfKey(map_deliveryRequestsPerItemTemplateId, itemTemplate->id) : nullptr;
        if (request == nullptr) {
            logError("LogisticsEntityManager::deliverItems: no matching request found! 01");
            return 0;
        }
        request->deAssignTransportEntity(&entity);
        request->itemsDeliveredCallback(count);
    } else if (link.storageSlotInfo != nullptr) {
        // Slots are found again by the slot key, as the item alone would not tell two slots with
        // the same item apart.
        StorageSlotInfo* slot = taskOfKey(map_storageSlotInfoPerEntityIdentifier, link.storageSlotInfo->perEntityIdentifier);
        if (slot == nullptr) {
            logError("LogisticsEntityManager::deliverItems: no matching request found! 02");
            return 0;
        }
        slot->deAssignTransportEntity(&entity);
        slot->itemsDeliveredCallback(count);
    }
    // A carrier with neither link set skips the booking, but its items are still offered to the
    // owner.
    int32_t taken = 0;
    if (ownerHandler != nullptr) {
        taken = ownerHandler->lem_deliverItems(itemTemplate, count);
    } else if (ownerEntity != nullptr) {
        taken = ownerEntity->lem_deliverItems(itemTemplate, count);
    }
    if (taken != entity.reservedItems()) {
        logError("LogisticsEntityManager::deliverItems: mismatch between reserved and delivered items");
    }
    return taken;
}

// --- interaction points ---

const LogisticsInteractionPoint* LogisticsEntityManager::interactionPointAt(int32_t index, const char* message) const {
    // The negative test comes first, so the cast to size_t sees no negative index. The pointer
    // leads into the vector and holds until the vector is changed in size or replaced.
    if (index < 0 || static_cast<size_t>(index) >= vec_interactionPoints.size()) {
        logError("LogisticsEntityManager::{}: invalid interactionIdx: {}", message, index);
        return nullptr;
    }
    return &vec_interactionPoints[static_cast<size_t>(index)];
}

Float3 LogisticsEntityManager::getInteractionPosition(int32_t index) const {
    const LogisticsInteractionPoint* point = interactionPointAt(index, "getInteractionPosition");
    return point != nullptr ? point->interactionPosition : genericInteractionPoint;
}

int32_t LogisticsEntityManager::assignInteractionPoint() {
    // Without points the turn would divide by zero.
    const auto count = static_cast<int32_t>(vec_interactionPoints.size());
    if (count == 0) {
        logError("LogisticsEntityManager::assignInteractionPoint: requires at least one interaction point");
        return -1;
    }
    // A turn outside the list (a savegame's) starts again within it.
    const int32_t index = ((nextAssignedInteractionPoint % count) + count) % count;
    nextAssignedInteractionPoint = (index + 1) % count;
    return index;
}

// Asking has an effect: a granted descent at a point with a timer starts its waiting time anew, so
// a carrier should ask when it is ready to descend. Points with a timer of 0 or less grant every
// request and record nothing.
bool LogisticsEntityManager::getDescendPermission(int32_t index, uint64_t tickId) {
    if (interactionPointAt(index, "getDescendPermission") == nullptr) {
        return true;
    }
    // The checked pointer is const, so the write goes through the vector with the index now known
    // to be in range.
    LogisticsInteractionPoint& point = vec_interactionPoints[static_cast<size_t>(index)];
    if (point.landingPermissionTimerTicks <= 0) {
        return true;
    }
    // With a timer of 60 and a last descent at tick 100, tick 160 is refused (100 >= 100) and tick
    // 161 is granted (100 >= 101 fails). Signed arithmetic matters early in a game: at tick 10 the
    // limit is -50, where an unsigned subtraction would wrap to a huge value and grant at once.
    if (static_cast<int64_t>(point.lastDescentTickId) >=
        static_cast<int64_t>(tickId) - static_cast<int64_t>(point.landingPermissionTimerTicks)) {
        return false;
    }
    point.lastDescentTickId = tickId;
    return true;
}

int32_t LogisticsEntityManager::getPostInteractionIdleTicks(int32_t index) const {
    const LogisticsInteractionPoint* point = interactionPointAt(index, "getPostInteractionIdleTicks");
    return point != nullptr ? point->postInteractionIdleTicks : 0;
}

// Both out-parameters are optional, and they keep their old values when the answer is false.
bool LogisticsEntityManager::isPostInteractionTransitionEnabled(int32_t index, Float3* position, int32_t* ticks) const {
    const LogisticsInteractionPoint* point = interactionPointAt(index, "isPostInteractionTransitionEnabled");
    if (point == nullptr || !point->usePostInteractionTransition) {
        return false;
    }
    if (position != nullptr) {
        *position = point->postInteractionPosition;
    }
    if (ticks != nullptr) {
        *ticks = point->postInteractionTransitionTicks;
    }
    return true;
}

void LogisticsEntityManager::enablePostInteractionTransition(int32_t index, const Float3& position, int32_t ticks) {
    if (interactionPointAt(index, "enablePostInteractionTransition") == nullptr) {
        return;
    }
    LogisticsInteractionPoint& point = vec_interactionPoints[static_cast<size_t>(index)];
    point.postInteractionPosition = position;
    point.postInteractionTransitionTicks = ticks;
    point.usePostInteractionTransition = true;
}

// --- hash, debug, savegame ---

// Only the keys: the manager hashes the tasks' amounts.
uint64_t LogisticsEntityManager::computeDesyncHash() {
    uint64_t hash = 0;
    for (const LogisticsInteractionPoint& point : vec_interactionPoints) {
        // Each point is folded from 0 and then summed, so the order of the points does not affect
        // this part.
        hash += hashFold(0, point.lastDescentTickId);
    }
    // From here the running hash seeds each fold, so order counts: the maps iterate by ascending
    // key, and the four calls below must keep their sequence for peers to agree. The 32-bit cast
    // makes a turn of -1 enter as 4294967295.
    hash += hashFold(hash, static_cast<uint32_t>(nextAssignedInteractionPoint));
    const auto addKeys = [&hash](const auto& tasks) {
        for (const auto& [key, task] : tasks) {
            hash += hashFold(hash, key);
        }
    };
    addKeys(map_providerInfoPerItemTemplateId);
    addKeys(map_deliveryRequestsPerItemTemplateId);
    addKeys(map_activeProviderTasksPerItemTemplateId);
    addKeys(map_storageSlotInfoPerEntityIdentifier);
    return hash;
}

std::string LogisticsEntityManager::getDebugInformation() {
    std::string text;
    if (ownerHandler != nullptr) {
        text = fmt::format("LEM DEBUG FOR GENERIC HANDLER {}", ownerHandler->id);
    } else if (ownerEntity != nullptr) {
        text = fmt::format("LEM DEBUG FOR ENTITY {} ({})", ownerEntity->id,
                           ownerEntity->buildableObjectTemplate->identifier);
    } else {
        text = "LEM DEBUG FOR ENTITY 0 ()";
    }
    appendTaskTexts(text, "\nPASSIVE PROVIDERS:", map_providerInfoPerItemTemplateId);
    appendTaskTexts(text, "\nACTIVE PROVIDERS:", map_activeProviderTasksPerItemTemplateId);
    appendTaskTexts(text, "\nDELIVERY REQUESTS:", map_deliveryRequestsPerItemTemplateId);
    appendTaskTexts(text, "\nSTORAGE SLOTS:", map_storageSlotInfoPerEntityIdentifier);
    if (map_providerInfoPerItemTemplateId.empty() && map_activeProviderTasksPerItemTemplateId.empty() &&
        map_deliveryRequestsPerItemTemplateId.empty() && map_storageSlotInfoPerEntityIdentifier.empty()) {
        text += "\nNo LS tasks!";
    }
    logInfoText(text);
    return text;
}

namespace {

// Collects the tasks' own ids and not the map keys; loading works the keys out again from the
// tasks. The ids come in key order.
template <typename Task>
std::vector<uint64_t> savedTaskIds(const std::map<uint64_t, Task*>& tasks) {
    std::vector<uint64_t> ids;
    ids.reserve(tasks.size());
    for (const auto& [key, task] : tasks) {
        ids.push_back(task->id);
    }
    return ids;
}

}  // namespace

// The handler wins when it is set; otherwise the building entity is the parent.
LogisticsTask::Parent LogisticsEntityManager::taskParent() const {
    if (ownerHandler != nullptr) {
        return LogisticsTask::Parent(ownerHandler);
    }
    return LogisticsTask::Parent(ownerEntity);
}

// Writes both pointers, so a parent of the other type left on the loaded task does not survive
// beside the new one.
void LogisticsEntityManager::adopt(LogisticsTask* task) const {
    if (ownerHandler != nullptr) {
        task->parentEntity = nullptr;
        task->parentHandler = ownerHandler;
    } else {
        task->parentEntity = ownerEntity;
        task->parentHandler = nullptr;
    }
}

LogisticsEntityManagerData LogisticsEntityManager::toSavegame() const {
    LogisticsEntityManagerData record;
    record.genericInteractionPoint = genericInteractionPoint;
    record.interactionPointAssignmentDistance = interactionPointAssignmentDistance;
    record.nextAssignedInteractionPoint = static_cast<uint32_t>(nextAssignedInteractionPoint);
    record.vec_interactionPoints = vec_interactionPoints;
    record.vec_providerInfoPerItemTemplateId = savedTaskIds(map_providerInfoPerItemTemplateId);
    record.vec_deliveryRequestsPerItemTemplateId = savedTaskIds(map_deliveryRequestsPerItemTemplateId);
    record.vec_activeProviderTasksPerItemTemplateId = savedTaskIds(map_activeProviderTasksPerItemTemplateId);
    record.vec_storageSlotInfoPerEntityIdentifier = savedTaskIds(map_storageSlotInfoPerEntityIdentifier);
    return record;
}

// The maps are not emptied first, so this expects a LEM without tasks; an entry already present
// would win over a loaded one.
void LogisticsEntityManager::loadSavegame(const LogisticsEntityManagerData& record) {
    genericInteractionPoint = record.genericInteractionPoint;
    interactionPointAssignmentDistance = record.interactionPointAssignmentDistance;
    // Kept bit for bit: the turn brings any value back into the list.
    nextAssignedInteractionPoint = static_cast<int32_t>(record.nextAssignedInteractionPoint);
    vec_interactionPoints = record.vec_interactionPoints;
    // A task enters only the map of its own kind, once: a record naming a task under the
    // wrong kind or twice would otherwise leave a map pointing at a task of another kind.
    const auto restore = [this](const std::vector<uint64_t>& ids, auto& tasks, int group, auto keyOf) {
        using Task = std::remove_pointer_t<typename std::remove_reference_t<decltype(tasks)>::mapped_type>;
        for (uint64_t taskId : ids) {
            LogisticsTask* found = logisticsSystemManager != nullptr ? logisticsSystemManager->getTaskById(taskId)
                                                                    : nullptr;
            // A dynamic_cast of null gives null, so a missing manager, an unknown id and a task of
            // another kind all end in the one check below.
            auto* task = dynamic_cast<Task*>(found);
            if (task == nullptr) {
                logError("LogisticsEntityManager::loadSavegame: task not found ({})", group);
                continue;
            }
            // emplace does not overwrite: if two ids lead to the same key, the first task keeps
            // the entry and the second is logged and not adopted.
            if (!tasks.emplace(keyOf(*task), task).second) {
                logError("LogisticsEntityManager::loadSavegame: task not found ({})", group);
                continue;
            }
            adopt(task);
        }
    };
    // Tasks without an item template share the key 0, so one map can take in just one of them.
    const auto byItem = [](const LogisticsTask& task) { return task.itemTemplate != nullptr ? task.itemTemplate->id : 0; };
    restore(record.vec_providerInfoPerItemTemplateId, map_providerInfoPerItemTemplateId, 0, byItem);
    restore(record.vec_deliveryRequestsPerItemTemplateId, map_deliveryRequestsPerItemTemplateId, 1, byItem);
    restore(record.vec_activeProviderTasksPerItemTemplateId, map_activeProviderTasksPerItemTemplateId, 2, byItem);
    restore(record.vec_storageSlotInfoPerEntityIdentifier, map_storageSlotInfoPerEntityIdentifier, 3,
            [](const StorageSlotInfo& slot) { return slot.perEntityIdentifier; });
}

void LogisticsEntityManager::updateWorldPosition() {
    // A LEM owned by a handler has no box to measure and keeps the point it has.
    if (ownerEntity == nullptr) {
        return;
    }
    const AABB& box = ownerEntity->aabb;
    // Converted to float before halving, so an odd width keeps its half: x 10 with wx 3 gives
    // 11.5.
    genericInteractionPoint = {static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f,
                               static_cast<float>(box.y) + static_cast<float>(box.wy) / 2.0f,
                               static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f};
}
