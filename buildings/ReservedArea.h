#pragma once
#include <cstdint>

#include "foundation/Geometry.h"

// A box kept free of construction, pooled (chunks of 512 that live as long as the
// building manager): its id, then its own box, whose link stays null.
struct ReservedArea {
    uint64_t id = 0;
    AABB aabb;
};

// What getOccupancyFlagsForAABB reports, combined.
namespace OccupancyFlag {
constexpr uint8_t BUILDING = 1;
constexpr uint8_t WORLD_DECOR = 2;
constexpr uint8_t POWER_LINE = 4;
constexpr uint8_t RESERVED_AREA = 8;
constexpr uint8_t TERRAIN_BLOCK = 16;
constexpr uint8_t BUILDING_PART_BLOCK = 32;
// Always together with BUILDING.
constexpr uint8_t CONVEYOR = 64;
}  // namespace OccupancyFlag
