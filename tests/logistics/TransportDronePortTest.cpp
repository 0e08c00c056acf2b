// Transport drone ports placed, polled and demolished through the exports: the take-off
// column, the drones' trips between two parties, enabling and disabling, the refund.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "foundation/HashFold.h"
#include "tests/logistics/DronePortTestSupport.h"

namespace {

// A party that holds what it holds: it hands over at most its stock, whatever its offer
// says, and keeps what is delivered.
class StockParty : public LogisticsParty {
public:
    using LogisticsParty::LogisticsParty;

    // A stale offer can send a drone for more than there is: asked for 4 with 3 in stock, the
    // party gives 3 and the caller must go by the returned count. The clamp needs stock to be 0 or
    // more, since a lower bound above the upper one is undefined.
    int32_t lem_pickUpItems(ItemTemplate*, int32_t count) override {
        const int32_t given = std::clamp(count, 0, stock);
        stock -= given;
        pickedUp += given;
        return given;
    }
    int32_t lem_deliverItems(ItemTemplate*, int32_t count) override {
        stock += count;
        delivered += count;
        return count;
    }

    // The plates really held, kept apart from the offer in the LEM so that the two can disagree.
    // Whoever takes some out must not let it fall below 0.
    int32_t stock = 0;
};

TEST_F(DronePorts, APortReachingTheTopNeedsNoColumnAndItsDronesWorkAtOnce) {
    TransportDronePortEntity* port = placePort({4, 255, 4});
    ASSERT_NE(port, nullptr);
    // The port is one block high, so its top is at 256 and 256 - 256 leaves no column to reserve.
    // That saves a tick: the drone is available after the first one, where a port with a column
    // needs two.
    EXPECT_EQ(port->reservedAreaHeight, 0);
    runTicks(1);
    const TransportDronePortPollingData record = poll(port->id);
    EXPECT_EQ(record.availableDrones, 1);
    EXPECT_EQ(record.hasTakeOffClearance, 1);
    EXPECT_EQ(port->takeOffArea, nullptr);
}

TEST_F(DronePorts, ABlockedColumnKeepsTheDronesDockedAndIsProbedAgainAfter300Ticks) {
    TransportDronePortEntity* port = placePort();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->reservedAreaHeight, 256 - 21);
    const uint64_t blocker = placeAt(*blockerTemplate, {4, 100, 4});
    ASSERT_NE(blocker, 0u);
    // The first tick probes the column, meets the blocker at y 100 and sets the timer.
    runTicks(1);
    EXPECT_EQ(port->reservedTakeOffPathTimer, 300);
    // These 300 ticks only run the timer down. The next probe falls in the tick after them, so the
    // timer stands at 300 again only after one more.
    runTicks(300);
    TransportDronePortPollingData record = poll(port->id);
    EXPECT_EQ(record.hasTakeOffClearance, 0);
    EXPECT_EQ(record.availableDrones, 0);
    EXPECT_TRUE(droneOf(port).isDockedAtHome);

    // Still blocked at the probe: another 300 ticks.
    runTicks(1);
    EXPECT_EQ(port->reservedTakeOffPathTimer, 300);
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(blocker, DRONE_PORT_PLAYER, 0, 0), 1);
    // 300 ticks of waiting and the one that probes; removing the blocker does not shorten the
    // wait. That no drone is available yet shows the clearance came in the last of them, for the
    // drones offer themselves one tick later.
    runTicks(301);
    record = poll(port->id);
    ASSERT_NE(port->takeOffArea, nullptr);
    EXPECT_EQ(record.hasTakeOffClearance, 1);
    EXPECT_EQ(record.availableDrones, 0);
    runTicks(1);
    EXPECT_EQ(poll(port->id).availableDrones, 1);
    // The column is the port's box from its top to y 256.
    EXPECT_EQ(port->takeOffArea->aabb.y, 21);
    EXPECT_EQ(port->takeOffArea->aabb.y2, 256);
}

