#include "buildings/FakeObjectRenderingContainer.h"

#include <algorithm>

#include "buildings/FakeObjectRotationTables.h"
#include "buildings/RenderInstanceBlock.h"

PerChunkSet<FakeObjectRenderingContainer> fakeObjectRenderingContainersByChunk{
    "chunk_t::registerFakeObjectRenderingContainer: already in map",
    "chunk_t::deRegisterFakeObjectRenderingContainer: missing in map"};

namespace {

// The unit step of each direction of travel in x and z.
constexpr float STEP_X[4] = {1.0f, 0.0f, -1.0f, 0.0f};
constexpr float STEP_Z[4] = {0.0f, -1.0f, 0.0f, 1.0f};
// A curve's pivot from the start position: [kind 1, kind 2][orientation].
constexpr float CURVE_PIVOT_X[2][4] = {{0.0f, 0.5f, 0.0f, -0.5f}, {0.0f, -0.5f, 0.0f, 0.5f}};
constexpr float CURVE_PIVOT_Z[2][4] = {{0.5f, 0.0f, -0.5f, 0.0f}, {-0.5f, 0.0f, 0.5f, 0.0f}};
// Where a curve's table part ends and its straight run begins, in path units; the same for
// a slope.
constexpr int32_t CURVE_TABLE_END = 71;
constexpr int32_t SLOPE_END = 201;

}  // namespace

void FakeObject::addRenderInstance(std::vector<RenderInstanceBlockList>& conveyorItemRenderLists) {
    const auto o = static_cast<size_t>(orientation & 3);
    const float dx = STEP_X[o];
    const float dz = STEP_Z[o];
    const auto p = static_cast<float>(progress);
    const auto length = static_cast<float>(pathLength);
    const Float3& start = startPosition;
    // Beyond its turn or its slope a path runs straight on from the start position.
    const auto straightFrom = [&](int32_t from) {
        const float s = (p - static_cast<float>(from)) / (length - static_cast<float>(from));
        position = {start.x + s * dx, start.y + 0.5f, start.z + s * dz};
        rotation = ROTATION_YAW_SLOPE[ROTATION_FLAT][o];
    };
    switch (pathKind) {
        case CURVE_FROM_PLUS_Z:
        case CURVE_FROM_MINUS_Z:
            if (progress >= CURVE_TABLE_END) {
                straightFrom(CURVE_TABLE_END);
            } else {
                const size_t kind = pathKind == CURVE_FROM_PLUS_Z ? 0 : 1;
                // An item taken further than 50 slots from the belt's end starts below
                // progress 0, which would read past the table: it keeps the table's last step.
                const auto step = static_cast<size_t>(std::clamp(70 - progress, 0, QUARTER_TURN_STEPS - 1));
                const QuarterTurnOffset& offset = fakeObjectOffsetTables[kind == 0 ? 4 + o : o][step];
                position = {start.x + CURVE_PIVOT_X[kind][o] + offset.x, start.y + 0.5f,
                            start.z + CURVE_PIVOT_Z[kind][o] + offset.z};
                rotation = fakeObjectRotationTables[o * 2 + (kind == 0 ? 1 : 0)][step];
            }
            break;
        case SLOPE_DOWN:
        case SLOPE_UP:
            if (progress >= SLOPE_END) {
                straightFrom(SLOPE_END);
            } else {
                const float f = p / static_cast<float>(SLOPE_END);
                const float behind = 2.0f * f - 2.0f;
                const float y = pathKind == SLOPE_UP ? start.y - 0.5f + f : start.y + 1.5f - f;
                position = {start.x + behind * dx, y, start.z + behind * dz};
                rotation = ROTATION_YAW_SLOPE[pathKind == SLOPE_UP ? ROTATION_RISING : ROTATION_FALLING][o];
            }
            break;
        default: {
            const float s = p / 90.0f - length / 180.0f;
            position = {start.x + s * dx, start.y + 0.5f, start.z + s * dz};
            rotation = ROTATION_YAW_SLOPE[ROTATION_FLAT][o];
            break;
        }
    }
    transform = Matrix4x4::TRS(position, rotation, ITEM_RENDER_SCALE);
    addToItemRenderList(conveyorItemRenderLists, itemTemplate, transform,
                  "running idx error fake rendering object system 01");
}

void FakeObject::addStoredRenderInstance(std::vector<RenderInstanceBlockList>& conveyorItemRenderLists) const {
    addToItemRenderList(conveyorItemRenderLists, itemTemplate, transform,
                  "running idx error fake rendering object system 02");
}

void FakeObjectRenderingContainer::advance() {
    for (FakeObject& fakeObject : fakeObjects) {
        fakeObject.progress += fakeObject.speed;
    }
    std::erase_if(fakeObjects, [](const FakeObject& fakeObject) { return fakeObject.progress >= fakeObject.pathLength; });
}
