#pragma once

// Providers, requests, storage slots and the drone tasks that serve them.
class LogisticsSystemManager {
public:
    LogisticsSystemManager();
    ~LogisticsSystemManager();
};

extern LogisticsSystemManager* logisticsSystemManager;
