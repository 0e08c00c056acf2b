#pragma once
#include "foundation/PoolManager.h"

class PriorityGroupProducerNode;  // producer nodes of the pole grids' priority groups

// The power grids' pool: entered at its fixed slot of the pool manager, made and dropped
// with it by the life cycle.
struct PowerPools {
    explicit PowerPools(PoolManager& manager) {
        manager.enter(1, priorityGroupProducerNodes);
    }

    ObjectPool<PriorityGroupProducerNode> priorityGroupProducerNodes{1024, true};
};

inline PowerPools* powerPools = nullptr;
