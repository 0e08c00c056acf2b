#pragma once
// The logistics section of a savegame ("logisticsSystemData"): every task with the ids of
// its carriers, the manager's two carrier sets and the generic handlers. Links are ids;
// the load puts them back in two steps around the buildings (LogisticsSystemManager).
#include <cstdint>
#include <vector>

#include "entities/BuildableEntityData.h"

// A delivery request (amount = requestedAmount) or a provider info or active provider
// task (amount = availableAmount); the savegame keys name the amount by the list.
struct LogisticsTaskData {
    uint64_t id = 0;
    // The parent building's id, or the parent handler's.
    uint64_t parentEntityId = 0;
    uint64_t itemTemplateId = 0;
    int32_t amount = 0;
    std::vector<uint64_t> vec_assignedTransportEntities;
};
// The two keyings of the amount: "requestedAmount" and "availableAmount".
struct RequestedTaskData : LogisticsTaskData {};
struct AvailableTaskData : LogisticsTaskData {};

struct StorageSlotInfoData {
    uint64_t id = 0;
    uint64_t parentEntityId = 0;
    uint64_t itemTemplateId = 0;
    int32_t capacity = 0;
    uint64_t perEntityIdentifier = 0;
    int32_t itemCount = 0;
    std::vector<uint64_t> vec_assignedTransportEntities;
};

struct GenericLogisticsHandlerData {
    uint64_t id = 0;
    uint8_t mode = 0;
    // Written with exactly the handler's LEM.
    std::vector<LogisticsEntityManagerData> vec_lem;
};

struct LogisticsSystemData {
    std::vector<RequestedTaskData> vec_deliveryRequests;
    std::vector<AvailableTaskData> vec_activeProviderTasks;
    std::vector<AvailableTaskData> vec_providerInfos;
    std::vector<StorageSlotInfoData> vec_storageSlotInfos;
    std::vector<uint64_t> vec_availableTransportEntities;
    std::vector<uint64_t> vec_transportEntitiesWhichRequireInventoryEmptying;
    std::vector<GenericLogisticsHandlerData> vec_genericHandlers;
};
