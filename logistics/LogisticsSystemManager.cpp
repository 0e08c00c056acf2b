#include "logistics/LogisticsSystemManager.h"

LogisticsSystemManager* logisticsSystemManager = nullptr;

LogisticsSystemManager::LogisticsSystemManager() = default;
LogisticsSystemManager::~LogisticsSystemManager() = default;

void LogisticsSystemManager::lockstep_tickUpdate(uint64_t* runningHash, uint64_t* desyncSlot) {
    if (desyncSlot != nullptr) {
        *desyncSlot = *runningHash;
    }
}
