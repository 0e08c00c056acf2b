#pragma once
// The short animations of single items leaving a belt into a building's hopper. They have
// no effect on the simulation: they advance in the tick and are drawn with the belt items.
// A container belongs to the building whose hopper it animates; the building manager and
// the container's chunk hold it, neither owns it.
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"
#include "world/PerChunkSet.h"

struct ItemTemplate;

struct FakeObject {
    // 0 straight, 1 and 2 quarter curves, 3 descending slope, 4 ascending slope.
    uint32_t pathKind = 0;
    // Direction of travel: 0 +x, 1 -z, 2 -x, 3 +z.
    int32_t orientation = 0;
    ItemTemplate* itemTemplate = nullptr;
    // Path units, 90 a block.
    int32_t pathLength = 0;
    int32_t progress = 0;
    int32_t speed = 0;
    Float3 startPosition;
    Float3 position;
    Quaternion rotation;
    Matrix4x4 transform;
};

class FakeObjectRenderingContainer {
public:
    // In the order they started.
    std::vector<FakeObject> fakeObjects;
};

// The fake-object containers of each chunk.
extern PerChunkSet<FakeObjectRenderingContainer> fakeObjectRenderingContainersByChunk;
