#pragma once
#include <cstdint>

// Providers, requests, storage slots and the drone tasks that serve them.
class LogisticsSystemManager {
public:
    LogisticsSystemManager();
    ~LogisticsSystemManager();

    // The assignment phases of one tick. Given the desync slot, it records the running hash
    // there.
    void lockstep_tickUpdate(uint64_t* runningHash, uint64_t* desyncSlot);
};

extern LogisticsSystemManager* logisticsSystemManager;
