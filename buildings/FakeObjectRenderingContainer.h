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
class RenderInstanceBlockList;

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

    // Path kinds (the curves of conveyors fed from their local +z and -z sides) and their
    // lengths in path units.
    static constexpr uint32_t STRAIGHT = 0;
    static constexpr uint32_t CURVE_FROM_PLUS_Z = 1;
    static constexpr uint32_t CURVE_FROM_MINUS_Z = 2;
    static constexpr uint32_t SLOPE_DOWN = 3;
    static constexpr uint32_t SLOPE_UP = 4;
    static constexpr int32_t STRAIGHT_LENGTH = 180;
    static constexpr int32_t CURVE_LENGTH = 161;
    static constexpr int32_t SLOPE_LENGTH = 291;

    // The place, turn and matrix at the current progress, stored here and added to the
    // list of the item's render index; an item without a list is logged and not drawn.
    void addRenderInstance(std::vector<RenderInstanceBlockList>& conveyorItemRenderLists);
    // The stored matrix again, for a pass that does not recompute.
    void addStoredRenderInstance(std::vector<RenderInstanceBlockList>& conveyorItemRenderLists) const;
};

class FakeObjectRenderingContainer {
public:
    // Once per tick: each fake object moves on by its speed; those that reached the end of
    // their path are gone.
    void advance();

    // In the order they started.
    std::vector<FakeObject> fakeObjects;
};

// The fake-object containers of each chunk.
extern PerChunkSet<FakeObjectRenderingContainer> fakeObjectRenderingContainersByChunk;
