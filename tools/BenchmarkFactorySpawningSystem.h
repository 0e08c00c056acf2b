#pragma once
#include "foundation/SystemManager.h"

// Spawns benchmark factories on request.
class BenchmarkFactorySpawningSystem : public SystemManager::System {
public:
    BenchmarkFactorySpawningSystem() : System("BenchmarkFactorySpawningSystem") {}
};
