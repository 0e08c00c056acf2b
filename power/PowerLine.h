#pragma once
#include <cstdint>
#include <vector>

#include "buildings/PowerLineBlock.h"
#include "foundation/Geometry.h"

class BuildableEntity;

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
