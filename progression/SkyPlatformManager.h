#pragma once
#include <cstdint>

// The sky platform and its upgrades.
class SkyPlatformManager {
public:
    SkyPlatformManager();
    ~SkyPlatformManager();

    uint64_t platformValueA = 100;
    uint64_t platformValueB = 60000000;
    uint64_t platformValueC = 16666;
    uint32_t platformValueA32 = 100;
    uint32_t platformFlag = 1;
};

extern SkyPlatformManager* skyPlatformManager;
