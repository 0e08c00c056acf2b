#pragma once
#include "foundation/PoolManager.h"

struct ReservedArea;
class RenderInstanceBlock;

// The building manager's pools: entered at their fixed slots of the pool manager, made
// and dropped with it by the life cycle.
struct BuildingPools {
    explicit BuildingPools(PoolManager& manager) {
        manager.enter(4, reservedAreas);
        manager.enter(6, renderInstanceBlocks);
    }

    ObjectPool<ReservedArea> reservedAreas{512, true};
    ObjectPool<RenderInstanceBlock> renderInstanceBlocks{1024, true};
};

inline BuildingPools* buildingPools = nullptr;