TEST_F(DronePorts, EachDockGetsADroneWithItsIndexInTheRenderFlags) {
    // The offsets must be in the template before the port is placed, because placing it makes one
    // drone for each entry. Two entries may be equal; they still give two drones.
    portTemplate->typeSpecificData.transportDronePortData.vec_droneOffsets = {{0, 1, 0}, {0, 1, 0}, {0, 2, 0}};
    TransportDronePortEntity* port = placePort();
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->vec_transportDrones.size(), 3u);
    // The index sits above the low byte: 2 + 256 * i gives 2, 258 and 514.
    const uint16_t flags[3] = {2, 258, 514};
    for (size_t i = 0; i < 3; ++i) {
        const TransportDroneEntity& drone = droneOf(port, i);
        EXPECT_EQ(drone.managedGoRenderingFlags, flags[i]);
        EXPECT_EQ(entityIdTag(drone.id), EntityIdTag::TRANSPORT_DRONE);
        EXPECT_EQ(drone.itemCapacity, 4);
        EXPECT_TRUE(drone.renderSlot.isAssigned());
        EXPECT_EQ(logisticsSystemManager->getTransportEntityById(drone.id), &drone);
    }
    // The third offset is (0, 2, 0): y is 20 + 2 = 22, and x and z are the port's 4 moved by half
    // a block.
    EXPECT_EQ(droneOf(port, 2).position, (Float3{4.5f, 22.0f, 4.5f}));
}

TEST_F(DronePorts, WithoutConstructionMaterialAPortGetsNoDrones) {
    // The port is still placed, but its set-up ends early: it has no drones and its column height
    // stays at -1, where other ports get 0 or more. Asking for a drone's last target must then
    // answer 0 and not reach into the empty list.
    templateManager->map_constructionMaterialItems.clear();
    LogCapture log;
    TransportDronePortEntity* port = placePort();
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->vec_transportDrones.empty());
    EXPECT_EQ(port->reservedAreaHeight, -1);
    EXPECT_EQ(log.count("TransportDronePortEntity::initializeNew: no construction material found!", 2), 1u);
    EXPECT_EQ(transportDronePortEntity_getLastTargetEntityId(port->id, 0), 0u);
}

TEST_F(DronePorts, ADroneFliesATripAndComesHome) {
    TransportDronePortEntity* port = placePort();
    ASSERT_NE(port, nullptr);
    Route trip{landingParty(20, 4), landingParty(4, 20)};
    trip.source.lem.updateProviderInfo(plate, 4);
    trip.sink.lem.increaseItemRequest(plate, 4);
    const TransportDroneEntity& drone = droneOf(port);

    float highest = 0;
    int longestIdle = 0;
    int glide = 0;
    // Called again and again while the ticks run, it keeps the largest values seen, since the
    // height and the timers have moved on by the time the wait ends. Its result says whether the
    // source has handed over all 4 plates.
    const auto observe = [&] {
        highest = std::max(highest, drone.position.y);
        longestIdle = std::max(longestIdle, drone.idleTimerTicks);
        glide = std::max(glide, drone.idleTimerTransitionTotal);
        return trip.source.pickedUp == 4;
    };
    ASSERT_TRUE(runUntil(observe));
    EXPECT_EQ(highest, 40.0f);
    EXPECT_TRUE(drone.pickUpCompleted);
    EXPECT_EQ(drone.carryingItems, 4);
    EXPECT_EQ(drone.assignedInteractionPositionIdx, -1);
    EXPECT_EQ(longestIdle, 3);
    EXPECT_EQ(glide, 4);
    // The glide ends a block above the landing place.
    ASSERT_TRUE(runUntil([&] { return observe(), drone.idleTimerTransition == 0 && drone.idleTimerTicks == 0; }));
    EXPECT_EQ(drone.position, (Float3{20, 23, 4}));

    ASSERT_TRUE(runUntil([&] { return trip.sink.delivered == 4; }));
    // The last target outlives the task: the drone has none any more, yet the sink is still
    // reported.
    EXPECT_EQ(transportDronePortEntity_getLastTargetEntityId(port->id, 0), trip.sink.id);
    // Beyond the last drone and below the first: the nearest drone.
    EXPECT_EQ(transportDronePortEntity_getLastTargetEntityId(port->id, 5), trip.sink.id);
    EXPECT_EQ(transportDronePortEntity_getLastTargetEntityId(port->id, -3), trip.sink.id);
    EXPECT_FALSE(drone.hasTaskAssigned);
    EXPECT_EQ(drone.carryingItems, 0);

    ASSERT_TRUE(runUntil([&] { return drone.isDockedAtHome; }));
    EXPECT_EQ(drone.position, port->dockPosition(0));
    EXPECT_EQ(drone.managedGoRenderingFlags, 2);
    // Docking alone does not make the drone available; it offers itself in the following tick.
    runTicks(1);
    EXPECT_EQ(poll(port->id).availableDrones, 1);

    // The hashes as folded by hand: the drone docked and available, nothing aboard.
    const uint64_t dronePart = hashFold(hashFold(hashFold(0, 1), 0), 4);
    uint64_t taskPart = 0;
    for (uint64_t value : {0ULL, 0ULL, 0ULL, ~0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL}) {
        taskPart = hashFold(taskPart, value);
    }
    const uint64_t full = hashFold(hashFold(0, drone.id), 1) + dronePart + taskPart;
    EXPECT_EQ(drone.computeDesyncHash(), dronePart);
    EXPECT_EQ(drone.computeFullDesyncHash(), full);
    const uint64_t portPart =
        hashFold(hashFold(hashFold(0, 256 - 21), port->takeOffArea->id), 0);
    // The port folds its own values and then adds the full hash of its drone, so a change in the
    // drone's state shows in the port's hash too.
    EXPECT_EQ(port->calculateHash_entitySpecific(), portPart + full);
}

