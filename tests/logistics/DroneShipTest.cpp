// Drone-ship stations placed, named and configured through the exports: the search for a
// destination, the queue at a receiving station, the load conditions, the flight, the
// pre-charge, renaming and demolition, and what the exports refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/HashFold.h"
#include "foundation/PluginManager.h"
#include "logistics/DroneFlight.h"
#include "tests/logistics/DronePortTestSupport.h"

namespace {

// Stations placed through the helpers are kept as plain pointers in placement order, and
// tickStations runs that list without the building manager. A test that demolishes a station and
// goes on ticking must therefore drop its pointer first. Names, destinations and load conditions
// go through the exports; states are read from the entities or through pollStation.
class DroneShips : public DronePorts {
protected:
    void SetUp() override {
        DronePorts::SetUp();
        // The two templates differ in their ship flag, not in size, slots or speeds, so sender and
        // receiver share one geometry and one dock height.
        shipTemplate = &stationTemplate(5630, "bot__test_drone_ship_station", true);
        receiverTemplate = &stationTemplate(5631, "bot__test_drone_receiver", false);
    }

    // The rates are given per minute or per second and work out at 60 ticks a second: 10000 for
    // each of the first trip's 60 seconds makes 600000, 3600000 / 60 charges 60000 a tick, 600 /
    // 60 flies 10 blocks and 3600 / 60 turns 60 degrees. Tests below rely on these numbers, so
    // change them together.
    BuildableObjectTemplate& stationTemplate(uint64_t id, const char* identifier, bool hasShip) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = BuildableTypeCode::DRONE_TRANSPORT;
        tmpl.size = {2, 1, 2};
        tmpl.itemTemplate = gear;
        tmpl.vec_itemBufferMap.assign(10, 0);
        // 1 kJ a second of flight, a tenth of the first trip's charge a tick; ten blocks and
        // sixty degrees a tick; the dock a block above the base.
        tmpl.typeSpecificData.droneTransportData = {hasShip, 10000, 3600000, 600.0f, 3600.0f, 9, 1.0f};
        return tmpl;
    }

