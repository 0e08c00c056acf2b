#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"

class BuildableEntity;

// One block a power line passes through, with its state hash.
struct PowerLineBlock {
    uint64_t id = 0;
    Int3 position;
    uint64_t stateHash = 0;
};

// A power line between two pole-grid buildings; its first end shows it on the managed side.
class PowerLine {
public:
    // Takes the line out of both ends' pole-grid managers.
    void disconnect();

    uint64_t id = 0;
    BuildableEntity* firstEnd = nullptr;
    // The line's render points (its block positions).
    int32_t renderPointCount = 0;
    BuildableEntity* secondEnd = nullptr;
    // A connection inside one building; it has no blocks.
    bool isInternalConnection = false;
    std::vector<PowerLineBlock> vec_blocks{};
};
