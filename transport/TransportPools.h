#pragma once
#include "foundation/PoolManager.h"

struct Minecart;

// The minecart depots' minecarts' pool: entered at its fixed slot of the pool manager, made and
// dropped with it by the life cycle.
struct TransportPools {
    explicit TransportPools(PoolManager& manager) {
        manager.enter(5, minecartDepotNodes);
    }

    ObjectPool<Minecart> minecartDepotNodes{512, true};
};

inline TransportPools* transportPools = nullptr;
