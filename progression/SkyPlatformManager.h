#pragma once
#include <cstdint>

struct LockstepHashData;

// The sky platform and its upgrades.
class SkyPlatformManager {
public:
    SkyPlatformManager();
    ~SkyPlatformManager();

    // The platform's tick after the buildings'; so far it records the running hash in its
    // desync slot.
    void lockstep_tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record);

    uint64_t platformValueA = 100;
    uint64_t platformValueB = 60000000;
    uint64_t platformValueC = 16666;
    uint32_t platformValueA32 = 100;
    uint32_t platformFlag = 1;
};

extern SkyPlatformManager* skyPlatformManager;
