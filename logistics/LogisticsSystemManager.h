#pragma once
// The world's one logistics manager: it knows every task of the four kinds and every
// transport entity, and once per tick pairs demand with the nearest supply and the nearest
// idle carrier. Ordered maps and the request list are what the tick and the hash iterate;
// the hash maps are only looked up. An item group exists only while it holds a task.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "logistics/LogisticsSystemData.h"
#include "logistics/LogisticsTask.h"

class BuildableEntity;
class GenericLogisticsHandler;
class LogisticsTransportEntity;
struct ItemTemplate;

class LogisticsSystemManager {
public:
    LogisticsSystemManager();
    // Deletes the tasks; calls back into no building and no transport entity.
    ~LogisticsSystemManager();
    LogisticsSystemManager(const LogisticsSystemManager&) = delete;
    LogisticsSystemManager& operator=(const LogisticsSystemManager&) = delete;

    // Look-ups; the item groups are found, never made, so that a look-up leaves the group
    // count of the hash alone.
    LogisticsTransportEntity* getTransportEntityById(uint64_t id) const;
    LogisticsTask* getTaskById(uint64_t id) const;
    const std::map<uint64_t, ProviderInfo*>* getProviderInfosForItem(uint64_t itemTemplateId) const;
    const std::map<uint64_t, ActiveProviderTask*>* getActiveProviderTasksForItem(uint64_t itemTemplateId) const;
    const std::map<uint64_t, StorageSlotInfo*>* getStorageSlotInfosForItem(uint64_t itemTemplateId) const;

    // Transport entities; the owner registers and frees them.
    void registerTransportEntity(LogisticsTransportEntity* entity);
    void deRegisterTransportEntity(LogisticsTransportEntity* entity);
    void registerAvailableTransportEntity(LogisticsTransportEntity* entity);
    void deRegisterAvailableTransportEntity(LogisticsTransportEntity* entity);
    void registerAsInventoryEmptyingRequired(LogisticsTransportEntity* entity);
    void deRegisterAsInventoryEmptyingRequired(LogisticsTransportEntity* entity);

    // New tasks with fresh ids, entered into every container of their kind.
    ProviderInfo* createProviderInfo(LogisticsTask::Parent parent, ItemTemplate* itemTemplate);
    ActiveProviderTask* createActiveProviderTask(LogisticsTask::Parent parent, ItemTemplate* itemTemplate);
    DeliveryRequest* createDeliveryRequest(LogisticsTask::Parent parent, ItemTemplate* itemTemplate);
    StorageSlotInfo* createStorageSlotInfo(LogisticsTask::Parent parent, ItemTemplate* itemTemplate, int32_t capacity,
                                           uint64_t perEntityIdentifier);

    // Each removes the task from every container, makes its carriers give their tasks up
    // and deletes it.
    void deRegisterProviderInfo(ProviderInfo* task);
    void deRegisterActiveProviderTask(ActiveProviderTask* task);
    void deRegisterStorageSlotInfo(StorageSlotInfo* task);
    void deRegisterDeliveryRequest(DeliveryRequest* task);

    // The three assignment phases; given the desync slot, the manager's state is folded into
    // the running hash and the result copied there. Without it nothing enters the hash.
    void lockstep_tickUpdate(uint64_t* runningHash, uint64_t* desyncSlot);
    uint64_t computeDesyncHash(uint64_t runningHash) const;

    // Generic handlers: made with a fresh id, owned until the manager goes; never removed.
    GenericLogisticsHandler* createGenericLogisticsHandler();
    GenericLogisticsHandler* getGenericLogisticsHandlerById(uint64_t id) const;

    // The savegame section. The load runs in two steps: initializeFromSavegame recreates
    // the tasks and handlers before the buildings load (their LEMs and drones find them by
    // id); finalizeAfterSavegameLoad, once the buildings stand, puts the carriers back into
    // the tasks and the two carrier sets. A damaged element is logged and left out.
    void populateSavegame(LogisticsSystemData& record) const;
    void initializeFromSavegame(const LogisticsSystemData& record);
    void finalizeAfterSavegameLoad(const LogisticsSystemData& record);

    // The phases, in tick order.
    void assignInventoryEmptyingTasks();
    void assignDeliveryRequestTasks();
    void assignActiveProviderTasks();
    // The available entity nearest to the point (ties: the lowest id); null when none is
    // nearer than the search bound.
    LogisticsTransportEntity* findNearestAvailableTransportEntity(const Float3& point) const;

    std::unordered_map<uint64_t, std::unique_ptr<LogisticsTask>> umap_tasks;
    std::unordered_map<uint64_t, LogisticsTransportEntity*> umap_transportEntities;
    std::map<uint64_t, LogisticsTransportEntity*> map_availableTransportEntities;
    std::map<uint64_t, LogisticsTransportEntity*> map_transportEntitiesWhichRequireInventoryEmptying;
    // In creation order: earlier requests are served first.
    std::list<DeliveryRequest*> list_deliveryRequests;
    std::map<uint64_t, ActiveProviderTask*> map_activeProviderTasks;
    std::unordered_map<uint64_t, std::map<uint64_t, ProviderInfo*>> umap_providerInfosPerItemTemplateId;
    std::unordered_map<uint64_t, std::map<uint64_t, ActiveProviderTask*>> umap_activeProviderTasksPerItemTemplateId;
    std::unordered_map<uint64_t, std::map<uint64_t, StorageSlotInfo*>> umap_storageSlotInfosPerItemTemplateId;
    // Looked up only, never walked: the save sorts them.
    std::unordered_map<uint64_t, std::unique_ptr<GenericLogisticsHandler>> umap_genericHandlers;
    // Scratch list of the tasks' callbacks: empty between uses.
    std::vector<DistanceAndTransportEntity> vec_genericSortHelper;

private:
    template <typename Task>
    Task* enterTask(std::unique_ptr<Task> task);
    // Removes and deletes the task (it is no longer in any other container).
    void eraseTask(LogisticsTask* task);
};

extern LogisticsSystemManager* logisticsSystemManager;
