// Trains appended to, decoupled and shrunk through the exports: which sides take a vehicle,
// the merged facing, the split trains' lengths and cursors, the coupling events and the
// refusals of moving trains.
#include "tests/transport/TrainTestSupport.h"

namespace {

using namespace traintest;

class TrainCompositionTest : public TrainWorld {
protected:
    void SetUp() override {
        TrainWorld::SetUp();
        line = layLine(-30, 20);
    }

    // A train of three on line[10]: the placed vehicle, then two appended behind it.
    Train* threeVehicles() {
        Train* train = place(line[10]);
        const uint64_t first = train->list_vehicles.front()->id;
        EXPECT_EQ(trainSystemManager_appendTrackVehicleToTrain(WAGON, first, 0, 0), 1);
        // The second faces the train's back: its front is the outer side.
        const uint64_t second = train->list_vehicles.back()->id;
        EXPECT_EQ(trainSystemManager_appendTrackVehicleToTrain(WAGON, second, 1, 0), 1);
        EXPECT_EQ(train->list_vehicles.size(), 3u);
        return train;
    }

    static std::vector<TrackVehicle*> vehiclesOf(const Train* train) {
        return {train->list_vehicles.begin(), train->list_vehicles.end()};
    }

    std::vector<TrainTracks*> line;
};

TEST_F(TrainCompositionTest, AppendingAtTheFrontTouchesTheOldFrontAndInvertsTheNewFacing) {
    Train* train = place(line[10]);
    TrackVehicle* first = train->list_vehicles.front();
    const SlotCursor oldFront = train->frontCursor;
    ASSERT_EQ(trainSystemManager_appendTrackVehicleToTrain(WAGON, first->id, 1, 0), 1);
    ASSERT_EQ(train->list_vehicles.size(), 2u);
    TrackVehicle* added = train->list_vehicles.front();
    EXPECT_EQ(added->vehicleTemplate->id, WAGON);
    EXPECT_EQ(added->isFacingTrainFront, 0);
    EXPECT_EQ(added->parentTrain, train);
    EXPECT_EQ(train->trainLength, 22);
    EXPECT_EQ(trains().map_trains.size(), 1u);
    // Eleven slots ahead of the old front.
    SlotCursor expected = oldFront;
    TrainSystemManager::advanceCursor(expected, 11, CursorMode::FRONT, nullptr);
    EXPECT_TRUE(train->frontCursor.samePlace(expected));
    EXPECT_EQ(train->list_occupiedSegments.size(), 3u);

    TrainQueryData record{};
    ASSERT_EQ(trainSystem_queryTrainData(train->id, &record), 1);
    EXPECT_EQ(record.trainId, train->id);
    EXPECT_EQ(record.vehicleCount, 2u);
    TrainVehicleQueryData vehicle{};
    ASSERT_EQ(trainSystem_queryVehicleData(train->id, 0, &vehicle), 1);
    EXPECT_EQ(vehicle.vehicleId, added->id);
    EXPECT_EQ(vehicle.vehicleTemplateId, WAGON);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(TrainCompositionTest, OnlyTheOuterSidesOfAStandingTrainWithRoomTakeAVehicle) {
    Train* train = threeVehicles();
    const std::vector<TrackVehicle*> v = vehiclesOf(train);
    // v[0] faces the front, v[2] the back: their outer sides are their fronts.
    struct Case {
        const char* what;
        TrackVehicle* vehicle;
        uint8_t atFront;
    };
    for (const Case& c : {Case{"middle", v[1], 1}, Case{"middle back", v[1], 0}, Case{"inner side of the first", v[0], 0},
                          Case{"inner side of the last", v[2], 0}}) {
        EXPECT_EQ(trainSystemManager_appendTrackVehicleToTrain(WAGON, c.vehicle->id, c.atFront, 0), 0) << c.what;
    }
    EXPECT_EQ(trainSystemManager_appendTrackVehicleToTrain(0x999, v[0]->id, 1, 0), 0);
    EXPECT_EQ(trainSystemManager_appendTrackVehicleToTrain(WAGON, 0x999, 1, 0), 0);

    // Moving: refused, and no vehicle is left behind.
    trainSystem_setDesiredTrainSpeed(v[0]->id, 1, 1);
    EXPECT_EQ(trainSystemManager_appendTrackVehicleToTrain(WAGON, v[0]->id, 1, 0), 0);
    trainSystem_setDesiredTrainSpeed(v[0]->id, 0, 1);
    EXPECT_EQ(trains().map_vehicles.size(), 3u);
    EXPECT_EQ(train->list_vehicles.size(), 3u);

    // Near the tracks' end there is no room for slot length / 2 + 1 + slot length / 2.
    Train* atEnd = place(line[1]);
    ASSERT_NE(atEnd, nullptr);
    // Front on the first piece's slot 5: six slots out are there, eleven are not.
    EXPECT_EQ(trainSystemManager_appendTrackVehicleToTrain(WAGON, atEnd->list_vehicles.front()->id, 1, 0), 0);
    EXPECT_EQ(trains().map_vehicles.size(), 4u);
    EXPECT_EQ(log.count("train does not fit.", 0), 0u);
}

TEST_F(TrainCompositionTest, DecouplingAtTheMiddlesBackLeavesTwoAndOne) {
    Train* train = threeVehicles();
    const std::vector<TrackVehicle*> v = vehiclesOf(train);
    const int64_t length = train->trainLength;
    // v[1] faces the train's back: its back side is toward v[0].
    trainSystemManager_tryDecoupleTrain(v[1]->id, 1);
    ASSERT_EQ(trains().map_trains.size(), 2u);
    Train* rear = v[1]->parentTrain;
    ASSERT_NE(rear, train);
    EXPECT_EQ(vehiclesOf(train), (std::vector<TrackVehicle*>{v[0]}));
    EXPECT_EQ(vehiclesOf(rear), (std::vector<TrackVehicle*>{v[1], v[2]}));
    EXPECT_EQ(train->trainLength + rear->trainLength, length);
    EXPECT_EQ(rear->trainLength, 22);
    SlotCursor behind = train->backCursor;
    EXPECT_EQ(TrainSystemManager::advanceCursor(behind, 1, CursorMode::BACK, nullptr), 1);
    EXPECT_TRUE(rear->frontCursor.samePlace(behind));
    EXPECT_NE(rear->frontCursor.direction, train->backCursor.direction);
    EXPECT_EQ(rear->list_occupiedSegments.front(), rear->frontCursor.segment);
    EXPECT_EQ(train->list_occupiedSegments.back(), train->backCursor.segment);

    // No neighbour on that side, a side of 2, unknown ids: nothing.
    trainSystemManager_tryDecoupleTrain(v[0]->id, 1);
    trainSystemManager_tryDecoupleTrain(v[2]->id, 2);
    trainSystemManager_tryDecoupleTrain(0x999, 0);
    EXPECT_EQ(trains().map_trains.size(), 2u);
    // A moving train does not split.
    trainSystem_setDesiredTrainSpeed(v[1]->id, 1, 1);
    trainSystemManager_tryDecoupleTrain(v[1]->id, 0);
    EXPECT_EQ(trains().map_trains.size(), 2u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(TrainCompositionTest, DemolishingTheMiddleOfThreeLeavesTwoOneVehicleTrains) {
    Train* train = threeVehicles();
    const std::vector<TrackVehicle*> v = vehiclesOf(train);
    const uint64_t ids[3] = {v[0]->id, v[1]->id, v[2]->id};
    westChunk->isVisible = 1;
    eastChunk->isVisible = 1;
    trainSystemManager->lockstep_tickUpdate();
    takeEvents();

    trainSystemManager_tryDemolishVehicle(ids[1]);
    EXPECT_EQ(trains().map_trains.size(), 2u);
    EXPECT_EQ(trains().map_vehicles.count(ids[1]), 0u);
    EXPECT_EQ(v[0]->parentTrain->list_vehicles.size(), 1u);
    EXPECT_EQ(v[2]->parentTrain->list_vehicles.size(), 1u);
    const std::vector<SimpleEvent> events = simpleEvents(takeEvents());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (SimpleEvent{3, 0, ids[1], 0}));
    for (const uint64_t id : {ids[0], ids[2]}) {
        EXPECT_NE(std::find(events.begin(), events.end(), SimpleEvent{4, id, 0, 0}), events.end()) << id;
    }

    // A moving train of two keeps its vehicles; a moving one-vehicle train loses its own.
    Train* pair = v[2]->parentTrain;
    ASSERT_EQ(trainSystemManager_appendTrackVehicleToTrain(WAGON, ids[2], 1, 0), 1);
    trainSystem_setDesiredTrainSpeed(ids[2], 1, 1);
    trainSystemManager->lockstep_tickUpdate();
    trainSystemManager_tryDemolishVehicle(ids[2]);
    EXPECT_EQ(pair->list_vehicles.size(), 2u);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"trainSystemManager_tryDemolishVehicle: vehicle " +
                                                        std::to_string(ids[2]) + " is in moving train " +
                                                        std::to_string(pair->id) + " (level 1)"}));
    trainSystem_setDesiredTrainSpeed(ids[0], 1, 1);
    trainSystemManager->lockstep_tickUpdate();
    trainSystemManager_tryDemolishVehicle(ids[0]);
    EXPECT_EQ(trains().map_vehicles.count(ids[0]), 0u);
    EXPECT_EQ(trains().map_trains.size(), 1u);
}

}  // namespace