TEST_F(DronePorts, ALoweredRequestLeavesTheDroneToEmptyAndItsLoadIsRefunded) {
    TransportDronePortEntity* port = placePort();
    ASSERT_NE(port, nullptr);
    Route trip{landingParty(20, 4), landingParty(4, 20)};
    trip.source.lem.updateProviderInfo(plate, 4);
    trip.sink.lem.increaseItemRequest(plate, 4);
    const TransportDroneEntity& drone = droneOf(port);
    ASSERT_TRUE(runUntil([&] { return drone.hasTaskAssigned; }));

    // Away: demolition is refused, and only the local player asked to hear it is told.
    EXPECT_EQ(buildingManager_demolishBuildableWrapper(port->id, DRONE_PORT_PLAYER, 0, 0), 0);
    EXPECT_TRUE(dronePortMessages().empty());
    EXPECT_EQ(buildingManager_demolishBuildableWrapper(port->id, DRONE_PORT_PLAYER, 0, 1), 0);
    EXPECT_EQ(dronePortMessages(), std::vector<int32_t>{2106});

    ASSERT_TRUE(runUntil([&] { return drone.pickUpCompleted; }));
    // The cut comes after loading, so it lowers the delivery to 3 while 4 are aboard. The request
    // is then down to 0 and nobody asks for the last plate, so the drone flies home with it.
    trip.sink.lem.decreaseItemRequest(plate, 1);
    ASSERT_TRUE(runUntil([&] { return trip.sink.delivered == 3; }));
    EXPECT_EQ(drone.flags, LogisticsTransportEntity::FLAG_MUST_EMPTY_INVENTORY);
    EXPECT_TRUE(drone.pickUpCompleted);
    EXPECT_EQ(drone.carryingItems, 1);
    EXPECT_EQ(drone.itemTemplateToMove, plate);
    EXPECT_EQ(poll(port->id).dronesThatMustEmpty, 1);

    // Home with the item, it may go: the refund holds the port and the plate aboard.
    ASSERT_TRUE(runUntil([&] { return drone.isDockedAtHome; }));
    const uint64_t portId = port->id;
    // Demolition destroys the port, so the fixture's pointer to it must go first and the id is
    // copied beforehand. Nothing may be read through port or drone after the call.
    ports.clear();
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(portId, DRONE_PORT_PLAYER, 0, 1), 1);
    const QuorInventory& inventory = characterManager->findCharacter(DRONE_PORT_PLAYER)->inventory;
    // The plate is the one left aboard and the gear is what the port itself gives back. The drones
    // must also be gone from the manager's lists.
    EXPECT_EQ(inventory.countItemsOfTemplate(plate), 1u);
    EXPECT_EQ(inventory.countItemsOfTemplate(gear), 1u);
    EXPECT_TRUE(logisticsSystemManager->map_transportEntitiesWhichRequireInventoryEmptying.empty());
    EXPECT_TRUE(logisticsSystemManager->umap_transportEntities.empty());
}

