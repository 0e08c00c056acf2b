// The stations of an elevator: their list, their names, their use and their demolition,
// which takes the whole elevator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/transport/ElevatorTestSupport.h"

namespace {

// Builds small elevators through the exports and checks what the station list, the names and a
// demolition leave behind. Placing a station creates the elevator segment, a construction request
// then adds stations to it, and simulation steps carry the request out. A test reads the segment
// through its pointer while it exists and by its id once a demolition has removed it.
class ElevatorStations : public ElevatorWorld {
protected:
    // An elevator of two stations, Ground at 20 and Top at 26, with structures between.
    ElevatorSegment* twoStations() {
        ElevatorSegment* segment = placeElevator(20, "Ground");
        if (segment == nullptr) {
            return nullptr;
        }
        // The request lists the whole elevator from the bottom up: the entry with the id of a
        // standing station keeps that station, and id 0 asks for a new one at the given height.
        const std::vector<ElevatorStationData> request = {entry(segment->vec_stations.front()->id, 20, "Ground"),
                                                          entry(0, 26, "Top")};
        EXPECT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, request.data(), 2), 1);
        // The shaft grows while ticks run, so the second station can be relied on once the segment
        // has come to IDLE.
        EXPECT_TRUE(stepUntil([&] { return segment->state == ElevatorState::IDLE; }));
        return segment;
    }
};

TEST_F(ElevatorStations, TheListIsWrittenUpToTheCapacity) {
    ElevatorSegment* segment = twoStations();
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(elevatorSegmentEntity_getStationCount(segment->id), 2);
    EXPECT_EQ(elevatorSegmentEntity_getStationCount(segment->id + 1), 0);
    std::vector<ElevatorStationData> out(3);
    out[1].entityId = 77;
    EXPECT_TRUE(elevatorSegmentEntity_populateStationData(segment->id, out.data(), 2));
    EXPECT_EQ(nameOf(out[0]), "Ground");
    EXPECT_EQ(out[1].stationHeight, 26);
    EXPECT_EQ(nameOf(out[1]), "Top");
    out.assign(3, ElevatorStationData{});
    EXPECT_FALSE(elevatorSegmentEntity_populateStationData(segment->id, out.data(), 1));
    EXPECT_EQ(nameOf(out[0]), "Ground");
    // The refilled array still has id 0 in its second entry, so nothing was written past the
    // capacity of 1.
    EXPECT_EQ(out[1].entityId, 0u);
    EXPECT_TRUE(elevatorSegmentEntity_populateStationData(segment->id, out.data(), 3));
    EXPECT_EQ(out[2].entityId, 0u);
    // Refused whole: a negative capacity, no array for a capacity, an unknown segment.
    out.assign(3, ElevatorStationData{});
    EXPECT_FALSE(elevatorSegmentEntity_populateStationData(segment->id, out.data(), -1));
    EXPECT_FALSE(elevatorSegmentEntity_populateStationData(segment->id, nullptr, 2));
    EXPECT_FALSE(elevatorSegmentEntity_populateStationData(segment->id + 1, out.data(), 3));
    EXPECT_EQ(out[0].entityId, 0u);
}

TEST_F(ElevatorStations, NamesKeepSixtyFourBytes) {
    const std::string longName(70, 'n');
    ElevatorSegment* segment = placeElevator(20, longName);
    ASSERT_NE(segment, nullptr);
    ElevatorStationEntity& station = *segment->vec_stations.front();
    EXPECT_EQ(station.stationNameLength, 64);
    EXPECT_EQ(station.nameText(), std::string(64, 'n'));
    // A request's name is taken the same way.
    std::vector<ElevatorStationData> request = {entry(station.id, 20, "")};
    // A length of 70 goes beyond the 64 bytes kept; it is set by hand because entry() would derive
    // it from the string.
    request[0].stationNameLength = 70;
    request[0].stationName.fill('m');
    ASSERT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, request.data(), 1), 1);
    step(3);
    EXPECT_EQ(station.nameText(), std::string(64, 'm'));
}

