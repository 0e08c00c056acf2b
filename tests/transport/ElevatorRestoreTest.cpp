// An elevator restored from its record in the same world: what the record holds comes
// back with the same state hash, and a record that names what the world does not hold, or
// numbers the tick cannot work with, is refused or mended as logged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/transport/ElevatorTestSupport.h"

namespace {

// Saves a moving elevator to a record, removes it from the world and restores it there, either
// unchanged or with one field spoiled. The fixture builds the record and keeps the hash from the
// moment of saving; the tests then restore and compare hash, registries and log. Removal has to be
// complete before a restore, because the restored segment and station take their old ids again.
// Spoiled records fall into two groups: those refused whole, which must leave nothing registered,
// and those restored without the bad part, which must still tick.
class ElevatorRestore : public ElevatorWorld {
protected:
    // A one-station elevator with its cabin on its way up a ten-level shaft, a call queued,
    // as its record; the elevator itself is gone again, its station out of every registry.
    ElevatorSegmentData savedMovingElevator() {
        ElevatorSegment* segment = shaft(20, 10);
        EXPECT_NE(segment, nullptr);
        ElevatorStationEntity* station = segment->vec_stations.front();
        // The target is a level of the shaft without a station, so the record has to carry the
        // movement itself and not just a station to go to.
        segment->requestMove(25, false, nullptr);
        step(150);
        segment->enqueueStation(station);
        // Taken while the elevator is still whole, after the last tick and the queued call, so
        // that it describes the same state as the record written next.
        savedHash = segment->calculateHash();
        ElevatorSegmentData record;
        segment->toSavegame(record);
        // The segment leaves its chunk and the manager's map first. The station is then cut loose
        // from it, drops its power connections and leaves the entity registry before it is
        // deleted, so no registry keeps a pointer to freed memory.
        eastChunk->deRegisterElevatorSegment(segment->id);
        buildingManager->map_elevatorSegments.erase(segment->id);
        station->relatedSegment = nullptr;
        station->poleGridManager.buildableEntityDemolishCallback();
        buildingManager->deRegisterBuildableEntity(station);
        delete station;
        delete segment;
        return record;
    }

