// A carrier's transport task: what it reserves, when it gives its task up and what it does
// with items left aboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/logistics/LogisticsTestSupport.h"

namespace {

using LogisticsCarriers = LogisticsWorld;

TEST_F(LogisticsCarriers, AReservationFollowsTheRequestAndTheProviderWhileOnTheWayToThePickUp) {
    // The reservation is the smallest of offer, request and hold: min(50, 3, 10) = 3. Raising the
    // request by 4 lifts it to 7 at once, since the drone has not loaded yet and still has room.
    auto [source, sink] = route(50, 3);
    TestCarrier& drone = carrier(0, 0, 10);
    send(drone, from(providerOf(source, plate)), to(requestOf(sink, plate)));
    EXPECT_EQ(drone.reservedItems(), 3);
    EXPECT_EQ(drone.itemTemplateToMove, plate);
    EXPECT_EQ(drone.undocks, 1);
    EXPECT_EQ(drone.flags, 0);
    // carrier() put the drone among the available ones; starting a task must take it out of that
    // list.
    EXPECT_TRUE(logisticsSystemManager->map_availableTransportEntities.empty());
    sink.lem.increaseItemRequest(plate, 4);
    EXPECT_EQ(drone.reservedItems(), 7);

    struct Case {
        int32_t providerTo;
        bool keepsTask;
        int32_t reserved;
    };
    // All 5 gears on offer are reserved beforehand. With the offer at 0 nothing remains to fetch
    // and the carrier gives its task up; with 3 it goes on for a smaller load. The request's
    // incoming count must follow in both cases, though only the provider was changed.
    for (const Case c : {Case{0, false, 0}, Case{3, true, 3}}) {
        LogisticsParty& offering = party(0, 5);
        LogisticsParty& asking = party(5, 5);
        offering.lem.updateProviderInfo(gear, 5);
        asking.lem.increaseItemRequest(gear, 10);
        TestCarrier& all = carrier(0, 5, 10);
        send(all, from(providerOf(offering, gear)), to(requestOf(asking, gear)));
        ASSERT_EQ(all.reservedItems(), 5);
        providerOf(offering, gear)->updateProviderInfo(c.providerTo);
        EXPECT_EQ(all.hasTaskAssigned, c.keepsTask) << c.providerTo;
        EXPECT_EQ(all.reservedItems(), c.reserved) << c.providerTo;
        EXPECT_EQ(requestOf(asking, gear)->getIncomingItemCount(), c.reserved) << c.providerTo;
        offering.lem.deRegisterAll();
        asking.lem.deRegisterAll();
    }
}

TEST_F(LogisticsCarriers, ItemsLeftAboardMakeTheCarrierOneThatMustEmptyItsInventory) {
    auto [source, sink] = route(50, 6);
    TestCarrier& drone = carrier(0, 0, 10);
    send(drone, from(providerOf(source, plate)), to(requestOf(sink, plate)));
    drone.pickUpTask.pickUpItems(drone);
    EXPECT_EQ(drone.carryingItems, 6);
    EXPECT_EQ(source.pickedUp, 6);
    // What was loaded leaves the offer, 50 - 6 = 44, and the provider no longer lists the carrier.
    // From here on the request is the only end of the route that still counts it.
    EXPECT_EQ(providerOf(source, plate)->availableAmount, 44);
    EXPECT_TRUE(providerOf(source, plate)->map_assignedTransportEntities.empty());

    // Abandoned on the way to the drop-off, the items and their kind stay aboard.
    drone.deAssignTaskWhileOnRouteToDropOff(true);
    EXPECT_EQ(drone.carryingItems, 6);
    EXPECT_EQ(drone.itemTemplateToMove, plate);
    EXPECT_EQ(drone.flags, LogisticsTransportEntity::FLAG_MUST_EMPTY_INVENTORY);
    EXPECT_EQ(logisticsSystemManager->map_transportEntitiesWhichRequireInventoryEmptying.count(drone.id), 1u);
    EXPECT_EQ(requestOf(sink, plate)->getIncomingItemCount(), 0);

    // A request for 4 takes 4 of the 6; the other 2 wait for the next request.
    sink.lem.decreaseItemRequest(plate, 2);
    // The tick finds the drone a drop-off by itself, without send() and without a pick-up. Once it
    // has a task again, it leaves the list of those that must empty their inventory.
    assignmentTick();
    EXPECT_TRUE(logisticsSystemManager->map_transportEntitiesWhichRequireInventoryEmptying.empty());
    EXPECT_EQ(drone.reservedItems(), 4);
    drone.completeDropOff();
    EXPECT_EQ(sink.delivered, 4);
    EXPECT_EQ(requestOf(sink, plate)->requestedAmount, 0);
    EXPECT_EQ(drone.carryingItems, 2);
    EXPECT_FALSE(drone.hasTaskAssigned);
    EXPECT_EQ(logisticsSystemManager->map_transportEntitiesWhichRequireInventoryEmptying.count(drone.id), 1u);

    sink.lem.increaseItemRequest(plate, 2);
    assignmentTick();
    drone.completeDropOff();
    EXPECT_EQ(sink.delivered, 6);
    // Only with the last item gone are the item kind, the pick-up mark, the flag and the manager's
    // listing reset. After the first drop-off, with 2 left, the drone had to stay listed.
    EXPECT_EQ(drone.carryingItems, 0);
    EXPECT_EQ(drone.itemTemplateToMove, nullptr);
    EXPECT_FALSE(drone.pickUpCompleted);
    EXPECT_EQ(drone.flags, 0);
    EXPECT_TRUE(logisticsSystemManager->map_transportEntitiesWhichRequireInventoryEmptying.empty());
}

TEST_F(LogisticsCarriers, AHandOverThatFindsNoMatchingRequestHandsNothingAndLeavesNoListing) {
    auto [source, sink] = route(50, 4);
    TestCarrier& drone = carrier(0, 0, 10);
    send(drone, from(providerOf(source, plate)), to(requestOf(sink, plate)));
    drone.pickUpTask.pickUpItems(drone);
    // Aboard are gears now, which the target does not ask for.
    drone.itemTemplateToMove = gear;
    LogCapture log;
    drone.completeDropOff();
    // The whole list is compared, so this message and no other may be logged. The drop-off still
    // ends the task: the plate request keeps its 4 but no longer lists the drone.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"LogisticsEntityManager::deliverItems: no matching request found! 01"});
    EXPECT_EQ(sink.delivered, 0);
    EXPECT_EQ(requestOf(sink, plate)->requestedAmount, 4);
    EXPECT_TRUE(requestOf(sink, plate)->map_assignedTransportEntities.empty());
    EXPECT_FALSE(drone.hasTaskAssigned);
}

TEST_F(LogisticsCarriers, ASecondStartIsLoggedAndASavedRecordRestoresTheLinks) {
    auto [source, sink] = route(50, 8);
    TestCarrier& drone = carrier(0, 0, 5);
    send(drone, from(providerOf(source, plate)), to(requestOf(sink, plate)));
    LogCapture log;
    // The task from send() is still assigned, so this start must be reported. Only the first
    // message is pinned; others may follow it.
    drone.startTask(false);
    ASSERT_FALSE(log.messages().empty());
    EXPECT_EQ(log.messages().front(), "LogisticsTransportEntity::startTask: task already assigned!");

    const LogisticsSystemTransportEntityData record = drone.toSavegameData();
    EXPECT_EQ(record.pickUp_relatedProviderInfoId, providerOf(source, plate)->id);
    EXPECT_EQ(record.dropOff_relatedDeliveryRequestId, requestOf(sink, plate)->id);
    EXPECT_EQ(record.itemTemplateIdToMove, plate->id);
    // This carrier lives on the stack, not in the fixture's list, so it is destroyed before
    // TearDown runs. It has an id of its own, unlike the one whose record it takes over.
    TestCarrier restored({0, 0, 0}, 5);
    LogisticsSystemTransportEntityData missing = record;
    // No task bears this id, so the lookup fails. That may cost one message and this one link;
    // provider, request and item kind are restored all the same.
    missing.pickUp_relatedActiveProviderTaskId = 12345;
    LogCapture restoreLog;
    restored.initFromSavegameData(missing);
    EXPECT_EQ(restoreLog.messages(), std::vector<std::string>{"LogisticsTransportEntity::initFromSavegameData err1"});
    EXPECT_EQ(restored.pickUpTask.providerInfo, providerOf(source, plate));
    EXPECT_EQ(restored.pickUpTask.activeProviderTask, nullptr);
    EXPECT_EQ(restored.dropOffTask.deliveryRequest, requestOf(sink, plate));
    EXPECT_EQ(restored.itemTemplateToMove, plate);
    // A link that was not found is saved as 0, so the unknown id does not travel on into the next
    // record.
    EXPECT_EQ(restored.toSavegameData().pickUp_relatedActiveProviderTaskId, 0u);
}

}  // namespace
