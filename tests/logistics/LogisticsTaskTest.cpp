// The logistics tasks: what they leave free and what they tell their carriers when their
// amounts change.
#include <gtest/gtest.h>

#include <string>

#include "tests/logistics/LogisticsTestSupport.h"

namespace {

using LogisticsTasks = LogisticsWorld;

// An offer's growth is handed to carriers already under way only when nothing of the old amount
// was unreserved. The first half has the old 10 wholly taken and sees the 5 new ones passed on;
// the second leaves 2 free and sees no reservation move.
TEST_F(LogisticsTasks, ARaisedProviderOffersTheRestNearestFirstOnlyWhenItsOldAmountWasTaken) {
    auto [source, sink] = route(10, 100, 100, 0);
    ProviderInfo* provider = providerOf(source, plate);
    DeliveryRequest* request = requestOf(sink, plate);

    // The far carrier takes 6, the near one the other 4; both could carry 10.
    TestCarrier& far = carrier(0, 30, 6);
    TestCarrier& nearer = carrier(0, 3, 10);
    send(far, from(provider), to(request));
    send(nearer, from(provider), to(request));
    // Writing the field alone moves no reservation. It gives the far carrier room, so that its
    // staying at 6 after the raise comes from the order of distance and not from a full hold.
    far.capacity = 10;
    EXPECT_EQ(far.reservedItems(), 6);
    EXPECT_EQ(nearer.reservedItems(), 4);
    // The 5 new plates go first to the carrier 3 away, which has room for 6 more: 4 + 5 = 9.
    // Nothing remains for the one 30 away, and 15 - 9 - 6 leaves 0 unreserved.
    provider->updateProviderInfo(15);
    EXPECT_EQ(nearer.reservedItems(), 9);
    EXPECT_EQ(far.reservedItems(), 6);
    EXPECT_EQ(provider->getUnreservedAmount(), 0);

    // Carriers that left part of the old amount free are offered nothing.
    LogisticsParty& other = party(0, 50);
    other.lem.updateProviderInfo(gear, 10);
    sink.lem.increaseItemRequest(gear, 100);
    // Only 8 of the 10 gears fit, which leaves 2 free. At the raise to 15 the carrier could hold
    // 20 and the request wants 100, yet it stays at 8, and 15 - 8 = 7 are free.
    TestCarrier& partial = carrier(0, 50, 8);
    send(partial, from(providerOf(other, gear)), to(requestOf(sink, gear)));
    partial.capacity = 20;
    providerOf(other, gear)->updateProviderInfo(15);
    EXPECT_EQ(partial.reservedItems(), 8);
    EXPECT_EQ(providerOf(other, gear)->getUnreservedAmount(), 7);
}

TEST_F(LogisticsTasks, ALoweredProviderTakesTheExcessFromTheFarthestFirst) {
    auto [source, sink] = route(10, 100, 100, 0);
    ProviderInfo* provider = providerOf(source, plate);
    DeliveryRequest* request = requestOf(sink, plate);
    TestCarrier& nearer = carrier(1, 0, 5);
    TestCarrier& far = carrier(20, 0, 5);
    send(nearer, from(provider), to(request));
    send(far, from(provider), to(request));

    provider->updateProviderInfo(4);
    // 6 to give back: the far carrier's 5 are all it has, so it gives its task up.
    EXPECT_FALSE(far.hasTaskAssigned);
    EXPECT_EQ(far.reservedItems(), 0);
    EXPECT_EQ(far.pickUpTask.task(), nullptr);
    // The sixth item to give back comes from the nearer carrier: 5 - 1 = 4.
    EXPECT_EQ(nearer.reservedItems(), 4);
    // Giving up unlinks a carrier from both ends, although only the provider changed: the request
    // must list one carrier too and expect just its 4.
    EXPECT_EQ(provider->map_assignedTransportEntities.size(), 1u);
    EXPECT_EQ(request->map_assignedTransportEntities.size(), 1u);
    EXPECT_EQ(request->getIncomingItemCount(), 4);
}

TEST_F(LogisticsTasks, ALoweredRequestGivesBackFromUnloadedCarriersFarthestFirstThenFromLoadedOnes) {
    struct Case {
        int32_t loweredTo;
        int32_t nearReserved, farReserved, loadedReserved;
    };
    // Incoming 2 (near, unloaded) + 2 (far, unloaded) + 6 (loaded) = 10.
    const Case cases[] = {{7, 1, 0, 6}, {1, 0, 0, 1}, {10, 2, 2, 6}};
    // Lowered to 7, 3 must go: the far carrier gives its 2, the near one 1, the loaded one
    // nothing. Lowered to 1, 9 must go: the unloaded ones give 2 each and the loaded one 5 of its
    // 6. Lowered to 10, a decrease by 0, nothing moves.
    for (const Case& c : cases) {
        LogisticsParty& source = party(0, 0);
        LogisticsParty& sink = party(0, 100);
        source.lem.updateProviderInfo(plate, 50);
        sink.lem.increaseItemRequest(plate, 10);
        ProviderInfo* provider = providerOf(source, plate);
        DeliveryRequest* request = requestOf(sink, plate);
        TestCarrier& loaded = carrier(0, 0, 6);
        send(loaded, from(provider), to(request));
        // Loading comes before the other two are sent: the provider's 50 fall to 44, while the
        // request goes on counting these 6 as incoming.
        loaded.pickUpTask.pickUpItems(loaded);
        TestCarrier& nearer = carrier(1, 0, 2);
        TestCarrier& far = carrier(9, 0, 2);
        send(nearer, from(provider), to(request));
        send(far, from(provider), to(request));
        ASSERT_EQ(request->getIncomingItemCount(), 10);

        request->decreaseRequest(10 - c.loweredTo);
        EXPECT_EQ(request->requestedAmount, c.loweredTo);
        EXPECT_EQ(nearer.reservedItems(), c.nearReserved) << c.loweredTo;
        EXPECT_EQ(far.reservedItems(), c.farReserved) << c.loweredTo;
        EXPECT_EQ(loaded.reservedItems(), c.loadedReserved) << c.loweredTo;
        EXPECT_EQ(far.hasTaskAssigned, c.farReserved > 0) << c.loweredTo;
        // A cut lowers what the loaded carrier will hand over, not what it holds: in the second
        // case it is reserved for 1 with 6 still aboard.
        EXPECT_EQ(loaded.carryingItems, 6);
        // What the unloaded carriers gave back is free at the provider again.
        EXPECT_EQ(provider->getUnreservedAmount(), 44 - c.nearReserved - c.farReserved) << c.loweredTo;
        // Parties and carriers stay in the fixture until TearDown, so each case withdraws its
        // offer and its request before the next one sets up its own.
        source.lem.deRegisterAll();
        sink.lem.deRegisterAll();
    }
}

TEST_F(LogisticsTasks, AnEmptiedStorageSlotOffersItsPlacesToUnloadedDroppersNearestFirst) {
    LogisticsParty& source = party(0, 0);
    LogisticsParty& store = party(50, 0);
    source.lem.updateProviderInfo(plate, 100);
    store.lem.registerStorageSlotInfo(plate, 10, 7);
    // 6 of the 10 places are filled, which leaves exactly 4 for the two carriers' 2 each. Their
    // capacity is raised only after they have reserved, so that both have room when places come
    // free.
    store.lem.updateItemCountInStorageSlot(7, plate, 6);
    StorageSlotInfo* slot = slotOf(store, 7);
    TestCarrier& far = carrier(0, 20, 2);
    TestCarrier& nearer = carrier(0, 2, 2);
    send(far, from(providerOf(source, plate)), to(slot));
    send(nearer, from(providerOf(source, plate)), to(slot));
    far.capacity = 10;
    nearer.capacity = 10;
    EXPECT_EQ(slot->getUnreservedSpace(), 0);

    store.lem.updateItemCountInStorageSlot(7, plate, 1);
    // With 1 item in the slot 9 places are open, 4 of them reserved. The other 5 go to the nearer
    // carrier, 2 + 5 = 7, and none are left for the far one.
    EXPECT_EQ(nearer.reservedItems(), 7);
    EXPECT_EQ(far.reservedItems(), 2);
    EXPECT_EQ(slot->getUnreservedSpace(), 0);

    // Filled beyond the space left for them, the slot takes back from the farthest first.
    store.lem.updateItemCountInStorageSlot(7, plate, 3);
    // 3 items leave 7 places for 9 incoming ones, so 2 must be given back. They are the far
    // carrier's whole reservation, hence it loses its task too.
    EXPECT_EQ(far.reservedItems(), 0);
    EXPECT_FALSE(far.hasTaskAssigned);
    EXPECT_EQ(nearer.reservedItems(), 7);
}

// A task keeps its carriers' reservations summed as they change; the sum must always be what
// a walk over its carriers gives, through raises, cuts, give-ups and a carrier that is gone.
TEST_F(LogisticsTasks, ATasksReservedSumFollowsItsCarriersThroughEveryChange) {
    auto [source, sink] = route(30, 100);
    ProviderInfo* provider = providerOf(source, plate);
    DeliveryRequest* request = requestOf(sink, plate);
    // Counts anew from the listed carriers, so that the sum the task keeps is checked against one
    // that does not depend on it.
    const auto walked = [](const LogisticsTask& task) {
        int32_t sum = 0;
        for (const auto& [entityId, entity] : task.map_assignedTransportEntities) {
            sum += entity->reservedItems();
        }
        return sum;
    };
    const auto expectSumsWalked = [&](const char* step) {
        EXPECT_EQ(provider->sumOfReservedItems(), walked(*provider)) << step;
        EXPECT_EQ(request->getIncomingItemCount(), walked(*request)) << step;
    };
    TestCarrier& near = carrier(1, 0, 8);
    TestCarrier& middle = carrier(5, 0, 8);
    TestCarrier& far = carrier(20, 0, 8);
    send(near, from(provider), to(request));
    send(middle, from(provider), to(request));
    send(far, from(provider), to(request));
    ASSERT_EQ(request->getIncomingItemCount(), 24);
    expectSumsWalked("sent");
    // 24 are reserved and 12 stay on offer: the carrier at 20 loses its 8 and its task, the one at
    // 5 loses 4 of its 8. The request's sum must follow a cut made at the provider.
    provider->updateProviderInfo(12);
    EXPECT_EQ(provider->sumOfReservedItems(), 12);
    expectSumsWalked("provider cut");
    // 12 are incoming against the 99 still asked for, so no reservation has to shrink.
    request->decreaseRequest(1);
    expectSumsWalked("request cut");
    request->increaseRequest(10);
    expectSumsWalked("request raised");
    // A carrier freed while its tasks still list it leaves their lists and sums.
    ASSERT_FALSE(request->map_assignedTransportEntities.empty());
    const LogisticsTransportEntity* gone = request->map_assignedTransportEntities.begin()->second;
    // Both numbers must be read before the erase, which destroys the carrier: gone dangles
    // afterwards, as does whichever of near, middle and far named it. A reservation above 0 is
    // asserted because otherwise the comparison would hold even if nothing were subtracted.
    const int32_t before = request->getIncomingItemCount();
    const int32_t leaving = gone->reservedItems();
    ASSERT_GT(leaving, 0);
    std::erase_if(carriers, [&](const auto& held) { return held.get() == gone; });
    EXPECT_EQ(request->getIncomingItemCount(), before - leaving);
    expectSumsWalked("carrier gone");
}

TEST_F(LogisticsTasks, DebugTextsNameTheTaskItsItemItsAmountAndItsCarriers) {
    auto [source, sink] = route(20, 12, 5, 0);
    ProviderInfo* provider = providerOf(source, plate);
    DeliveryRequest* request = requestOf(sink, plate);
    send(carrier(0, 0, 4), from(provider), to(request));
    send(carrier(0, 1, 4), from(provider), to(request));
    // The amounts shown are the whole request and the whole offer, 12 and 20, not what is left of
    // them: the two carriers have reserved 8 of each.
    EXPECT_EQ(request->getDebugInformation(),
              "[DelReq(" + std::to_string(request->id) + "), (req:it__plate/12), (inc_transports:2/inc_items:8)]");
    EXPECT_EQ(provider->getDebugInformation(),
              "[PasProv(" + std::to_string(provider->id) + "), (available:it__plate/20), (inc_transports:2/res_items:8)]");
    sink.lem.registerStorageSlotInfo(gear, 9, 3);
    StorageSlotInfo* slot = slotOf(sink, 3);
    // No item count was reported for this slot, so its content reads 0 beside the capacity of 9.
    EXPECT_EQ(slot->getDebugInformation(), "[StorageSlot(" + std::to_string(slot->id) +
                                               "), lock/capacity/content(it__gear/9/0), inc_transports:0, inc_items:0, "
                                               "out_items:0");
    // Ids carry their kind's tag.
    EXPECT_EQ(entityIdTag(provider->id), EntityIdTag::PROVIDER_INFO);
    EXPECT_EQ(entityIdTag(request->id), EntityIdTag::DELIVERY_REQUEST);
    EXPECT_EQ(entityIdTag(slot->id), EntityIdTag::STORAGE_SLOT_INFO);
}

}  // namespace
