#pragma once
// A building's hopper where items come off a belt: the blast furnace's, and the
// assembly-line stations' belt inputs use the same animation.
#include <cstdint>

class FakeObjectRenderingContainer;
struct ConveyorConnectionData;
struct ItemTemplate;

class BlastFurnaceHopper {
public:
    // Right after an item was taken from the belt of the hopper's input connection, while
    // the building's chunk is visible: a fake object carries it from the belt into the
    // building, along the shape of the belt piece it came from (a balancer side as
    // straight), from the centre of the connection's belt block + (0.5, -0.25, 0.5) in the
    // connection's direction towards the building. distance and speed are what the belt
    // reported with the item. A connection without a conveyor or balancer behind it is
    // logged and animated as straight.
    static void tryTakeFromConveyor(FakeObjectRenderingContainer& container, const ConveyorConnectionData& hopper,
                                    int32_t distance, ItemTemplate* itemTemplate, int32_t speed);
};
