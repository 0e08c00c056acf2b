#pragma once
#include <cstdint>

#include "foundation/Geometry.h"

// The base of every placed building. A building lives in the building registry under
// its id from its construction to its destruction.
class BuildableEntity {
public:
    // A new building, or one restored from a savegame, under its id (made for its kind
    // or read back). A second building under a registered id stops the process.
    BuildableEntity(uint64_t id, const AABB& firstBox);
    virtual ~BuildableEntity();
    BuildableEntity(const BuildableEntity&) = delete;
    BuildableEntity& operator=(const BuildableEntity&) = delete;

    uint64_t id;
    // The first box of the building's chain: its world position and size.
    AABB aabb;
};
