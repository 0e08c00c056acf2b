#pragma once
// A building's hopper where items come off a belt: the blast furnace's, and the
// assembly-line stations' belt inputs use the same animation.
#include <array>
#include <cstdint>

class BlastFurnaceEntity;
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

    // The same for an item taken through a connection, when the connection's module
    // stands in a visible chunk.
    static void animateIfVisible(const ConveyorConnectionData& connection, int32_t distance,
                                 ItemTemplate* itemTemplate, int32_t speed);

    static constexpr int32_t SLOTS = 4;

    // The units of content one release adds: ceil(amountContentMax / 2).
    int32_t amountToAddToBlastFurnacePerHopperLoad = 0;
    // Slot i gathers the mode's item input i, up to twice a release's need.
    std::array<ItemTemplate*, SLOTS> itemTemplates{};
    std::array<int32_t, SLOTS> itemCounts{};
    std::array<int32_t, SLOTS> maxItemCounts{};
    std::array<bool, SLOTS> sufficientItemsStates{};
    int32_t slotCount = 0;
    // Every slot in use holds a release's need.
    bool sufficientItemsTotal = false;
    BlastFurnaceEntity* parent = nullptr;
};
