#pragma once
#include "entities/BuildableEntity.h"

// Mines an ore vein; registered in its chunk's ore-vein miner map, and its light emitters
// in the chunk's light-emitter map.
class OreVeinMinerEntity : public BuildableEntity {
public:
    using BuildableEntity::BuildableEntity;
};
