#pragma once
#include <cstdint>

class BuildableEntity;

// A power line between two pole-grid buildings; its first end shows it on the managed side.
class PowerLine {
public:
    uint64_t id = 0;
    BuildableEntity* firstEnd = nullptr;
    // The line's render points (its block positions).
    int32_t renderPointCount = 0;
};
