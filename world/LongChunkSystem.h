#pragma once
#include "buildings/SystemManager.h"

// Long chunks (256 x 256 blocks) and the planned world entities they hold.
class LongChunkSystem : public SystemManager::System {
public:
    LongChunkSystem() : System("LongChunkSystem") {}
};