TEST_F(ElevatorStations, ABusyElevatorRefusesDemolition) {
    ElevatorSegment* segment = twoStations();
    ASSERT_NE(segment, nullptr);
    const uint64_t topId = segment->vec_stations[1]->id;
    ElevatorTriggerMoveEvent_processEvent(segment->id, 26);
    step();
    ASSERT_EQ(segment->state, ElevatorState::MOVING);
    EXPECT_EQ(buildingManager_demolishBuildableWrapper(topId, PLAYER, 0, 1), 0);
    // The message list is emptied in SetUp, so equality with this one code also shows that
    // building and calling the elevator reported no error.
    EXPECT_EQ(elevatorMessages(), std::vector<int32_t>{ElevatorStationEntity::DEMOLITION_REFUSED_BUSY});
    EXPECT_EQ(segment->vec_stations.size(), 2u);
}

TEST_F(ElevatorStations, DemolishingAnIdleElevatorsStationTakesTheWholeElevator) {
    eastChunk->isVisible = 1;
    ElevatorSegment* segment = twoStations();
    ASSERT_NE(segment, nullptr);
    const uint64_t segmentId = segment->id;
    const uint64_t topId = segment->vec_stations[1]->id;
    // Stations are three levels high: Ground fills 20 to 22 and Top starts at 26, which leaves 23,
    // 24 and 25 for the one-level structures.
    ASSERT_EQ(structuresAtFootprint().size(), 3u);
    takeEvents();
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(topId, PLAYER, 0, 1), 1);
    EXPECT_EQ(buildingManager->map_elevatorSegments.count(segmentId), 0u);
    EXPECT_TRUE(structuresAtFootprint().empty());
    EXPECT_TRUE(buildingManager->map_buildableEntities.empty());
    EXPECT_TRUE(eastChunk->map_elevatorSegments.empty());
    // The refund of the one station demolished reaches the player.
    EXPECT_EQ(player->inventory.countItemsOfTemplate(gear), 1u);
    bool removedShown = false;
    for (const PollingEvent& event : takeEvents()) {
        // One matching event is enough: it carries the segment's id at byte 8 and a 0 at byte 41
        // when the segment is gone.
        removedShown = removedShown || (event.kind == PollingEventKind::ELEVATOR_SEGMENT &&
                                        event.get<uint64_t>(8) == segmentId && event.get<uint8_t>(41) == 0);
    }
    EXPECT_TRUE(removedShown);
}

TEST_F(ElevatorStations, AStationWithoutItsElevatorOnlyStands) {
    ElevatorSegment* segment = placeElevator(20, "Ground");
    ASSERT_NE(segment, nullptr);
    ElevatorStationEntity& station = *segment->vec_stations.front();
    // A station built for a segment that does not exist.
    LogCapture log;
    registerInteropString("Lost", 4);
    const int32_t at[3] = {X + 10, 20, Z};
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // placeElevator passes 0 where this call passes segment->id + 5. Zero gives the station a
    // segment of its own, while another value names the segment it should join.
    const uint64_t lostId =
        buildingManager_constructBuildableWrapper(at, STATION_TEMPLATE, 0, 0, rotation, 0, segment->id + 5, 0, 0, 0);
    freeInteropStrings();
    auto* lost = dynamic_cast<ElevatorStationEntity*>(buildingManager->getEntityById(lostId));
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->relatedSegment, nullptr);
    EXPECT_EQ(log.count("ElevatorStation.initializeNew: relatedSegment is null! additionalData01: " +
                            std::to_string(segment->id + 5),
                        2),
              1u);
    EXPECT_EQ(lost->stationDoor_slotPosition, 0);
    // No result is checked here; the call has to get through for a station that has no segment
    // behind it.
    buildableObjectInteraction_processEvent(lostId, 0, PLAYER);
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(lostId, PLAYER, 0, 1), 1);
    EXPECT_EQ(segment->vec_stations.size(), 1u);
    EXPECT_EQ(&station, segment->vec_stations.front());
}

}  // namespace
