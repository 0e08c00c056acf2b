#pragma once
#include "foundation/SystemManager.h"

// Ore veins spawned into long chunks.
class OreVeinSystem : public SystemManager::System {
public:
    OreVeinSystem() : System("OreVeinSystem") {}
};
