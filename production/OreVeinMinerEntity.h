#pragma once
#include "entities/InertBuildableEntity.h"

// Mines an ore vein; registered in its chunk's ore-vein miner map, and its light emitters
// in the chunk's light-emitter map.
class OreVeinMinerEntity : public InertBuildableEntity {
public:
    using InertBuildableEntity::InertBuildableEntity;
};
