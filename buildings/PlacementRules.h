#pragma once
// What a kind's own placement rule (the validatePlacement of its row, entities/KindProcs.h)
// answers and what it may use: the reason codes of construction validation and the
// helpers its common checks use too.
#include <cstdint>

#include "foundation/Geometry.h"

struct BuildableObjectTemplate;

// The reason code of the first failing check; 0 when the building fits.
namespace PlacementRefusal {
constexpr uint8_t HEIGHT = 1;
constexpr uint8_t BLOCK_NOT_EMPTY = 2;
constexpr uint8_t BUILDING = 3;
constexpr uint8_t POWER_LINE = 4;
constexpr uint8_t RESERVED_AREA = 5;
constexpr uint8_t LOADER_BELT_BLOCKED = 6;
constexpr uint8_t NO_DRILL_DEPTH = 7;
constexpr uint8_t RESEARCH_LAB_EXISTS = 8;
constexpr uint8_t NO_MINEABLE_TERRAIN = 9;
constexpr uint8_t LOADER_BELT_BLOCK = 10;
constexpr uint8_t WORLD_DECOR = 11;
constexpr uint8_t NO_MODULAR_BUILDING = 12;
constexpr uint8_t MODULE_REFUSED = 13;
constexpr uint8_t NO_FOUNDATION = 14;
constexpr uint8_t MODULAR_BUILDING_ENABLED = 15;
constexpr uint8_t NO_RAIL_PLACEMENT = 16;
constexpr uint8_t NO_RAIL_PLACEMENT_MINEABLE = 17;
constexpr uint8_t NO_ORE_VEIN = 18;
constexpr uint8_t NO_PLANTABLE_GROUND = 19;
constexpr uint8_t GROUND_NOT_GROWABLE = 20;
}  // namespace PlacementRefusal

// A slope conveyor: its type is fixed, so nothing may stand on its belt block.
bool isFixedTypeConveyor(const BuildableObjectTemplate& tmpl);
// The terrain byte at a world block; 0 outside the height range or (logged) in a chunk
// that is not loaded.
uint8_t terrainByteAt(int32_t x, int32_t y, int32_t z);
// The block a template-local offset names for a building at p with the world size.
Int3 templateOffsetToWorld(const Int3& p, const Int3& size, uint8_t orientation, const Int3& offset);
// The first step box of a rail miner in front of a box in the direction of travel
// (orientation 0: +x, 1: -z, 2: -x, 3: +z), one block thick, over the box's whole
// cross-section.
AABB nextStepBox(const AABB& box, uint8_t direction);