    // Set by savedMovingElevator and 0 until then.
    uint64_t savedHash = 0;
};

TEST_F(ElevatorRestore, ARestoredElevatorHashesAsSavedAndMovesOn) {
    const ElevatorSegmentData record = savedMovingElevator();
    ASSERT_EQ(record.vec_stations.size(), 1u);
    EXPECT_EQ(record.vec_elevatorMoveQueue, std::vector<uint64_t>{record.vec_stations[0].id});
    ElevatorSegment* restored = ElevatorSegment::restoreFromSavegame(record);
    ASSERT_NE(restored, nullptr);
    // Compared before any tick runs, since the moving cabin would change the state.
    EXPECT_EQ(restored->calculateHash(), savedHash);
    EXPECT_EQ(buildingManager->map_elevatorSegments.at(record.id), restored);
    EXPECT_EQ(eastChunk->map_elevatorSegments.count(record.id), 1u);
    EXPECT_EQ(restored->vec_stations.front()->relatedSegment, restored);
    EXPECT_EQ(restored->vec_stations.front()->nameText(), "Ground");
    ASSERT_TRUE(stepUntil([&] { return restored->state == ElevatorState::IDLE; }));
    // Stepping ends at the first idle state, when the cabin has reached level 25 and the queued
    // call hasn't moved it yet.
    EXPECT_EQ(restored->cabinSlotPosition, 25 * ElevatorSegment::slotsPerBlock);
}

// A change to an otherwise good record, with the outcome it must have. The logged text only needs
// to be part of a line, so it names the field or the missing object and not the full message.
struct BadRecordCase {
    const char* name;
    std::function<void(ElevatorSegmentData&)> spoil;
    // Refused whole, or restored with the log line.
    bool refused;
    const char* logged;
};

class ElevatorBadRecords : public ElevatorRestore, public testing::WithParamInterface<BadRecordCase> {};

TEST_P(ElevatorBadRecords, AreRefusedOrMendedAsLogged) {
    const BadRecordCase& c = GetParam();
    ElevatorSegmentData record = savedMovingElevator();
    c.spoil(record);
    LogCapture log;
    ElevatorSegment* restored = ElevatorSegment::restoreFromSavegame(record);
    EXPECT_EQ(restored == nullptr, c.refused);
    bool found = false;
    for (const CapturedLogLine& line : log.lines) {
        found = found || line.message.find(c.logged) != std::string::npos;
    }
    EXPECT_TRUE(found) << c.logged;
    if (c.refused) {
        EXPECT_EQ(buildingManager->map_elevatorSegments.count(record.id), 0u);
        // The whole map must be empty, not just free of the elevator: a station created before the
        // refusal has to be taken out again.
        EXPECT_TRUE(buildingManager->map_buildableEntities.empty());
        return;
    }
    // What is left ticks without harm.
    step(600);
}

// The first eight cases are refused: numbers out of range, an unknown template, a wrong footprint
// or an unusable segment id. The other six name something that can't be found or give too long a
// name; the elevator comes back without that reference, or with the length cut to 64.
INSTANTIATE_TEST_SUITE_P(
    Elevator, ElevatorBadRecords,
    testing::Values(
        BadRecordCase{"speed", [](ElevatorSegmentData& r) { r.cabinSpeed = 5000; }, true, "cabinSpeed"},
        BadRecordCase{"position", [](ElevatorSegmentData& r) { r.cabinSlotTargetPosition = -1; }, true,
                      "cabinSlotTargetPosition"},
        BadRecordCase{"bounds", [](ElevatorSegmentData& r) { r.boundsUpper = 400; }, true, "boundsUpper"},
        BadRecordCase{"phase", [](ElevatorSegmentData& r) { r.constructionModeState = 9; }, true,
                      "constructionModeState"},
        BadRecordCase{"door", [](ElevatorSegmentData& r) { r.vec_stations[0].stationDoor_slotPosition = 1001; },
                      true, "stationDoor_slotPosition"},
        BadRecordCase{"template", [](ElevatorSegmentData& r) { r.botId_station = 1; }, true, "station template"},
        BadRecordCase{"footprint", [](ElevatorSegmentData& r) { r.xzAABB.wx = 7; }, true, "footprint"},
        BadRecordCase{"notASegment", [](ElevatorSegmentData& r) { r.id = 5; }, true, "no free elevator segment id"},
        BadRecordCase{"nameLength",
                      [](ElevatorSegmentData& r) { r.vec_stations[0].stationNameLength = 70; }, false,
                      "stationNameLength 70"},
        BadRecordCase{"queue", [](ElevatorSegmentData& r) { r.vec_elevatorMoveQueue = {r.id}; }, false,
                      "queued station"},
        BadRecordCase{"target", [](ElevatorSegmentData& r) { r.stationEntity_cabinTarget_id = 99; }, false,
                      "cabin target station"},
        BadRecordCase{"constructionTarget",
                      [](ElevatorSegmentData& r) {
                          // The id 7 goes into both the target data and the list of target ids, so
                          // the two agree with each other and only the station is missing.
                          r.vec_constructionTargetData.push_back({7, 20, {}});
                          r.vec_constructionTargetStationIds = {7};
                      },
                      false, "construction target"},
        BadRecordCase{"chunk", [](ElevatorSegmentData& r) { r.anchoredChunkId = 12345; }, false,
                      "ElevatorSegment: anchored chunk was nullptr"},
        BadRecordCase{"structure", [](ElevatorSegmentData& r) { r.vec_structures = {42}; }, false,
                      "elevator segment load: cannot get structure!"}),
    [](const testing::TestParamInfo<BadRecordCase>& info) { return std::string(info.param.name); });

TEST_F(ElevatorRestore, AMissingChunkLeavesTheElevatorUnseen) {
    ElevatorSegmentData record = savedMovingElevator();
    record.anchoredChunkId = 12345;
    ElevatorSegment* restored = ElevatorSegment::restoreFromSavegame(record);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->anchoredChunk, nullptr);
    EXPECT_TRUE(eastChunk->map_elevatorSegments.empty());
    // Making the chunk visible raises the events for what it holds. The elevator isn't registered
    // there, so none of them may be about an elevator segment.
    eastChunk->setVisible();
    for (const PollingEvent& event : takeEvents()) {
        EXPECT_NE(event.kind, PollingEventKind::ELEVATOR_SEGMENT);
    }
    // A name length read unclamped is kept to 64.
    EXPECT_EQ(restored->vec_stations.front()->stationNameLength, 6);
}

}  // namespace
