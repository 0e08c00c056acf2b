// Containers of one kind carry loaded items both ways, spaced apart, waiting at a full
// output; demolishing either part refunds everything on the way; the render pass places
// the containers along the shaft.
#include <array>

#include "buildings/RenderInstanceBlock.h"
#include "exports/BuildingManagerExports.h"
#include "items/QuorInventory.h"
#include "tests/transport/FreightElevatorTestSupport.h"

namespace {

using FreightTransport = FreightWorld;

// Follows 20 ore through the whole trip: into the input set, out as two containers, and into the
// top part's output.
TEST_F(FreightTransport, TwentyItemsLeaveAsSixteenThenFourSpacedApart) {
    auto [bottom, top] = operatingPair();
    ASSERT_EQ(load(*bottom, ore, 20), 20);
    // Set to exactly 180, the value at which a container may leave, so the next step sends one
    // whatever the timer had reached.
    bottom->timerNextPossibleContainerSpawn_bottom = 180;
    step(1);
    ASSERT_EQ(bottom->list_containerUpwards.size(), 1u);
    const FreightContainer& first = bottom->list_containerUpwards.front();
    EXPECT_EQ(first.itemTemplate, ore);
    EXPECT_EQ(first.itemCount, 16);
    EXPECT_EQ(first.headingUpwards, 1);
    // 990 from the end, then the first tick's 6 slots.
    EXPECT_EQ(bottom->emptySlotsInFront_upwards, 990 - SPEED);
    EXPECT_EQ(bottom->itemSet_input_count, 4);
    EXPECT_EQ(countOf(bottom->itemSet_input, ore), 4);
    // The next leaves once the first is 180 slots on (its back 90 slots clear).
    int ticks = 1;
    // The cap of 100 ticks ends the loop if no second container ever leaves; the size check below
    // then fails.
    while (bottom->list_containerUpwards.size() < 2 && ticks < 100) {
        step(1);
        ++ticks;
    }
    ASSERT_EQ(bottom->list_containerUpwards.size(), 2u);
    EXPECT_EQ(ticks, 1 + 180 / SPEED);
    EXPECT_EQ(bottom->list_containerUpwards.back().itemCount, 4);
    EXPECT_EQ(bottom->itemSet_input_count, 0);
    EXPECT_EQ(bottom->itemSet_input.count, 0);
    // Path invariant: the gaps and containers fill the path.
    int64_t filled = bottom->emptySlotsInFront_upwards;
    // Each container takes 90 slots plus the gap behind it. At tick 31 the first has moved 186
    // slots and the second 6, so 804 + (90 + 90) + (90 + 6) = 1080.
    for (const FreightContainer& container : bottom->list_containerUpwards) {
        filled += 90 + container.emptySlotsAtBack;
    }
    EXPECT_EQ(filled, bottom->segmentLength);
    // The lambda takes its own copy of the pointer, because names from a structured binding could
    // not be captured directly before C++20.
    ASSERT_TRUE(stepUntil([bottom = bottom] { return bottom->list_containerUpwards.empty(); }, 400));
    EXPECT_EQ(top->itemSet_output_count, 20);
    EXPECT_EQ(countOf(top->itemSet_output, ore), 20);
}

TEST_F(FreightTransport, AFullOutputHoldsTheArrivingContainerAndTheListBehindIt) {
    auto [bottom, top] = operatingPair();
    // 20 waiting at the top; 16 and then 16 more arrive.
    ItemSets::addItem(top->itemSet_output, plate, 20);
    // The total is a separate number beside the set, so filling the set directly means setting it
    // by hand.
    top->itemSet_output_count = 20;
    load(*bottom, ore, 32);
    // The input holds 32 items, two full containers, and turns the 33rd away.
    EXPECT_FALSE(bottom->getLI()->loader_tryAddItem(ore));
    EXPECT_EQ(bottom->itemSet_input_count, 32);
    ASSERT_TRUE(stepUntil([bottom = bottom] { return bottom->list_containerUpwards.size() == 2 &&
                                       bottom->emptySlotsInFront_upwards == 0; },
                          400));
    // Kept to show that the container behind stops as well and does not close up on the one that
    // waits.
    const int32_t secondGap = bottom->list_containerUpwards.front().emptySlotsAtBack;
    step(30);
    EXPECT_EQ(bottom->list_containerUpwards.size(), 2u);
    EXPECT_EQ(bottom->emptySlotsInFront_upwards, 0);
    EXPECT_EQ(bottom->list_containerUpwards.front().emptySlotsAtBack, secondGap);
    EXPECT_EQ(top->itemSet_output_count, 20);
    // Three taken leave room for 15: still held; the fourth lets it in.
    EXPECT_EQ(unload(*top, 3), 3);
    step(1);
    EXPECT_EQ(bottom->list_containerUpwards.size(), 2u);
    EXPECT_EQ(unload(*top, 1), 1);
    step(1);
    EXPECT_EQ(bottom->list_containerUpwards.size(), 1u);
    EXPECT_EQ(top->itemSet_output_count, 32);
    EXPECT_EQ(countOf(top->itemSet_output, ore), 16);
}

TEST_F(FreightTransport, BothDirectionsRunAtOnce) {
    auto [bottom, top] = operatingPair();
    load(*bottom, ore, 5);
    load(*top, plate, 7);
    step(1);
    ASSERT_EQ(bottom->list_containerUpwards.size(), 1u);
    ASSERT_EQ(bottom->list_containerDownwards.size(), 1u);
    EXPECT_EQ(bottom->list_containerDownwards.front().headingUpwards, 0);
    // Downward containers are kept by the bottom part too, even though the top part sent them.
    EXPECT_TRUE(top->list_containerDownwards.empty());
    ASSERT_TRUE(stepUntil([bottom = bottom] { return bottom->list_containerUpwards.empty() && bottom->list_containerDownwards.empty(); },
                          400));
    EXPECT_EQ(countOf(top->itemSet_output, ore), 5);
    EXPECT_EQ(countOf(bottom->itemSet_output, plate), 7);
    EXPECT_EQ(bottom->itemSet_output_count, 7);
    // Output loaders take the arrived items, the first entry first.
    EXPECT_EQ(bottom->getLI()->loader_getRemovableItem(), plate);
    EXPECT_FALSE(bottom->getLI()->loader_canRemoveItem(ore));
    // Asks for more than there is: unload stops at 7, when no removable item is left.
    EXPECT_EQ(unload(*bottom, 10), 7);
    EXPECT_EQ(bottom->getLI()->loader_getRemovableItem(), nullptr);
}

TEST_F(FreightTransport, ACountWithoutItemsSendsNothing) {
    auto [bottom, top] = operatingPair();
    // As a load may leave it: a total with no entry behind it.
    bottom->itemSet_input_count = 5;
    LogCapture log;
    step(1);
    EXPECT_EQ(log.count("FreightElevator::_getItemTemplateAndAmountForTransport: internal error 01", 2), 1u);
    EXPECT_TRUE(bottom->list_containerUpwards.empty());
    // The failed attempt still restarts the timer, which then counts one tick of 6, so the error
    // comes once per interval and not on each tick.
    EXPECT_EQ(bottom->timerNextPossibleContainerSpawn_bottom, SPEED);
    // A total below the entry's count goes negative with its error, the items leave.
    ItemSets::addItem(bottom->itemSet_input, ore, 10);
    bottom->itemSet_input_count = 4;
    bottom->timerNextPossibleContainerSpawn_bottom = 180;
    step(1);
    EXPECT_EQ(log.count("internal error 02", 2), 1u);
    ASSERT_EQ(bottom->list_containerUpwards.size(), 1u);
    EXPECT_EQ(bottom->list_containerUpwards.front().itemCount, 10);
    // The container is filled from the set's entry of 10, not from the total of 4, and the total
    // goes down by what left: 4 - 10 = -6.
    EXPECT_EQ(bottom->itemSet_input_count, -6);
    EXPECT_FALSE(top->linkedFreightElevatorEntity == nullptr);
}

TEST_F(FreightTransport, DemolishingEitherPartRefundsBothPartsAndEveryContainer) {
    // Both rounds share one world, so each must end with both parts gone before the next pair is
    // placed on the same spot.
    for (const bool demolishTop : {false, true}) {
        SCOPED_TRACE(demolishTop ? "top" : "bottom");
        eastChunk->isVisible = 1;
        auto [bottom, top] = operatingPair();
        load(*bottom, ore, 20);
        load(*top, plate, 3);
        step(1);
        load(*bottom, ore, 2);
        // Arrived items are placed straight into the output sets, so that inputs, outputs and
        // containers all hold something when the part goes.
        ItemSets::addItem(bottom->itemSet_output, plate, 2);
        bottom->itemSet_output_count = 2;
        ItemSets::addItem(top->itemSet_output, ore, 1);
        top->itemSet_output_count = 1;
        ASSERT_EQ(bottom->list_containerUpwards.size(), 1u);
        ASSERT_EQ(bottom->list_containerDownwards.size(), 1u);
        const uint64_t bottomId = bottom->id;
        const uint64_t topId = top->id;
        const uint64_t area = bottom->reservedAreaId;
        // Empties the queue, so the link events read later come from the demolition alone.
        takeEvents();
        // Counted as a difference, because the second round starts with the first round's refund
        // already in the inventory.
        const uint64_t oreBefore = player->inventory.countItemsOfTemplate(ore);
        const uint64_t platesBefore = player->inventory.countItemsOfTemplate(plate);
        ASSERT_EQ(buildingManager_demolishBuildableWrapper(demolishTop ? topId : bottomId, PLAYER, 0, 0), 1);
        // Ore: 16 on the way up, 4 + 2 waiting below, 1 arrived above; plates: 3 on the way
        // down, 2 arrived below.
        EXPECT_EQ(player->inventory.countItemsOfTemplate(ore) - oreBefore, 23u);
        EXPECT_EQ(player->inventory.countItemsOfTemplate(plate) - platesBefore, 5u);
        // The bottom part's y sits in the low byte and the top part's in the next: 20 + 31 * 256 =
        // 7956. The shift binds tighter than the bitwise or.
        const uint64_t levels = BOTTOM_Y | uint64_t{BOTTOM_Y + 11} << 8;
        // The bottom part's event comes first whichever part is demolished.
        EXPECT_EQ(takeLinkEvents(), (std::vector<LinkEvent>{{bottomId, 0, levels, 0}, {topId, 0, levels, 0}}));
        EXPECT_EQ(buildingManager->getReservedAreaById(area), nullptr);
        // The surviving part stays registered but unlinked, and is looked up by its id.
        FreightElevatorEntity* left =
            dynamic_cast<FreightElevatorEntity*>(buildingManager->getEntityById(demolishTop ? bottomId : topId));
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->state, FreightElevatorState::NOT_LINKED);
        EXPECT_EQ(left->linkedFreightElevatorEntity, nullptr);
        EXPECT_EQ(left->itemSet_input_count + left->itemSet_output_count, 0);
        EXPECT_TRUE(left->list_containerUpwards.empty());
        ASSERT_EQ(buildingManager_demolishBuildableWrapper(left->id, PLAYER, 0, 0), 1);
        EXPECT_TRUE(eastChunk->map_freightElevators.empty());
    }
}

