// An item taken from a belt into a hopper starts its fake object on the path of the piece
// it came from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "belts/ConveyorConnectionManager.h"
#include "production/BlastFurnaceHopper.h"
#include "tests/belts/BeltTestSupport.h"

namespace {

// One placed conveyor serves every case: the test overwrites its conveyorType, lets the hopper
// take an item, and compares the newest fake object with the row. The last case drops the belt
// pointer to reach the fallback.
TEST_F(BeltWorld, AHopperStartsTheFakeObjectOnThePathOfTheBeltPiece) {
    ConveyorEntity* conveyor = place({4, 20, 4}, 0);
    ConveyorConnectionData hopper;
    hopper.conveyorPos = {4, 20, 4};
    hopper.localConnectionPos = {5, 20, 4};
    hopper.directionToBuilding = 0;
    // Points into the placed conveyor, so each conveyorType written in the loop is what the next
    // take sees.
    hopper.relatedBeltLI = &conveyor->beltLoaderInterface;
    struct Row {
        uint8_t conveyorType;
        uint32_t kind;
        int32_t length;
        // Expected progress falls by one per slot left to the belt's end: in these rows it is
        // length - 111 - slots, so 180 - 111 - 10 = 59 and 291 - 111 - 10 = 170.
        int32_t progress;
    };
    // Taken 10 slots from the belt's end.
    const Row rows[] = {
        {0, FakeObject::STRAIGHT, 180, 59},
        {1, FakeObject::CURVE_FROM_MINUS_Z, 161, 40},
        {2, FakeObject::CURVE_FROM_PLUS_Z, 161, 40},
        {3, FakeObject::SLOPE_UP, 291, 170},
        {4, FakeObject::SLOPE_DOWN, 291, 170},
    };
    FakeObjectRenderingContainer container;
    for (const Row& row : rows) {
        conveyor->conveyorType = row.conveyorType;
        BlastFurnaceHopper::tryTakeFromConveyor(container, hopper, 10, item, 6);
        const FakeObject& made = container.fakeObjects.back();
        // A uint8_t streamed directly would print as a character, not as a number.
        const std::string name = std::to_string(row.conveyorType);
        EXPECT_EQ(made.pathKind, row.kind) << name;
        EXPECT_EQ(made.pathLength, row.length) << name;
        EXPECT_EQ(made.progress, row.progress) << name;
        EXPECT_EQ(made.speed, 6) << name;
        EXPECT_EQ(made.orientation, 0) << name;
        EXPECT_EQ(made.itemTemplate, item) << name;
        EXPECT_EQ(made.startPosition, (Float3{5.0f, 20.25f, 5.0f})) << name;
        EXPECT_EQ(made.rotation.w, 1.0f) << name;
        // An identity matrix would hold 1 here; 0 shows that the take has not filled in the
        // transform.
        EXPECT_EQ(made.transform.m[0], 0.0f) << name;
    }
    conveyor->conveyorType = 0;
    // Must come before the next case, which logs a line; the log is not cleared in between.
    EXPECT_TRUE(log.lines.empty());

    // Without a belt building behind the connection the item still flies in, straight.
    hopper.relatedBeltLI = nullptr;
    // Differs from the rows' 0, so the orientation checked below must follow the connection.
    hopper.directionToBuilding = 3;
    BlastFurnaceHopper::tryTakeFromConveyor(container, hopper, 0, item, 6);
    EXPECT_EQ(container.fakeObjects.back().pathKind, FakeObject::STRAIGHT);
    // Taken 0 slots from the end, hence 10 more than the straight row's 59.
    EXPECT_EQ(container.fakeObjects.back().progress, 69);
    EXPECT_EQ(container.fakeObjects.back().orientation, 3);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"BlastFurnaceHopper::tryTakeFromConveyor invalid connection for fake object"});
    // Each take appends exactly one object, the one with the logged message included: 5 + 1 = 6.
    EXPECT_EQ(container.fakeObjects.size(), std::size(rows) + 1);
}

}  // namespace
