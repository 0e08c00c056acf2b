#pragma once
#include <cstdint>

#include "foundation/Geometry.h"

// One cell a power line passes through, with its state hash; the building manager
// indexes them by their box in quadTree_powerLineBlocks, which construction validation
// asks.
struct PowerLineBlock {
    uint64_t id = 0;
    // The 1 x 1 x 1 box of the cell.
    AABB aabb;
    uint64_t stateHash = 0;
    uint64_t parentPowerLineId = 0;

    Int3 position() const { return {aabb.x, aabb.y, aabb.z}; }
};