    // Returns null when nothing was placed or the entity is of another class, and then leaves the
    // list alone so tickStations never meets a null. An empty name skips the naming export, which
    // keeps the station as placement left it.
    DroneTransportEntity* placeStation(const BuildableObjectTemplate& tmpl, const Int3& at, const std::string& name) {
        auto* station = dynamic_cast<DroneTransportEntity*>(buildingManager->getEntityById(placeAt(tmpl, at)));
        if (station != nullptr) {
            stations.push_back(station);
            if (!name.empty()) {
                setName(station->id, name);
            }
        }
        return station;
    }
    // The sender itself stays unnamed; just its destination is set. The default spots of ship and
    // receiver lie 40 blocks apart on x, a few ticks of flight at ten blocks a tick.
    DroneTransportEntity* ship(const std::string& destination, const Int3& at = {-20, 20, 4}) {
        DroneTransportEntity* made = placeStation(*shipTemplate, at, "");
        if (made != nullptr) {
            setDestination(made->id, destination);
        }
        return made;
    }
    DroneTransportEntity* receiver(const std::string& name, const Int3& at = {20, 20, 4}) {
        return placeStation(*receiverTemplate, at, name);
    }
    // The export gets a byte pointer and a length, so no terminator is counted: "Harbour" passes
    // 7.
    static void setName(uint64_t id, const std::string& name) {
        droneTransportEntity_setStationName(id, reinterpret_cast<const uint8_t*>(name.data()),
                                            static_cast<int32_t>(name.size()));
    }
    static void setDestination(uint64_t id, const std::string& name) {
        droneTransportEntity_setDestinationName(id, reinterpret_cast<const uint8_t*>(name.data()),
                                                static_cast<int32_t>(name.size()));
    }
    // n items into the ship's slots as its loaders put them.
    void load(DroneTransportEntity* station, int32_t count, ItemTemplate* item = nullptr) {
        // A failed ASSERT leaves this helper but not the calling test, which then goes on with a
        // partly filled ship. A null item stands for plate.
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_TRUE(station->loaderInterface.loader_tryAddItem(item != nullptr ? item : plate));
        }
    }
    // Every item a receiving station's loaders can take.
    static int32_t unload(DroneTransportEntity* station) {
        int32_t taken = 0;
        // Asking and removing alternate until no removable item is reported, so the count is what
        // really left the station. It is 0 when no ship is unloading there.
        while (ItemTemplate* item = station->loaderInterface.loader_getRemovableItem()) {
            station->loaderInterface.loader_removeItem(item);
            ++taken;
        }
        return taken;
    }

    // The stations in id order, as the building tick runs them.
    void tickStations(int count) {
        // All stations of one round see the same tickNumber, and the order of the list decides who
        // acts first within it. A receiver placed after its ship has not yet ticked when that ship
        // makes its first search. The hash is thrown away.
        for (int i = 0; i < count; ++i) {
            uint64_t hash = 0;
            for (DroneTransportEntity* station : stations) {
                station->tickUpdate(tickNumber, &hash, nullptr);
            }
            ++tickNumber;
        }
    }
    template <typename Condition>
    bool tickUntil(Condition condition, int limit = 2000) {
        // The condition is tested before each tick, so one that already holds costs no tick and
        // the world stops in the very tick that made it true. At the limit the last test gives
        // false, which turns a ship that never arrives into a failure and not a hang.
        for (int i = 0; i < limit && !condition(); ++i) {
            tickStations(1);
        }
        return condition();
    }
    static DroneTransportPollingData pollStation(uint64_t id, std::vector<ItemBufferPollingData>* entries = nullptr) {
        DroneTransportPollingData record;
        std::vector<ItemBufferPollingData> ignored(10);
        std::vector<ItemBufferPollingData>& into = entries != nullptr ? *entries : ignored;
        // The export fills the entries when their count matches the ten slots, so the caller's
        // vector is brought to that size whatever it held.
        into.resize(10);
        EXPECT_TRUE(droneTransportEntity_queryPollingData(id, &record, into.data(), 10));
        return record;
    }
    // The turn test compares this with 350, so it counts on yaw being reported in 0 to 360 degrees
    // and not as -10.
    static float yawOf(const DroneTransportEntity* station) {
        return quaternionToEulerDegrees(station->droneShipOrientation).y;
    }

    BuildableObjectTemplate* shipTemplate = nullptr;
    BuildableObjectTemplate* receiverTemplate = nullptr;
    // Not owned: the building manager holds the entities, and a demolished one must not stay in
    // here for the next tick.
    std::vector<DroneTransportEntity*> stations;
};

TEST_F(DroneShips, ANewStationIsUnnamedForSearchesUntilTheExportNamesIt) {
    // The strings stand ready while the station is placed and are cleared straight after, so that
    // the later ship does not pick them up. Placement takes over the length, 7, but leaves the
    // hash at 0, and the search goes by the hash.
    pluginManager.interopStrings.push_back({nullptr, 0});
    pluginManager.interopStrings.push_back({const_cast<char*>("Harbour"), 7});
    DroneTransportEntity* dock = receiver("");
    pluginManager.interopStrings.clear();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->stationNameLength, 7);
    EXPECT_EQ(dock->stationNameHash, 0u);
    DroneTransportEntity* sender = ship("Harbour");
    load(sender, 1);
    tickStations(2);
    EXPECT_EQ(sender->stationState, StationState::NO_DESTINATION_STATION);

    setName(dock->id, "Harbour");
    uint64_t expected = 0;
    for (const char c : std::string("Harbour")) {
        // The name's hash starts at 0 and folds in one byte at a time. The cast keeps a char's
        // sign out of the result.
        expected = hashFold(expected, static_cast<uint8_t>(c));
    }
    EXPECT_EQ(pollStation(dock->id).stationNameHash, expected);
    // The next search is 240 ticks away; a new destination searches at once (the same
    // one again changes nothing).
    tickStations(1);
    EXPECT_EQ(sender->stationState, StationState::NO_DESTINATION_STATION);
    setDestination(sender->id, "Harbour");
    tickStations(1);
    EXPECT_EQ(sender->stationState, StationState::NO_DESTINATION_STATION);
    // Charged for the trip meanwhile.
    tickStations(10);
    // Clearing the name first makes the second call a real change, which restarts the search
    // without waiting for the timer.
    setDestination(sender->id, "");
    setDestination(sender->id, "Harbour");
    tickStations(1);
    // Getting as far as the load conditions proves that the dock was found and the trip is
    // charged, since either lack would show as another state. One plate in 500 places does not
    // meet the conditions a new station starts with.
    EXPECT_EQ(sender->stationState, StationState::LOAD_CONDITIONS_NOT_MET);
}

