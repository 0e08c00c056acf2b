#pragma once
#include "foundation/PoolManager.h"

class MinecartDepotNode;

// The minecart depots' pool: entered at its fixed slot of the pool manager, made and
// dropped with it by the life cycle.
struct TransportPools {
    explicit TransportPools(PoolManager& manager) {
        manager.enter(5, minecartDepotNodes);
    }

    ObjectPool<MinecartDepotNode> minecartDepotNodes{512, true};
};

inline TransportPools* transportPools = nullptr;
