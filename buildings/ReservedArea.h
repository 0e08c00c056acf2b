#pragma once
#include <cstdint>

#include "foundation/Geometry.h"

// A box kept free of construction, pooled (chunks of 512 that live as long as the
// building manager): its id, then its own box, whose link stays null.
struct ReservedArea {
    uint64_t id = 0;
    AABB aabb;
};
