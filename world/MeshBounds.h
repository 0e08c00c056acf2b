#pragma once
#include <algorithm>
#include <cfloat>

// The box of a mesh's positions. An empty mesh keeps the start values: the largest
// finite float as minimum and the smallest positive normal float as maximum.
struct MeshBounds {
    void reset() {
        min[0] = min[1] = min[2] = FLT_MAX;
        max[0] = max[1] = max[2] = FLT_MIN;
    }
    void widen(float x, float y, float z) {
        min[0] = std::min(min[0], x);
        min[1] = std::min(min[1], y);
        min[2] = std::min(min[2], z);
        max[0] = std::max(max[0], x);
        max[1] = std::max(max[1], y);
        max[2] = std::max(max[2], z);
    }

    float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float max[3] = {FLT_MIN, FLT_MIN, FLT_MIN};
};
