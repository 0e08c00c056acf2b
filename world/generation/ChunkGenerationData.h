#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"

// A world decor that generation placed; the generation loop builds it into a building.
// Pooled in the chunk manager.
struct WorldDecorRecord {
    uint64_t serial = 0;
    uint64_t decorId = 0;
    int32_t yawDegrees = 0;
    float scale = 0.0f;
    AABB box;
};

// A special world object that generation placed. Pooled in the chunk manager.
struct SpecialObjectRecord {
    uint64_t serial = 0;
    uint64_t botId = 0;
    AABB box;
    int32_t orientation = 0;
};

// What generation listed for a fresh chunk, until the generation loop consumes it.
// Pooled in the PoolManager.
class ChunkGenerationData {
public:
    std::vector<WorldDecorRecord*> vec_worldDecorRecords;
    std::vector<SpecialObjectRecord*> vec_specialObjectRecords;
};
