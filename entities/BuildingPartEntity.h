#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

class BuildingPartChunkGroup;

// One building-part block of a player-built structure: a block of its chunk's terrain
// whose byte is a building-part block type, entered in the chunk's building-part map, and
// part of the energy grid through its chunk group.
class BuildingPartEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BUILDING_PART;
    using InertBuildableEntity::InertBuildableEntity;

    // x + z * 32 + y * 1024 inside the anchor chunk.
    uint32_t blockIdx = 0;
    // 128 to 255.
    uint8_t byteIdx = 0;
    // Bit 0: the part cannot be demolished.
    uint8_t flags = 0;
    BuildingPartChunkGroup* chunkGroup = nullptr;
};
