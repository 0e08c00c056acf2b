#pragma once
#include "buildings/SystemManager.h"

// Spawns benchmark factories on request.
class BenchmarkFactorySpawningSystem : public SystemManager::System {
public:
    BenchmarkFactorySpawningSystem() : System("BenchmarkFactorySpawningSystem") {}
};
