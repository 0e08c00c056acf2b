#pragma once
#include "foundation/SystemManager.h"

// Measures chunk terrain compression.
class ChunkProfilingSystem : public SystemManager::System {
public:
    ChunkProfilingSystem() : System("ChunkProfilingSystem") {}
};
