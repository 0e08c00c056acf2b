/*
 * Starts the animation of an item that has just left a belt for a building. animateIfVisible drops
 * the call when the connection has no module or the module's chunk is not visible; otherwise
 * tryTakeFromConveyor appends a fake object to that module manager's container. Neither one
 * touches the hopper's counts.
 */
#include "production/BlastFurnaceHopper.h"

#include <iterator>

#include "belts/BeltPieceOwners.h"
#include "belts/ConveyorConnectionManager.h"
#include "belts/LoaderInterfaces.h"
#include "buildings/FakeObjectRenderingContainer.h"
#include "foundation/Log.h"
#include "world/Chunk.h"

namespace {

// Progress starts at start minus the belt's reported distance: a straight piece with distance 20
// begins at 69 - 20 = 49. The conveyor's type indexes the table directly, so the row order is
// fixed by the type numbers.
struct FakeObjectPath {
    uint32_t kind;
    int32_t length;
    // The progress of an item taken at the belt's end.
    int32_t start;
};

// By the conveyor's type; a balancer side runs straight.
constexpr FakeObjectPath PATHS[] = {
    {FakeObject::STRAIGHT, FakeObject::STRAIGHT_LENGTH, 69},
    {FakeObject::CURVE_FROM_MINUS_Z, FakeObject::CURVE_LENGTH, 50},
    {FakeObject::CURVE_FROM_PLUS_Z, FakeObject::CURVE_LENGTH, 50},
    {FakeObject::SLOPE_UP, FakeObject::SLOPE_LENGTH, 180},
    {FakeObject::SLOPE_DOWN, FakeObject::SLOPE_LENGTH, 180},
};

}  // namespace

void BlastFurnaceHopper::tryTakeFromConveyor(FakeObjectRenderingContainer& container,
                                             const ConveyorConnectionData& hopper, int32_t distance,
                                             ItemTemplate* itemTemplate, int32_t speed) {
    // Added and filled in as a straight path before the connection is checked, so each early
    // return below still leaves a complete object behind.
    FakeObject& fakeObject = container.fakeObjects.emplace_back();
    // A belt block at (10, 4, 7) gives the start (11.0, 4.25, 8.0).
    fakeObject.startPosition = {static_cast<float>(hopper.conveyorPos.x) + 0.5f + 0.5f,
                                static_cast<float>(hopper.conveyorPos.y) + 0.5f - 0.25f,
                                static_cast<float>(hopper.conveyorPos.z) + 0.5f + 0.5f};
    fakeObject.orientation = hopper.directionToBuilding;
    fakeObject.itemTemplate = itemTemplate;
    fakeObject.speed = speed;
    fakeObject.pathKind = FakeObject::STRAIGHT;
    fakeObject.pathLength = FakeObject::STRAIGHT_LENGTH;
    fakeObject.progress = 69 - distance;

    BuildableEntity* belt = hopper.relatedBeltLI != nullptr ? hopper.relatedBeltLI->getEntity() : nullptr;
    const ConveyorEntity* conveyor = asConveyor(belt);
    if (conveyor == nullptr && asBalancer(belt) == nullptr) {
        logError("BlastFurnaceHopper::tryTakeFromConveyor invalid connection for fake object");
        return;
    }
    // A balancer, or a type beyond the table, keeps the straight path.
    if (conveyor == nullptr || conveyor->conveyorType >= std::size(PATHS)) {
        return;
    }
    const FakeObjectPath& path = PATHS[conveyor->conveyorType];
    fakeObject.pathKind = path.kind;
    fakeObject.pathLength = path.length;
    fakeObject.progress = path.start - distance;
}

void BlastFurnaceHopper::animateIfVisible(const ConveyorConnectionData& connection, int32_t distance,
                                          ItemTemplate* itemTemplate, int32_t speed) {
    if (connection.parentManager == nullptr || connection.parentManager->parentEntity == nullptr) {
        return;
    }
    // The module's position decides, not that of the belt.
    const AABB& module = connection.parentManager->parentEntity->aabb;
    const chunk_t* chunk = chunks_getChunkByWorldCoords(module.x, module.z);
    if (chunk != nullptr && chunk->isVisible != 0) {
        tryTakeFromConveyor(connection.parentManager->fakeObjectRenderingContainer, connection, distance, itemTemplate,
                            speed);
    }
}
