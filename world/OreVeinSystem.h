#pragma once
#include "buildings/SystemManager.h"

// Ore veins spawned into long chunks.
class OreVeinSystem : public SystemManager::System {
public:
    OreVeinSystem() : System("OreVeinSystem") {}
};
