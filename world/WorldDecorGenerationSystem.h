#pragma once
#include "buildings/SystemManager.h"

// World decor placed by generation.
class WorldDecorGenerationSystem : public SystemManager::System {
public:
    WorldDecorGenerationSystem() : System("WorldDecorGenerationSystem") {}
};
