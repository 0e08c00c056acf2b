#include "logistics/LogisticsSystemManager.h"

LogisticsSystemManager* logisticsSystemManager = nullptr;

LogisticsSystemManager::LogisticsSystemManager() = default;
LogisticsSystemManager::~LogisticsSystemManager() = default;
