#pragma once
#include "foundation/SystemManager.h"

// World decor placed by generation. The system has no data or behaviour of its own: the
// decor types its exports register live in the chunk manager (map_decorTypesByBot,
// map_decorIdToBot and the ore types' decor lists).
class WorldDecorGenerationSystem : public SystemManager::System {
public:
    WorldDecorGenerationSystem() : System("WorldDecorGenerationSystem") {}
};
