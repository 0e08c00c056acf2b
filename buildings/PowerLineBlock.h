#pragma once
#include <cstdint>

#include "foundation/Geometry.h"

// One block a power line passes through, with its state hash; the building manager
// indexes them in quadTree_powerLineBlocks, which construction validation asks.
struct PowerLineBlock {
    uint64_t id = 0;
    Int3 position;
    uint64_t stateHash = 0;
};
