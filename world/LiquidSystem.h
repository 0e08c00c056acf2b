#pragma once
#include "foundation/SystemManager.h"

// The bridge to the host's terrain liquid simulation.
class LiquidSystem : public SystemManager::System {
public:
    LiquidSystem() : System("LiquidSystem") {}
};
