#include "progression/SkyPlatformManager.h"

#include "foundation/PluginManager.h"

SkyPlatformManager* skyPlatformManager = nullptr;

SkyPlatformManager::SkyPlatformManager() = default;
SkyPlatformManager::~SkyPlatformManager() = default;

void SkyPlatformManager::lockstep_tickUpdate(uint64_t, uint64_t* runningHash, LockstepHashData* record) {
    if (record != nullptr) {
        (*record)[DesyncSlot::SKY_PLATFORM] = *runningHash;
    }
}