TEST_F(FreightTransport, TheRenderPassPlacesContainersAlongTheShaftOncePerTick) {
    auto [bottom, top] = operatingPair();
    load(*bottom, ore, 1);
    load(*top, plate, 1);
    step(1);
    RenderInstanceBlockList list;
    bottom->renderContainers(tick, list);
    // A second call for the same tick must add nothing, so the count stays at one instance per
    // container.
    bottom->renderContainers(tick, list);
    ASSERT_EQ(list.instanceCount(), 2u);
    const FreightContainer& down = bottom->list_containerDownwards.front();
    const FreightContainer& up = bottom->list_containerUpwards.front();
    // 984 slots ahead of a path of 1080 (12 levels): up from y 20.5, down from y 31.5.
    const float levels = 12.0f;
    const float share = 984.0f / 1080.0f;
    // The share still ahead runs from the far end, so up is at 19.5 + 12 * 96 / 1080, about 20.57,
    // and down at 20.5 + 12 * 984 / 1080, about 31.43. The two directions keep one unit to either
    // side of the footprint's centre on x.
    EXPECT_EQ(up.position, (Float3{X + 1.0f - 1.0f, BOTTOM_Y - 0.5f + levels * (1.0f - share), Z + 1.0f}));
    EXPECT_EQ(down.position, (Float3{X + 1.0f + 1.0f, BOTTOM_Y + 0.5f + levels * share, Z + 1.0f}));
    EXPECT_EQ(down.transform.m[10], 0.95f);
    EXPECT_EQ(down.transform.m[13], down.position.y);
    // The downward list first.
    EXPECT_EQ(list.blocks[0]->instances[0][13], down.position.y);
    EXPECT_EQ(list.blocks[0]->instances[1][13], up.position.y);
    list.releaseBlocks();

    // Turned a quarter: beside the shaft on z, the containers turned with it.
    FreightElevatorEntity* turned = place(BOTTOM_Y, 0, ELEVATOR, 12, 1);
    ASSERT_NE(turned, nullptr);
    // This part has no partner to give it a shaft, so the path length is set by hand and the
    // container is spawned directly.
    turned->segmentLength = 1080;
    turned->spawnContainer(ore, 1, true, turned->list_containerUpwards, turned->emptySlotsInFront_upwards);
    RenderInstanceBlockList turnedList;
    turned->renderContainers(tick, turnedList);
    const FreightContainer& turnedUp = turned->list_containerUpwards.front();
    EXPECT_EQ(turnedUp.position.x, 13.0f);
    EXPECT_EQ(turnedUp.position.z, Z + 2.0f);
    // No tick has run since the spawn, so 990 slots are still ahead: 19.5 + 12 * 90 / 1080 = 20.5.
    EXPECT_EQ(turnedUp.position.y, BOTTOM_Y + 0.5f);
    const Quaternion quarter = eulerDegreesToQuaternion(0.0f, 90.0f, 0.0f);
    EXPECT_EQ(turnedUp.rotation.y, quarter.y);
    EXPECT_EQ(turnedUp.rotation.w, quarter.w);
    turnedList.releaseBlocks();
}

TEST_F(FreightTransport, TheWorkerDrawsTheContainersOfShownChunks) {
    auto [bottom, top] = operatingPair();
    load(*bottom, ore, 3);
    // The chunk has to be marked as in view and also stand in the distance list for its containers
    // to be drawn here.
    eastChunk->isWithinCameraFrustum = 1;
    chunkManager->vec_chunksByDistance[0].push_back(eastChunk);
    step(1);
    EXPECT_EQ(buildingManager->freightContainerRenderList.instanceCount(), 1u);
    // The step has already moved the tick on by one, so the drawing belongs to the tick before.
    EXPECT_EQ(bottom->lastRenderedTick, static_cast<int64_t>(tick - 1));
    // Takes the chunk out of the list again, so the entry added by this test does not outlive it.
    std::erase(chunkManager->vec_chunksByDistance[0], eastChunk);
}

}  // namespace
