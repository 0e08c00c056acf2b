#include "production/BlastFurnaceHopper.h"

#include "belts/BeltPieceOwners.h"
#include "belts/ConveyorConnectionManager.h"
#include "belts/LoaderInterfaces.h"
#include "buildings/FakeObjectRenderingContainer.h"
#include "foundation/Log.h"

void BlastFurnaceHopper::tryTakeFromConveyor(FakeObjectRenderingContainer& container,
                                             const ConveyorConnectionData& hopper, int32_t distance,
                                             ItemTemplate* itemTemplate, int32_t speed) {
    FakeObject& fakeObject = container.fakeObjects.emplace_back();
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
    if (conveyor == nullptr) {
        return;
    }
    switch (conveyor->conveyorType) {
        case 1:
        case 2:
            fakeObject.pathKind = conveyor->conveyorType == 1 ? FakeObject::CURVE_FROM_MINUS_Z : FakeObject::CURVE_FROM_PLUS_Z;
            fakeObject.pathLength = FakeObject::CURVE_LENGTH;
            fakeObject.progress = 50 - distance;
            break;
        case 3:
        case 4:
            fakeObject.pathKind = conveyor->conveyorType == 3 ? FakeObject::SLOPE_UP : FakeObject::SLOPE_DOWN;
            fakeObject.pathLength = FakeObject::SLOPE_LENGTH;
            fakeObject.progress = 180 - distance;
            break;
        default:
            break;
    }
}