TEST_F(DronePorts, ADisabledPortWithdrawsIdleDronesAndLetsBusyOnesFinish) {
    portTemplate->typeSpecificData.transportDronePortData.vec_droneOffsets = {{0, 1, 0}, {0, 1, 0}};
    TransportDronePortEntity* port = placePort();
    ASSERT_NE(port, nullptr);
    // The column is reserved in the first tick, the drones offer themselves in the next.
    runTicks(2);
    ASSERT_EQ(poll(port->id).availableDrones, 2);
    Route trip{landingParty(20, 4), landingParty(4, 20)};
    trip.source.lem.updateProviderInfo(plate, 4);
    trip.sink.lem.increaseItemRequest(plate, 4);
    // The 4 plates fit into one drone, so a single tick makes one busy and leaves the other
    // available.
    runTicks(1);
    ASSERT_EQ(poll(port->id).busyDrones, 1);

    port->setEnabled(false);
    // Polled without a tick in between: disabling must withdraw the idle drone at once and leave
    // the busy one its task.
    TransportDronePortPollingData record = poll(port->id);
    EXPECT_EQ(record.header[0], 0);
    EXPECT_EQ(record.availableDrones, 0);
    EXPECT_EQ(record.busyDrones, 1);
    // Which of the two got the task is not fixed. The reference is bound now because the task is
    // over by the time the drone is docked, and it could not be told from the other then.
    const TransportDroneEntity& busy = droneOf(port, 0).hasTaskAssigned ? droneOf(port, 0) : droneOf(port, 1);
    ASSERT_TRUE(runUntil([&] { return trip.sink.delivered == 4 && busy.isDockedAtHome; }));
    // A few ticks more, in which a docked drone of an enabled port would offer itself again.
    runTicks(5);
    EXPECT_EQ(poll(port->id).availableDrones, 0);

    port->setEnabled(true);
    // One tick is enough here, unlike for a new port, which has to reserve its column first.
    runTicks(1);
    EXPECT_EQ(poll(port->id).availableDrones, 2);
}

