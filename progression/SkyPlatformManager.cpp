#include "progression/SkyPlatformManager.h"

SkyPlatformManager* skyPlatformManager = nullptr;

SkyPlatformManager::SkyPlatformManager() = default;
SkyPlatformManager::~SkyPlatformManager() = default;