TEST_F(DroneShips, WithoutADestinationTheStateIs3AndAnUnknownOneGives4AfterTheSearch) {
    DroneTransportEntity* sender = ship("");
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(pollStation(sender->id).stationState, StationState::WAITING_FOR_TAKE_OFF_COLUMN);
    tickStations(1);
    // The column is reserved and the tick goes on to the ship.
    ASSERT_NE(sender->takeOffArea, nullptr);
    // The station stands at y 20 and is one block high, so its column begins at 21, right on top
    // of it.
    EXPECT_EQ(sender->takeOffArea->aabb.y, 21);
    EXPECT_EQ(pollStation(sender->id).stationState, StationState::NO_DESTINATION);

    setDestination(sender->id, "Nowhere");
    tickStations(1);
    EXPECT_EQ(sender->stationState, StationState::NO_DESTINATION_STATION);
    EXPECT_EQ(sender->targetRefreshTimer, 240);
    // A station of the name still waiting for its column is no destination either.
    const uint64_t blocker = placeAt(*blockerTemplate, {20, 100, 4});
    ASSERT_NE(blocker, 0u);
    DroneTransportEntity* dock = receiver("Nowhere");
    // One tick more than the 240 of the timer, so at least one fresh search runs with the receiver
    // already standing there.
    tickStations(241);
    EXPECT_EQ(dock->stationState, StationState::WAITING_FOR_TAKE_OFF_COLUMN);
    EXPECT_EQ(pollStation(dock->id).receiverState, 3);
    EXPECT_EQ(sender->stationState, StationState::NO_DESTINATION_STATION);
}

TEST_F(DroneShips, TwoShipsChoosingOneReceiverQueueInIdOrderAndTheSecondLeavesAfterTheFirst) {
    DroneTransportEntity* first = ship("Depot", {-20, 20, 4});
    DroneTransportEntity* second = ship("Depot", {-20, 20, 20});
    DroneTransportEntity* dock = receiver("Depot");
    ASSERT_NE(dock, nullptr);
    load(first, 500);
    load(second, 500);
    // The wait ends in the tick in which the second ship joins. The first, at the front, is still
    // QUEUED then and sets off one tick later, when it next looks at the queue.
    ASSERT_TRUE(tickUntil([&] { return dock->incomingQueue.size() == 2; }));
    EXPECT_EQ(dock->incomingQueue.front(), first);
    EXPECT_EQ(dock->incomingQueue.back(), second);
    EXPECT_EQ(first->stationState, StationState::QUEUED);
    tickStations(1);
    EXPECT_EQ(first->droneState, DroneShipState::FLYING_OUT);
    EXPECT_EQ(second->droneState, DroneShipState::QUEUED);
    // As seen in these tests, receiverState is 1 while a ship is on its way in, 2 while one
    // unloads and 3 while the station waits for its column.
    EXPECT_EQ(pollStation(dock->id).receiverState, 1);
    EXPECT_GT(pollStation(dock->id).shipDistance, 0.0f);

    ASSERT_TRUE(tickUntil([&] { return first->droneState == DroneShipState::UNLOADING; }));
    EXPECT_NEAR(first->droneShipPosition.x, dock->dockPoint().x, 0.01f);
    EXPECT_NEAR(first->droneShipPosition.z, dock->dockPoint().z, 0.01f);
    // The height is compared exactly while x and z get a tolerance: the ship must end on the
    // dock's own height, not near it.
    EXPECT_EQ(first->droneShipPosition.y, dock->dockPoint().y);
    std::vector<ItemBufferPollingData> shown;
    const DroneTransportPollingData atDock = pollStation(dock->id, &shown);
    EXPECT_EQ(atDock.receiverState, 2);
    // The receiver's poll shows the cargo of the ship at its dock: 500 plates over ten slots give
    // 50 in the first.
    EXPECT_EQ(shown[0].itemCount, 50);
    EXPECT_EQ(dock->loaderInterface.outputLoaderState, 1);
    // The dock stays taken for as long as cargo remains, so waiting alone does not let the second
    // ship go.
    tickStations(5);
    EXPECT_EQ(second->droneState, DroneShipState::QUEUED);
    EXPECT_EQ(unload(dock), 500);
    // The first leaves the queue, and the second, later in id order, sets off in the same tick.
    tickStations(1);
    EXPECT_EQ(first->droneState, DroneShipState::RETURNING);
    EXPECT_EQ(dock->incomingQueue.front(), second);
    EXPECT_EQ(second->droneState, DroneShipState::FLYING_OUT);

    ASSERT_TRUE(tickUntil([&] { return first->droneState == DroneShipState::DOCKED; }));
    EXPECT_NEAR(first->droneShipPosition.x, first->dockPoint().x, 0.01f);
    EXPECT_EQ(first->droneShipPosition.y, first->dockPoint().y);
    // The counter restarts in the tick of docking, which is where tickUntil has stopped.
    EXPECT_EQ(first->ticksSinceDockedAtStartStation, 0u);
    EXPECT_EQ(first->loaderInterface.inputLoaderState, 1);
    EXPECT_EQ(first->itemBuffer_content[0].flags, 0);
}

