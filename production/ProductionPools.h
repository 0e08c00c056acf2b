#pragma once
#include "foundation/PoolManager.h"

class OreVeinMinecartNode;  // nodes of the miners' minecart belt lines

// The ore-vein miners' pool: entered at its fixed slot of the pool manager, made and
// dropped with it by the life cycle.
struct ProductionPools {
    explicit ProductionPools(PoolManager& manager) {
        manager.enter(20, oreVeinMinecartNodes);
    }

    ObjectPool<OreVeinMinecartNode> oreVeinMinecartNodes{512, true};
};

inline ProductionPools* productionPools = nullptr;
