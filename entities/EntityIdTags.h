#pragma once
#include <cstdint>

// The kind tag of every entity id (its top byte), one per kind of object.
namespace EntityIdTag {
constexpr uint8_t CONVEYOR = 0x06;
constexpr uint8_t WORLD_DECOR = 0x17;
constexpr uint8_t BUILDING_PART = 0x24;
}  // namespace EntityIdTag