TEST_F(DroneShips, FillRateAndTimeConditionsDecideTheDeparture) {
    // Flag 1 asks for a fill rate, flag 2 for a waiting time; with both, comparison 1 takes either
    // and 0 wants both. Five seconds are 300 ticks, so 240 are too few and 320 enough. A full ship
    // with comparison 0 still stays after 10 ticks, because its time is not up. The last case
    // shows that an empty ship does not leave even when its time condition asks for 0 seconds.
    struct Case {
        int32_t flags;
        uint8_t percentage;
        int32_t seconds;
        uint8_t comparison;
        int32_t items;
        int waitTicks;
        bool departs;
    };
    // Ten one-stack slots of 50: 499 items are not full.
    const Case cases[] = {
        {1, 100, 0, 0, 499, 10, false},  {1, 100, 0, 0, 500, 10, true},  {1, 50, 0, 0, 250, 10, true},
        {3, 100, 5, 1, 1, 240, false},   {3, 100, 5, 1, 1, 320, true},   {3, 100, 5, 1, 500, 10, true},
        {3, 100, 5, 0, 500, 10, false},  {2, 100, 5, 1, 1, 320, true},   {2, 0, 0, 0, 0, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " items " << c.items << " wait " << c.waitTicks);
        // The stations of the case before are demolished, so their pointers must go before the
        // next tick.
        stations.clear();
        DroneTransportEntity* sender = ship("Pier", {-20, 20, 4});
        DroneTransportEntity* dock = receiver("Pier", {20, 20, 4});
        ASSERT_NE(dock, nullptr);
        droneTransportEntity_setLoadConditions(sender->id, c.flags, c.percentage, c.seconds, c.comparison);
        load(sender, c.items);
        // Past the first searches, then one that counts.
        tickStations(c.waitTicks);
        setDestination(sender->id, "");
        // Setting the name anew makes the very next tick search, so one tick decides the case and
        // the 240-tick timer plays no part.
        setDestination(sender->id, "Pier");
        tickStations(1);
        // Departing means entering the receiver's queue here; take-off would follow a tick later.
        EXPECT_EQ(sender->droneState == DroneShipState::QUEUED, c.departs);
        EXPECT_EQ(sender->stationState, c.departs ? StationState::QUEUED : StationState::LOAD_CONDITIONS_NOT_MET);
        const DroneTransportPollingData record = pollStation(sender->id);
        // The rate is a whole percentage rounded down, so 499 of 500 gives 99 and a single item
        // gives 0. Without flag 1 it is reported as 0 whatever is loaded.
        EXPECT_EQ(record.fillRatePercent, (c.flags & 1) != 0 ? c.items * 100 / 500 : 0);
        for (DroneTransportEntity* station : {sender, dock}) {
            if (station->droneState == DroneShipState::QUEUED) {
                // The departing cases leave the sender in the dock's queue, and the sender is
                // demolished first. The callback takes its ship out of the trip before that.
                station->onTargetStationDemolishOrNameChangeCB();
            }
            // The player's inventory takes no more refunds than one case's.
            for (ItemBufferSlot& slot : station->itemBuffer_content) {
                slot.removeItems(slot.itemCount);
            }
            // The next case builds on the same two spots, so a station left standing would spoil
            // it; hence the ASSERT.
            ASSERT_EQ(buildingManager_demolishBuildableWrapper(station->id, DRONE_PORT_PLAYER, 0, 0), 1);
        }
    }
}

