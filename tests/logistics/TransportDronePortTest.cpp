// Transport drone ports placed, polled and demolished through the exports: the take-off
// column, the drones' trips between two parties, enabling and disabling, the refund.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/HashFold.h"
#include "tests/logistics/DronePortTestSupport.h"

namespace {

TEST_F(DronePorts, APortReachingTheTopNeedsNoColumnAndItsDronesWorkAtOnce) {
    TransportDronePortEntity* port = placePort({4, 255, 4});
    ASSERT_NE(port, nullptr);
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
    runTicks(1);
    EXPECT_EQ(port->reservedTakeOffPathTimer, 300);
    runTicks(300);
    TransportDronePortPollingData record = poll(port->id);
    EXPECT_EQ(record.hasTakeOffClearance, 0);
    EXPECT_EQ(record.availableDrones, 0);
    EXPECT_TRUE(droneOf(port).isDockedAtHome);

    // Still blocked at the probe: another 300 ticks.
    runTicks(1);
    EXPECT_EQ(port->reservedTakeOffPathTimer, 300);
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(blocker, DRONE_PORT_PLAYER, 0, 0), 1);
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
    portTemplate->typeSpecificData.transportDronePortData.vec_droneOffsets = {{0, 1, 0}, {0, 1, 0}, {0, 2, 0}};
    TransportDronePortEntity* port = placePort();
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->vec_transportDrones.size(), 3u);
    const uint16_t flags[3] = {2, 258, 514};
    for (size_t i = 0; i < 3; ++i) {
        const TransportDroneEntity& drone = droneOf(port, i);
        EXPECT_EQ(drone.managedGoRenderingFlags, flags[i]);
        EXPECT_EQ(entityIdTag(drone.id), EntityIdTag::TRANSPORT_DRONE);
        EXPECT_EQ(drone.itemCapacity, 4);
        EXPECT_TRUE(drone.renderSlot.isAssigned());
        EXPECT_EQ(logisticsSystemManager->getTransportEntityById(drone.id), &drone);
    }
    EXPECT_EQ(droneOf(port, 2).position, (Float3{4.5f, 22.0f, 4.5f}));
}

TEST_F(DronePorts, WithoutConstructionMaterialAPortGetsNoDrones) {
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
    EXPECT_EQ(transportDronePortEntity_getLastTargetEntityId(port->id, 0), trip.sink.id);
    // Beyond the last drone and below the first: the nearest drone.
    EXPECT_EQ(transportDronePortEntity_getLastTargetEntityId(port->id, 5), trip.sink.id);
    EXPECT_EQ(transportDronePortEntity_getLastTargetEntityId(port->id, -3), trip.sink.id);
    EXPECT_FALSE(drone.hasTaskAssigned);
    EXPECT_EQ(drone.carryingItems, 0);

    ASSERT_TRUE(runUntil([&] { return drone.isDockedAtHome; }));
    EXPECT_EQ(drone.position, port->dockPosition(0));
    EXPECT_EQ(drone.managedGoRenderingFlags, 2);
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
    ports.clear();
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(portId, DRONE_PORT_PLAYER, 0, 1), 1);
    const QuorInventory& inventory = characterManager->findCharacter(DRONE_PORT_PLAYER)->inventory;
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
    runTicks(1);
    ASSERT_EQ(poll(port->id).busyDrones, 1);

    port->setEnabled(false);
    TransportDronePortPollingData record = poll(port->id);
    EXPECT_EQ(record.header[0], 0);
    EXPECT_EQ(record.availableDrones, 0);
    EXPECT_EQ(record.busyDrones, 1);
    const TransportDroneEntity& busy = droneOf(port, 0).hasTaskAssigned ? droneOf(port, 0) : droneOf(port, 1);
    ASSERT_TRUE(runUntil([&] { return trip.sink.delivered == 4 && busy.isDockedAtHome; }));
    runTicks(5);
    EXPECT_EQ(poll(port->id).availableDrones, 0);

    port->setEnabled(true);
    runTicks(1);
    EXPECT_EQ(poll(port->id).availableDrones, 2);
}

TEST_F(DronePorts, UnknownIdsAndMissingRecordsAnswerNothing) {
    TransportDronePortEntity* port = placePort();
    ASSERT_NE(port, nullptr);
    const uint64_t blocker = placeAt(*blockerTemplate, {8, 20, 8});
    TransportDronePortPollingData record;
    record.availableDrones = 0x5A;
    for (uint64_t id : {uint64_t{0}, uint64_t{0x6d00000000000999}, blocker}) {
        EXPECT_FALSE(transportDronePortEntity_queryPollingData(id, &record));
        EXPECT_EQ(transportDronePortEntity_getLastTargetEntityId(id, 0), 0u);
    }
    EXPECT_EQ(record.availableDrones, 0x5A);
    EXPECT_FALSE(transportDronePortEntity_queryPollingData(port->id, nullptr));
    EXPECT_EQ(transportDronePortEntity_getLastTargetEntityId(port->id, 0), 0u);
}

}  // namespace