// Ports, offers that go stale, requests, parties emptied and ports demolished, at random:
// the plates in the parties, aboard the drones and refunded to the player, with those
// taken out, are the plates there were at every tick.
TEST_F(DronePorts, InARandomScenarioNoPlateIsMadeOrLost) {
    portTemplate->typeSpecificData.transportDronePortData.vec_droneOffsets = {{0, 1, 0}, {0, 2, 0}};
    std::vector<StockParty*> sources;
    std::vector<StockParty*> sinks;
    // The fixture's list owns the party; the raw pointers in sources and sinks stay valid until
    // TearDown. The cast down is right because the entry was built as a StockParty just above.
    const auto stockParty = [&](float x, float z) {
        parties.push_back(build<StockParty>(*partyTemplate, EntityIdTag::GENERIC, {0, 0, 0}, {1, 1, 1}));
        auto* made = static_cast<StockParty*>(parties.back().get());
        made->lem.genericInteractionPoint = {x, 20.0f, z};
        LogisticsInteractionPoint point;
        point.interactionPosition = {x, 21.0f, z};
        made->lem.vec_interactionPoints.push_back(point);
        return made;
    };
    for (int i = 0; i < 3; ++i) {
        sources.push_back(stockParty(20.0f + 6.0f * static_cast<float>(i), 4.0f));
        sources.back()->stock = 20;
        sources.back()->lem.updateProviderInfo(plate, 20);
    }
    for (int i = 0; i < 2; ++i) {
        sinks.push_back(stockParty(4.0f, 20.0f + 8.0f * static_cast<float>(i)));
        sinks.back()->lem.increaseItemRequest(plate, 10);
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(placePort({4 + 6 * i, 20, 4}), nullptr);
    }
    const QuorInventory& refunds = characterManager->findCharacter(DRONE_PORT_PLAYER)->inventory;
    // The plates there should be: 3 sources with 20 each. Each step that brings plates in or takes
    // them out must change this number by the same amount; what the drones do must not.
    int64_t present = 60;
    // Adds up the places a plate can be: refunded to the player, in a party or aboard a drone. The
    // cast holds only while this test adds its parties through stockParty, and drones are found
    // only through ports, so that list must match the ports standing.
    const auto counted = [&] {
        int64_t total = static_cast<int64_t>(refunds.countItemsOfTemplate(plate));
        for (const auto& party : parties) {
            total += static_cast<StockParty*>(party.get())->stock;
        }
        for (TransportDronePortEntity* port : ports) {
            for (const auto& drone : port->vec_transportDrones) {
                total += drone->carryingItems;
            }
        }
        return total;
    };
    // A fixed seed and a plain remainder make each run the same, as the standard fixes this
    // generator's numbers but not those of its distributions. roll(n) gives 0 to n - 1 and needs n
    // above 0.
    std::mt19937 random(78);
    const auto roll = [&random](int32_t below) { return static_cast<int32_t>(random() % static_cast<uint32_t>(below)); };
    int32_t staleOffers = 0;
    int32_t demolished = 0;
    for (int tick = 0; tick < 6000; ++tick) {
        StockParty& source = *sources[static_cast<size_t>(roll(3))];
        StockParty& sink = *sinks[static_cast<size_t>(roll(2))];
        // 7 of the 40 results act; in the other ticks the drones just fly on, so that trips can
        // finish between the disturbances.
        switch (roll(40)) {
            case 0: {
                // Taken out without a word to the offer: it goes stale.
                const int32_t taken = std::min(source.stock, 1 + roll(6));
                source.stock -= taken;
                present -= taken;
                // Taking from an empty party changes nothing, so it does not count as a stale
                // offer.
                staleOffers += taken > 0 ? 1 : 0;
                break;
            }
            case 1: {
                // Emptied, the offer lowered at once.
                present -= source.stock;
                source.stock = 0;
                source.lem.updateProviderInfo(plate, 0);
                break;
            }
            case 2: {
                const int32_t added = 1 + roll(8);
                source.stock += added;
                present += added;
                // The offer is set to the stock, not raised by what was added, which also puts
                // right an offer that had gone stale.
                source.lem.updateProviderInfo(plate, source.stock);
                break;
            }
            case 3:
                sink.lem.increaseItemRequest(plate, 1 + roll(4));
                break;
            case 4:
                // A request must not be lowered below 0. Lowering one that a loaded drone is
                // flying to can leave plates aboard, which must then still be counted.
                if (sink.lem.getItemRequest(plate->id) > 0) {
                    sink.lem.decreaseItemRequest(plate, 1);
                }
                break;
            case 5:
                // A sink hands what it received to the outside.
                present -= sink.stock;
                // delivered is left as it is, so the tally at the end still covers what was taken
                // out here.
                sink.stock = 0;
                break;
            case 6:
                // Tried about once in 400 ticks: 1 in 40 for the case, then 1 in 10.
                if (roll(10) == 0 && !ports.empty()) {
                    TransportDronePortEntity* port = ports.front();
                    // Taken out first, since a successful demolition destroys the port. If it is
                    // refused because a drone is away, the port goes to the back of the list and
                    // its drones are counted again.
                    ports.erase(ports.begin());
                    if (buildingManager_demolishBuildableWrapper(port->id, DRONE_PORT_PLAYER, 0, 0) == 1) {
                        ++demolished;
                        // z grows with each demolition, so no place is used twice: the first new
                        // port stands at (10, 20, 13), the second at (4, 20, 16).
                        ASSERT_NE(placePort({4 + 6 * (demolished % 2), 20, 10 + 3 * demolished}), nullptr);
                    } else {
                        ports.push_back(port);
                    }
                }
                break;
            default:
                break;
        }
        runTicks(1);
        // Checked after every tick, and the first mismatch ends the test, so the tick named is the
        // one in which a plate was made or lost.
        ASSERT_EQ(counted(), present) << "tick " << tick;
    }
    int32_t delivered = 0;
    for (const StockParty* sink : sinks) {
        delivered += sink->delivered;
    }
    // The scenario met what it is about.
    EXPECT_GT(delivered, 20);
    // Without these lower bounds the test would also pass if hardly anything had been delivered,
    // gone stale or been demolished.
    EXPECT_GT(staleOffers, 20);
    EXPECT_GT(demolished, 0);
}

TEST_F(DronePorts, UnknownIdsAndMissingRecordsAnswerNothing) {
    TransportDronePortEntity* port = placePort();
    ASSERT_NE(port, nullptr);
    const uint64_t blocker = placeAt(*blockerTemplate, {8, 20, 8});
    TransportDronePortPollingData record;
    // A mark that must survive the failed queries: they may not write into the record.
    record.availableDrones = 0x5A;
    // No id, an id nothing here bears, and the id of a building that is not a drone port.
    for (uint64_t id : {uint64_t{0}, uint64_t{0x6d00000000000999}, blocker}) {
        EXPECT_FALSE(transportDronePortEntity_queryPollingData(id, &record));
        EXPECT_EQ(transportDronePortEntity_getLastTargetEntityId(id, 0), 0u);
    }
    EXPECT_EQ(record.availableDrones, 0x5A);
    // A real port with no record to fill is refused as well, and a drone that has not flown yet
    // has no last target.
    EXPECT_FALSE(transportDronePortEntity_queryPollingData(port->id, nullptr));
    EXPECT_EQ(transportDronePortEntity_getLastTargetEntityId(port->id, 0), 0u);
}

}  // namespace
