// The manager's tick: which carrier serves which demand from which supply, its part of the
// desync hash, and what is left after a carrier or a task goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/logistics/LogisticsTestSupport.h"

namespace {

using LogisticsAssignment = LogisticsWorld;

// A carrier without a task that holds items of the kind.
void loadWithoutTask(TestCarrier& entity, ItemTemplate* item, int32_t count) {
    // The load is set by hand, as if picked up earlier: no supply loses items for it. Registering
    // then puts the carrier among those the manager has to find a drop-off for.
    entity.itemTemplateToMove = item;
    entity.carryingItems = count;
    entity.pickUpCompleted = true;
    entity.registerAsEntityThatNeedsToEmptyInventory();
}

TEST_F(LogisticsAssignment, WithoutAvailableCarriersOnlyCarriersWithItemsAboardGetADropOff) {
    LogisticsParty& source = party(0, 0);
    LogisticsParty& sink = party(10, 0);
    source.lem.updateProviderInfo(plate, 10);
    source.lem.increaseActiveItemProviderTask(gear, 5);
    sink.lem.registerStorageSlotInfo(gear, 20, 1);
    sink.lem.increaseItemRequest(plate, 5);
    TestCarrier& emptying = carrier(3, 0, 10, false);
    // 3 plates aboard against a request for 5, so 2 stay open. The idle carrier stands right at
    // the source but is not available, so the gears stay where they are in this tick.
    loadWithoutTask(emptying, plate, 3);
    TestCarrier& idle = carrier(0, 0, 10, false);

    assignmentTick();
    EXPECT_EQ(emptying.dropOffTask.deliveryRequest, requestOf(sink, plate));
    EXPECT_EQ(emptying.reservedItems(), 3);
    EXPECT_EQ(emptying.flags, 0);
    EXPECT_TRUE(logisticsSystemManager->map_transportEntitiesWhichRequireInventoryEmptying.empty());
    EXPECT_FALSE(idle.hasTaskAssigned);
    EXPECT_TRUE(activeOf(source, gear)->map_assignedTransportEntities.empty());
    EXPECT_EQ(requestOf(sink, plate)->getIncomingItemCount(), 3);

    // The next available carrier serves the rest of the request first, then the active
    // provider.
    idle.setAvailable(true);
    // Both carriers stand on the same spot. The first gets the 2 plates still open, the second all
    // 5 gears, which nobody requested and which therefore go to the storage slot.
    TestCarrier& second = carrier(0, 0, 10);
    assignmentTick();
    EXPECT_EQ(idle.pickUpTask.providerInfo, providerOf(source, plate));
    EXPECT_EQ(idle.reservedItems(), 2);
    EXPECT_EQ(second.pickUpTask.activeProviderTask, activeOf(source, gear));
    EXPECT_EQ(second.dropOffTask.storageSlotInfo, slotOf(sink, 1));
    EXPECT_EQ(second.reservedItems(), 5);
    EXPECT_TRUE(logisticsSystemManager->map_availableTransportEntities.empty());
}

TEST_F(LogisticsAssignment, ActiveProvidersBeatPassiveOnesAndTiesGoToTheLowerId) {
    LogisticsParty& sink = party(0, 0);
    LogisticsParty& farActive = party(100, 0);
    LogisticsParty& nearPassive = party(1, 0);
    // One plate is wanted, with a passive provider 1 away and an active one 100 away: the kind of
    // supply decides before the distance does.
    sink.lem.increaseItemRequest(plate, 1);
    nearPassive.lem.updateProviderInfo(plate, 5);
    farActive.lem.increaseActiveItemProviderTask(plate, 5);
    TestCarrier& drone = carrier(1, 0, 10);
    assignmentTick();
    EXPECT_EQ(drone.pickUpTask.activeProviderTask, activeOf(farActive, plate));
    EXPECT_EQ(drone.pickUpTask.providerInfo, nullptr);

    // Two providers five blocks from the request, two carriers five blocks from them.
    sink.lem.increaseItemRequest(gear, 1);
    LogisticsParty& west = party(-5, 0);
    LogisticsParty& east = party(5, 0);
    west.lem.updateProviderInfo(gear, 5);
    east.lem.updateProviderInfo(gear, 5);
    // The tie is decided by id, so the test first makes sure that the west provider has the lower
    // one.
    ASSERT_LT(providerOf(west, gear)->id, providerOf(east, gear)->id);
    TestCarrier& lower = carrier(-5, 5, 10);
    TestCarrier& higher = carrier(-5, -5, 10);
    // Asked before the tick, which takes the winner out of the available carriers. One gear is
    // wanted, so the other carrier then stays without a task.
    EXPECT_EQ(logisticsSystemManager->findNearestAvailableTransportEntity({-5, 0, 0}), &lower);
    assignmentTick();
    EXPECT_EQ(lower.pickUpTask.providerInfo, providerOf(west, gear));
    EXPECT_FALSE(higher.hasTaskAssigned);
}

TEST_F(LogisticsAssignment, ARequestTakesEveryCarrierItNeedsInOneTick) {
    // 20 plates offered, 10 wanted. Two carriers of 4 cover 8 in the first tick, and the third
    // reserves the last 2 although it could carry 4. The provider then has 20 - 10 = 10
    // unreserved.
    auto [source, sink] = route(20, 10);
    TestCarrier& first = carrier(0, 1, 4);
    TestCarrier& second = carrier(0, 2, 4);
    assignmentTick();
    EXPECT_TRUE(first.hasTaskAssigned);
    EXPECT_TRUE(second.hasTaskAssigned);
    EXPECT_EQ(requestOf(sink, plate)->getIncomingItemCount(), 8);
    // The request waits for the next free carrier.
    TestCarrier& third = carrier(0, 3, 4);
    assignmentTick();
    EXPECT_EQ(third.reservedItems(), 2);
    EXPECT_EQ(providerOf(source, plate)->getUnreservedAmount(), 10);
}

TEST_F(LogisticsAssignment, ACarrierWithItemsAboardPrefersAnOpenRequestToAFreeSlot) {
    LogisticsParty& store = party(0, 0);
    LogisticsParty& sink = party(50, 0);
    // The slot is at the carriers' own position with room for 10, while the request is 50 away and
    // wants 2. The request still wins, and the carrier reserves 2 of its 6 plates; the other 4
    // wait for a later tick.
    store.lem.registerStorageSlotInfo(plate, 10, 4);
    TestCarrier& both = carrier(0, 0, 10, false);
    loadWithoutTask(both, plate, 6);
    TestCarrier& gears = carrier(0, 0, 10, false);
    loadWithoutTask(gears, gear, 2);
    sink.lem.increaseItemRequest(plate, 2);
    assignmentTick();
    EXPECT_EQ(both.dropOffTask.deliveryRequest, requestOf(sink, plate));
    EXPECT_EQ(both.dropOffTask.storageSlotInfo, nullptr);
    EXPECT_EQ(both.reservedItems(), 2);
    // Nothing takes gears: that carrier waits.
    EXPECT_FALSE(gears.hasTaskAssigned);
    EXPECT_EQ(logisticsSystemManager->map_transportEntitiesWhichRequireInventoryEmptying.count(gears.id), 1u);
    // Without a request the free slot takes the rest.
    both.completeDropOff();
    assignmentTick();
    EXPECT_EQ(both.dropOffTask.storageSlotInfo, slotOf(store, 4));
    EXPECT_EQ(both.reservedItems(), 4);
}

TEST_F(LogisticsAssignment, ARemovedRequestSendsLoadedCarriersToEmptyAndFreesTheOthersReservations) {
    auto [source, sink] = route(20, 8);
    TestCarrier& loaded = carrier(0, 0, 4);
    TestCarrier& unloaded = carrier(0, 1, 4);
    assignmentTick();
    // After the pick-up the provider holds 16, of which the unloaded carrier still reserves 4,
    // hence 12. Removing the request gives those 4 back. The loaded carrier's plates have already
    // left the supply, so it has to empty itself instead.
    loaded.pickUpTask.pickUpItems(loaded);
    ASSERT_EQ(providerOf(source, plate)->getUnreservedAmount(), 12);
    sink.lem.deRegisterAll();
    EXPECT_TRUE(logisticsSystemManager->list_deliveryRequests.empty());
    EXPECT_EQ(loaded.carryingItems, 4);
    EXPECT_EQ(logisticsSystemManager->map_transportEntitiesWhichRequireInventoryEmptying.count(loaded.id), 1u);
    EXPECT_FALSE(unloaded.hasTaskAssigned);
    // Losing its task does not make a carrier available again.
    EXPECT_EQ(unloaded.flags, 0);
    EXPECT_EQ(providerOf(source, plate)->getUnreservedAmount(), 16);
    EXPECT_TRUE(providerOf(source, plate)->map_assignedTransportEntities.empty());
}

TEST_F(LogisticsAssignment, StorageSlotsTakeWhatIsPushedOutGiveItToRequestsAndReleaseTheirCarriers) {
    LogisticsParty& source = party(0, 0);
    LogisticsParty& store = party(10, 0);
    LogisticsParty& sink = party(20, 0);
    store.lem.registerStorageSlotInfo(gear, 10, 1);
    StorageSlotInfo* slot = slotOf(store, 1);
    source.lem.increaseActiveItemProviderTask(gear, 4);
    TestCarrier& pusher = carrier(0, 0, 10);
    assignmentTick();
    ASSERT_EQ(pusher.dropOffTask.storageSlotInfo, slot);
    // Space is reserved at the assignment, before anything arrives: 10 - 4 = 6.
    EXPECT_EQ(slot->getUnreservedSpace(), 6);
    // Taking all it pushes out ends the active provider task.
    pusher.pickUpTask.pickUpItems(pusher);
    EXPECT_EQ(activeOf(source, gear), nullptr);
    EXPECT_TRUE(logisticsSystemManager->map_activeProviderTasks.empty());
    // The delivery turns reserved space into stored items. The carrier is not available
    // afterwards, so the stages below each bring a new one.
    pusher.completeDropOff();
    EXPECT_EQ(slot->itemCount, 4);
    EXPECT_EQ(store.delivered, 4);
    EXPECT_EQ(pusher.flags, 0);

    sink.lem.increaseItemRequest(gear, 3);
    TestCarrier& fetcher = carrier(10, 0, 10);
    assignmentTick();
    ASSERT_EQ(fetcher.pickUpTask.storageSlotInfo, slot);
    fetcher.pickUpTask.pickUpItems(fetcher);
    EXPECT_EQ(slot->itemCount, 1);
    EXPECT_EQ(store.pickedUp, 3);

    // The request grows to 4 with 3 on the way, so the picker comes for the one gear left in the
    // slot. That covers the request, and the 2 gears pushed out next go to the same slot for
    // storage.
    sink.lem.increaseItemRequest(gear, 1);
    TestCarrier& picker = carrier(10, 1, 10);
    assignmentTick();
    ASSERT_EQ(picker.pickUpTask.storageSlotInfo, slot);
    source.lem.increaseActiveItemProviderTask(gear, 2);
    TestCarrier& dropper = carrier(0, 1, 10);
    assignmentTick();
    ASSERT_EQ(dropper.dropOffTask.storageSlotInfo, slot);

    // The slot goes: its picker leaves the request, its dropper the active provider.
    store.lem.deRegisterStorageSlotInfo(1);
    EXPECT_EQ(logisticsSystemManager->getStorageSlotInfosForItem(gear->id), nullptr);
    EXPECT_FALSE(picker.hasTaskAssigned);
    EXPECT_FALSE(dropper.hasTaskAssigned);
    EXPECT_TRUE(activeOf(source, gear)->map_assignedTransportEntities.empty());
    // The carrier left is the fetcher. Its 3 gears are already aboard, so it no longer depends on
    // the slot.
    EXPECT_EQ(requestOf(sink, gear)->map_assignedTransportEntities.size(), 1u);
    EXPECT_EQ(requestOf(sink, gear)->getIncomingItemCount(), 3);
}

TEST_F(LogisticsAssignment, WithDesyncTheSlotHoldsTheFoldedStateAndWithoutItNothingIsAdded) {
    LogisticsParty& source = party(0, 0);
    LogisticsParty& sink = party(10, 0);
    source.lem.updateProviderInfo(plate, 20);
    source.lem.increaseActiveItemProviderTask(gear, 3);
    sink.lem.increaseItemRequest(plate, 5);
    carrier(0, 0, 4);
    carrier(0, 0, 4, false);
    // After this tick the state stands still: one carrier is taken and the other is not available.
    // The calls further down therefore hash the same state that is computed here by hand.
    assignmentTick();
    const DeliveryRequest* request = requestOf(sink, plate);
    const ActiveProviderTask* active = activeOf(source, gear);

    // Rotates right by 7 bits. Rotating after each addition makes the result depend on the order
    // of the values, which a plain sum would not.
    const auto rot = [](uint64_t value) { return (value >> 7) | (value << 57); };
    const auto task = [&rot](const LogisticsTask& each, uint64_t itemId, int32_t amount) {
        uint64_t t = rot(each.id);
        t = rot(t + each.parentEntity->id);
        t = rot(t + 0);
        t = rot(t + each.map_assignedTransportEntities.size());
        return rot(rot(itemId) + static_cast<uint64_t>(amount)) + t;
    };
    const uint64_t running = 0x0123456789abcdefULL;
    // Three tasks, two carriers, none available, none emptying.
    uint64_t expected = rot(rot(rot(rot(running + 3) + 2) + 0) + 0);
    // The provider counts among the three tasks but has no part of its own here. The request adds
    // its full 5, not the 1 still open after a carrier of 4 is assigned.
    expected += task(*request, plate->id, 5);
    expected = rot(expected + 1);
    expected += task(*active, gear->id, 3);
    expected = rot(rot(expected + 1) + 0);

    uint64_t hash = running;
    uint64_t slot = 0;
    logisticsSystemManager->lockstep_tickUpdate(&hash, &slot);
    EXPECT_EQ(hash, expected);
    EXPECT_EQ(slot, expected);
    // With a null slot nothing is folded in, so the hash must come back as it went in.
    hash = running;
    logisticsSystemManager->lockstep_tickUpdate(&hash, nullptr);
    EXPECT_EQ(hash, running);
}

TEST_F(LogisticsAssignment, EqualEventsGiveEqualHashStreams) {
    // Six ticks that each add demand, a gear to push out and a carrier for 2. The running hash is
    // handed from tick to tick, so an early difference carries into the later entries.
    const auto play = [this] {
        LogisticsParty& source = party(0, 0);
        LogisticsParty& sink = party(10, 0);
        source.lem.updateProviderInfo(plate, 30);
        sink.lem.registerStorageSlotInfo(gear, 10, 2);
        std::vector<uint64_t> stream;
        uint64_t hash = 0;
        for (int tick = 0; tick < 6; ++tick) {
            sink.lem.increaseItemRequest(plate, 3);
            source.lem.increaseActiveItemProviderTask(gear, 1);
            carrier(static_cast<float>(tick), 0, 2);
            uint64_t slot = 0;
            logisticsSystemManager->lockstep_tickUpdate(&hash, &slot);
            stream.push_back(slot);
        }
        return stream;
    };
    const std::vector<uint64_t> first = play();
    // The world is rebuilt by hand between the runs. Task and parent ids go into the hash, so the
    // streams can match only if the second run hands out the same ids as the first.
    TearDown();
    SetUp();
    EXPECT_EQ(play(), first);
    // Guards against a stream that never changes, which would pass the comparison above.
    EXPECT_NE(first.front(), first.back());
}

TEST_F(LogisticsAssignment, ADemolishedCarrierLeavesItsTasksAndTheManager) {
    auto [source, sink] = route(20, 5);
    TestCarrier& drone = carrier(0, 0, 4);
    assignmentTick();
    ASSERT_TRUE(drone.hasTaskAssigned);
    const uint64_t droneId = drone.id;
    {
        LogCapture log;
        // Two messages, because the carrier still has a task and, being assigned, is in neither of
        // the manager's waiting lists.
        drone.onDemolish();
        EXPECT_EQ(log.messages(),
                  (std::vector<std::string>{
                      "LogisticsTransportEntity::onDemolish: task is still assigned!",
                      "LogisticsTransportEntity::deAssignFromManagerAfterTaskAssignment: called, but nowhere "
                      "assigned! (level 1)"}));
    }
    carriers.clear();
    EXPECT_EQ(logisticsSystemManager->getTransportEntityById(droneId), nullptr);
    EXPECT_TRUE(providerOf(source, plate)->map_assignedTransportEntities.empty());
    EXPECT_EQ(requestOf(sink, plate)->getIncomingItemCount(), 0);
    // The tasks change and are removed without reaching the freed carrier.
    source.lem.updateProviderInfo(plate, 1);
    // The supply has dropped from 20 to 1 and the demand rises from 5 to 7, so the next carrier
    // reserves 1. Both calls go through tasks the freed carrier used to be assigned to.
    sink.lem.increaseItemRequest(plate, 2);
    TestCarrier& next = carrier(0, 0, 4);
    assignmentTick();
    EXPECT_EQ(next.reservedItems(), 1);
    source.lem.deRegisterAll();
    sink.lem.deRegisterAll();
    EXPECT_TRUE(logisticsSystemManager->umap_tasks.empty());
}

TEST_F(LogisticsAssignment, NegativeModifiersAreLoggedAndNeverTurnAReservation) {
    auto [source, sink] = route(20, 5);
    TestCarrier& drone = carrier(0, 0, 10);
    assignmentTick();
    ASSERT_EQ(drone.reservedItems(), 5);
    LogCapture log;
    // The modifier is applied with its sign and logged at each level: 5 + (-3) gives 2, then 2 -
    // (-1) gives 3. The carrier's callbacks log too and leave its reservation at 5.
    sink.lem.increaseItemRequest(plate, -3);
    EXPECT_EQ(requestOf(sink, plate)->requestedAmount, 2);
    sink.lem.decreaseItemRequest(plate, -1);
    EXPECT_EQ(requestOf(sink, plate)->requestedAmount, 3);
    EXPECT_EQ(drone.reservedItems(), 5);
    EXPECT_TRUE(drone.hasTaskAssigned);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "LogisticsEntityManager::increaseItemRequest: negative!",
                  "DeliveryRequest::increaseRequest: modifier must not be negative",
                  "LogisticsTransportEntity::increasedDemandAvailableAtDropOffCallback: internal error",
                  "LogisticsEntityManager::decreaseItemRequest: negative!",
                  "DeliveryRequest::decreaseRequest: modifier must not be negative",
                  "LogisticsTransportEntity::decreasedStorageSpaceAvailableAtDropOffCallback: internal error"}));
    // Called directly, the pick-up callbacks take nothing for a negative or a zero amount.
    EXPECT_EQ(drone.increasedItemsAvailableAtPickUpCallback(-4), 0);
    EXPECT_EQ(drone.decreasedItemsAvailableAtPickUpCallback(0), 0);
    EXPECT_EQ(drone.reservedItems(), 5);
}

}  // namespace