TEST_F(DroneShips, ATurnFrom10To350DegreesGoesTheLongWay) {
    DroneTransportEntity* sender = ship("Quay");
    DroneTransportEntity* dock = receiver("Quay");
    ASSERT_NE(dock, nullptr);
    load(sender, 500);
    ASSERT_TRUE(tickUntil([&] { return sender->droneState == DroneShipState::FLYING_OUT; }));
    // Orientation and target are written straight into the entity once it is flying, so the angles
    // do not depend on where the stations stand.
    sender->droneShipOrientation = eulerDegreesToQuaternion(0.0f, 10.0f, 0.0f);
    sender->droneTargetRotationY = 350.0f;
    std::vector<float> yaws{yawOf(sender)};
    // Twenty readings bound the loop, so a ship that never gets near 350 fails the size checks and
    // does not hang the test.
    while (std::fabs(yaws.back() - 350.0f) > 0.5f && yaws.size() < 20) {
        tickStations(1);
        yaws.push_back(yawOf(sender));
    }
    // Up by at most 60 degrees a tick, never down: 340 degrees in six ticks (and a
    // rounding step).
    ASSERT_GE(yaws.size(), 7u);
    ASSERT_LE(yaws.size(), 8u);
    // The short way would be 20 degrees back through 0 and reach 350 in one tick. The long way
    // reads 10, 70, 130, 190, 250, 310, 350: five steps of 60 and one of 40, thus seven readings.
    EXPECT_NEAR(yaws[1], 70.0f, 0.01f);
    float turned = 0.0f;
    for (size_t i = 1; i < yaws.size(); ++i) {
        EXPECT_GT(yaws[i], yaws[i - 1]);
        EXPECT_LE(yaws[i] - yaws[i - 1], 60.01f);
        turned += yaws[i] - yaws[i - 1];
    }
    EXPECT_NEAR(turned, 340.0f, 0.5f);
}

TEST_F(DroneShips, RenamingTheReceiverSendsItsShipsHome) {
    DroneTransportEntity* flying = ship("Wharf", {-20, 20, 4});
    DroneTransportEntity* queued = ship("Wharf", {-20, 20, 20});
    DroneTransportEntity* dock = receiver("Wharf");
    load(flying, 500);
    load(queued, 500);
    ASSERT_TRUE(tickUntil([&] { return flying->droneState == DroneShipState::FLYING_OUT; }));
    tickStations(5);
    // Everything checked next has to happen inside this call, as no tick runs in between. The
    // flying ship must make its way back, while the queued one never left and is simply docked
    // again.
    setName(dock->id, "Wharf 2");
    EXPECT_TRUE(dock->incomingQueue.empty());
    EXPECT_EQ(flying->droneState, DroneShipState::RETURNING);
    EXPECT_EQ(flying->stationState, StationState::RETURNING);
    EXPECT_EQ(queued->droneState, DroneShipState::DOCKED);
    EXPECT_EQ(queued->stationState, StationState::READY);
    EXPECT_EQ(queued->targetStation, nullptr);
    ASSERT_TRUE(tickUntil([&] { return flying->droneState == DroneShipState::DOCKED; }));
    // The cargo comes back.
    EXPECT_EQ(flying->itemBuffer_content[9].itemCount, 50);
    tickStations(1);
    EXPECT_EQ(flying->stationState, StationState::NO_DESTINATION_STATION);
}

