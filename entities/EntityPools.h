#pragma once
#include "foundation/PoolManager.h"

class ModularEntityConfigurationNode;

// The modular buildings' pool: entered at its fixed slot of the pool manager, made and
// dropped with it by the life cycle.
struct EntityPools {
    explicit EntityPools(PoolManager& manager) {
        manager.enter(21, modularEntityConfigurationNodes);
    }

    // Used only on the simulation thread: no lock.
    ObjectPool<ModularEntityConfigurationNode> modularEntityConfigurationNodes{1024, false};
};

inline EntityPools* entityPools = nullptr;
