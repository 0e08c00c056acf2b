#pragma once
#include <cstdint>

#include "entities/InertBuildableEntity.h"

class BuildingPartChunkGroup;

// One building-part block (id tag 0x24): a block of its chunk's terrain whose byte is a
// building-part block type, entered in the chunk's building-part map.
class BuildingPartEntity : public InertBuildableEntity {
public:
    using InertBuildableEntity::InertBuildableEntity;

    // x + z * 32 + y * 1024 inside the anchor chunk.
    uint32_t blockIdx = 0;
    // 128 to 255.
    uint8_t byteIdx = 0;
    BuildingPartChunkGroup* chunkGroup = nullptr;
};