TEST_F(DroneShips, TheFirstTripIsChargedForAMinuteAndLaterOnesForTheLastTrip) {
    // The receiver first: it holds its column when the ship first searches.
    DroneTransportEntity* dock = receiver("Jetty");
    DroneTransportEntity* sender = ship("Jetty");
    load(sender, 500);
    DroneTransportPollingData record = pollStation(sender->id);
    // Without an earlier flight the need is 10000 for each of 60 seconds.
    EXPECT_EQ(record.tripEnergyNeeded_kj_fpm, 600000);
    tickStations(1);
    EXPECT_EQ(sender->stationState, StationState::CHARGING);
    // One tick's charge; the ship joins the queue when the tenth has made it 600000, and that is
    // spent by the time it unloads.
    EXPECT_EQ(sender->preChargedPower_kj_fpm, 60000);
    ASSERT_TRUE(tickUntil([&] { return sender->droneState == DroneShipState::QUEUED; }));
    EXPECT_EQ(sender->preChargedPower_kj_fpm, 600000);
    ASSERT_TRUE(tickUntil([&] { return sender->droneState == DroneShipState::UNLOADING; }));
    EXPECT_EQ(sender->preChargedPower_kj_fpm, 0);
    unload(dock);
    ASSERT_TRUE(tickUntil([&] { return sender->droneState == DroneShipState::DOCKED; }));
    const uint32_t trip = sender->previousFlightLengthInTicks;
    EXPECT_GT(trip, 60u);
    EXPECT_LT(trip, 200u);
    // The last trip's ticks replace the assumed minute, and adding 30 before dividing by 60 rounds
    // to the nearest whole number: 100 ticks give 1000030 / 60 = 16667.
    const auto seconds = (static_cast<int64_t>(trip) * 10000 + 30) / 60;
    EXPECT_EQ(pollStation(sender->id).tripEnergyNeeded_kj_fpm, seconds);
}

TEST_F(DroneShips, AStationWhoseShipIsAwayRefusesDemolition) {
    DroneTransportEntity* sender = ship("Slip");
    DroneTransportEntity* dock = receiver("Slip");
    load(sender, 500);
    ASSERT_TRUE(tickUntil([&] { return sender->droneState == DroneShipState::FLYING_OUT; }));
    EXPECT_EQ(buildingManager_demolishBuildableWrapper(sender->id, DRONE_PORT_PLAYER, 0, 1), 0);
    EXPECT_EQ(dronePortMessages(), std::vector<int32_t>{DroneTransportEntity::DEMOLITION_SHIP_AWAY});
    // The receiver may go: the ship turns home with its cargo.
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(dock->id, DRONE_PORT_PLAYER, 0, 0), 1);
    // The dock was placed last, so it is at the back; ticking it after its demolition would use a
    // dead entity.
    stations.pop_back();
    EXPECT_EQ(sender->droneState, DroneShipState::RETURNING);
    EXPECT_EQ(sender->targetStation, nullptr);
    ASSERT_TRUE(tickUntil([&] { return sender->droneState == DroneShipState::DOCKED; }));
    // Its next search no longer finds the demolished receiver's name.
    tickStations(1);
    EXPECT_EQ(sender->stationState, StationState::NO_DESTINATION_STATION);
    EXPECT_EQ(buildingManager_demolishBuildableWrapper(sender->id, DRONE_PORT_PLAYER, 0, 0), 1);
}

TEST_F(DroneShips, NamesAreCutTo128BytesAndReadBackThroughA128ByteBuffer) {
    DroneTransportEntity* sender = ship("");
    const std::string longName(200, 'x');
    setName(sender->id, longName);
    setDestination(sender->id, longName);
    uint64_t expected = 0;
    for (int i = 0; i < 128; ++i) {
        // The hash covers the 128 bytes that are kept, so a name of 200 and its first 128 bytes
        // count as the same station.
        expected = hashFold(expected, 'x');
    }
    EXPECT_EQ(sender->stationNameHash, expected);
    EXPECT_EQ(sender->destinationNameHash, expected);
    std::vector<uint8_t> buffer(128, 0);
    int32_t length = -1;
    droneTransportEntity_getStationName(sender->id, 1, buffer.data(), 128, &length);
    EXPECT_EQ(length, 128);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(128, 'x'));

    LogCapture log;
    // The sevens and the -1 are marks: a refused call must leave both the buffer and the length as
    // they were.
    std::vector<uint8_t> small(64, 7);
    length = -1;
    droneTransportEntity_getStationName(sender->id, 0, small.data(), 64, &length);
    EXPECT_EQ(log.count("droneTransportEntity_getStationName: buffer has invalid size!", 2), 1u);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(small, std::vector<uint8_t>(64, 7));
}

TEST_F(DroneShips, InvalidLoadConditionsAreIgnored) {
    DroneTransportEntity* sender = ship("");
    droneTransportEntity_setLoadConditions(sender->id, 2, 40, 7, 1);
    // Each set breaks one rule: a flag beyond the two known bits, a percentage over 100, a
    // comparison beyond 0 and 1. The 9 seconds are valid in themselves, so a call that stored part
    // of its input would show up as 9 in place of 7.
    for (const auto& [flags, percentage, comparison] :
         std::vector<std::tuple<int32_t, uint8_t, uint8_t>>{{4, 50, 0}, {1, 101, 0}, {1, 50, 2}}) {
        droneTransportEntity_setLoadConditions(sender->id, flags, percentage, 9, comparison);
    }
    const DroneTransportPollingData record = pollStation(sender->id);
    EXPECT_EQ(record.loadConditionFlags, 2);
    EXPECT_EQ(record.loadCondition_fillRatePercentage, 40);
    EXPECT_EQ(record.loadCondition_seconds, 7);
    EXPECT_EQ(record.loadCondition_comparisonType, 1);
}

TEST_F(DroneShips, BadInputChangesNothing) {
    DroneTransportEntity* sender = ship("Dock");
    DroneTransportEntity* dock = receiver("Dock");
    load(sender, 30);
    // The entity's own hash is taken as a fingerprint, and comparing it after all the refused
    // calls shows a change in the state it covers.
    const uint64_t before = sender->calculateHash_entitySpecific();
    LogCapture log;
    const uint8_t bytes[4] = {'a', 'b', 'c', 'd'};
    droneTransportEntity_setDestinationName(sender->id, bytes, -1);
    droneTransportEntity_setDestinationName(sender->id, nullptr, 4);
    droneTransportEntity_setStationName(sender->id, nullptr, 4);
    // Another class's id: a transport drone port.
    TransportDronePortEntity* port = placePort({0, 20, 20});
    ASSERT_NE(port, nullptr);
    droneTransportEntity_setStationName(port->id, bytes, 4);
    droneTransportEntity_setLoadConditions(port->id, 1, 10, 0, 0);
    DroneTransportPollingData record;
    std::vector<ItemBufferPollingData> entries(10);
    EXPECT_FALSE(droneTransportEntity_queryPollingData(port->id, &record, entries.data(), 10));
    EXPECT_FALSE(droneTransportEntity_queryPollingData(sender->id, nullptr, entries.data(), 10));
    float position[3] = {};
    float orientation[4] = {};
    EXPECT_FALSE(droneTransportEntity_getShipPosition(port->id, position, orientation));
    EXPECT_FALSE(droneTransportEntity_getShipPosition(sender->id, nullptr, orientation));
    int32_t length = -1;
    droneTransportEntity_getStationName(sender->id, 0, nullptr, 128, &length);
    std::vector<uint8_t> buffer(128, 0);
    droneTransportEntity_getStationName(sender->id, 0, buffer.data(), 128, nullptr);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(sender->calculateHash_entitySpecific(), before);
    // One line for each refused call: three bad names, two calls on the port's id, two polls, two
    // ship positions and two name reads.
    EXPECT_EQ(log.lines.size(), 11u);
    // A wrong entry count still fills the record, not the entries.
    entries[0].itemCount = 99;
    EXPECT_TRUE(droneTransportEntity_queryPollingData(sender->id, &record, entries.data(), 9));
    EXPECT_EQ(entries[0].itemCount, 99);
    EXPECT_EQ(record.stationNameHash, 0u);
    EXPECT_TRUE(droneTransportEntity_getShipPosition(sender->id, position, orientation));
    // The ship has not ticked and rests at its dock, one block above the base at 20, with the
    // identity rotation, whose w is 1.
    EXPECT_EQ(position[1], 21.0f);
    EXPECT_EQ(orientation[3], 1.0f);
    // A receiving station takes no items and has no destination.
    EXPECT_FALSE(dock->loaderInterface.loader_tryAddItem(plate));
    setDestination(dock->id, "Dock");
    EXPECT_EQ(dock->destinationNameHash, 0u);
}

}  // namespace
