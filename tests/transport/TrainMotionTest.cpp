// Trains placed, ramped and run through the exports and the train system's tick: speeds,
// moves over nodes, the end of the tracks, placement that does not fit, visibility events
// and the render anchors.
#include "tests/transport/TrainTestSupport.h"

namespace {

using namespace traintest;
using TrainMotionTest = TrainWorld;

void tickTrains(int32_t ticks = 1) {
    for (int32_t i = 0; i < ticks; ++i) {
        trainSystemManager->lockstep_tickUpdate();
    }
}

TEST_F(TrainMotionTest, SpeedRampsOneSlotEveryTenTicksAndStopsAtTheTracksEnd) {
    const std::vector<TrainTracks*> line = layLine(-30, 20);
    // Centre on a piece's slot 0: the front five slots reach into the piece before it.
    Train* train = place(line[15]);
    ASSERT_NE(train, nullptr);
    EXPECT_EQ(placeOf(train->frontCursor), std::make_pair(-16, SLOTS - 5));
    EXPECT_EQ(placeOf(train->backCursor), std::make_pair(-15, int64_t{5}));
    EXPECT_EQ(train->list_occupiedSegments.size(), 2u);
    const uint64_t vehicle = train->list_vehicles.front()->id;

    trainSystem_setDesiredTrainSpeed(vehicle, 5, 1);
    EXPECT_EQ(train->desiredSpeed, 5);
    std::vector<int64_t> speeds;
    for (int32_t tick = 1; tick <= 41; ++tick) {
        const SlotCursor before = train->frontCursor;
        tickTrains();
        speeds.push_back(train->currentSpeed);
        if (tick == 1) {
            // It moves in the tick its speed first becomes 1.
            EXPECT_EQ(train->frontCursor.slot, before.slot - 1);
        }
    }
    const std::vector<std::pair<int32_t, int64_t>> changes = {{1, 1}, {11, 2}, {21, 3}, {31, 4}, {41, 5}};
    for (const auto& [tick, speed] : changes) {
        EXPECT_EQ(speeds[tick - 1], speed) << "tick " << tick;
        if (tick > 1) {
            EXPECT_EQ(speeds[tick - 2], speed - 1) << "tick " << tick - 1;
        }
    }
    // 105 slots, a node counting one: to the piece's slot 0, then ten pieces of 9 + 1.
    EXPECT_EQ(placeOf(train->frontCursor), std::make_pair(-26, int64_t{0}));

    // It runs into the first piece's slot 0 and stops there with both speeds 0.
    tickTrains(30);
    EXPECT_EQ(placeOf(train->frontCursor), std::make_pair(-30, int64_t{0}));
    EXPECT_EQ(train->currentSpeed, 0);
    EXPECT_EQ(train->desiredSpeed, 0);
    EXPECT_EQ(train->frontCursor.direction, SlotDirection::TOWARD_FRONT_NODE);
    EXPECT_EQ(train->backCursor.direction, SlotDirection::TOWARD_BACK_NODE);
    // The whole train stands on the last eleven slots: its back on slot 10 counted from
    // the first piece's slot 0, a node being one slot.
    EXPECT_EQ(placeOf(train->backCursor), std::make_pair(-29, int64_t{0}));
    EXPECT_EQ(train->list_occupiedSegments.size(), 2u);
    EXPECT_EQ(placeOf(train->list_vehicles.front()->slotCursor), std::make_pair(-30, int64_t{5}));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(TrainMotionTest, DesiredSpeedFollowsTheVehiclesFacing) {
    const std::vector<TrainTracks*> line = layLine(-30, 4);
    struct Case {
        bool reversed;
        uint8_t forward;
        int64_t desired;
    };
    for (const Case& c : {Case{false, 1, 3}, Case{false, 0, -3}, Case{true, 1, -3}, Case{true, 0, 3}}) {
        Train* train = place(line[1], c.reversed);
        ASSERT_NE(train, nullptr);
        trainSystem_setDesiredTrainSpeed(train->list_vehicles.front()->id, 3, c.forward);
        EXPECT_EQ(train->desiredSpeed, c.desired) << c.reversed << int(c.forward);
        trainSystemManager_tryDemolishVehicle(train->list_vehicles.front()->id);
    }
    // Any speed is taken, and none negates out of range.
    Train* train = place(line[1]);
    trainSystem_setDesiredTrainSpeed(train->list_vehicles.front()->id, uint64_t{1} << 63, 0);
    EXPECT_EQ(train->desiredSpeed, INT64_MIN);
    trainSystem_setDesiredTrainSpeed(0x999, 3, 1);
}

TEST_F(TrainMotionTest, ABackwardRunLeadsWithTheBackAndCrossesNodes) {
    const std::vector<TrainTracks*> line = layLine(-30, 4);
    Train* train = place(line[1]);
    trainSystem_setDesiredTrainSpeed(train->list_vehicles.front()->id, 1, 0);
    // Back on the second piece's slot 5; four slots reach its last slot, the fifth
    // crosses to the third piece's slot 0.
    tickTrains(5);
    EXPECT_EQ(placeOf(train->backCursor), std::make_pair(-28, int64_t{0}));
    EXPECT_EQ(placeOf(train->frontCursor), std::make_pair(-29, int64_t{0}));
    EXPECT_EQ(train->list_occupiedSegments.size(), 2u);
    EXPECT_EQ(train->list_occupiedSegments.front(), line[1]->parentMoveSegment);
    // One more: the front leaves the first piece it stood on.
    tickTrains(1);
    EXPECT_EQ(placeOf(train->frontCursor), std::make_pair(-29, int64_t{1}));
    EXPECT_EQ(train->list_occupiedSegments.size(), 2u);
}

TEST_F(TrainMotionTest, AVehicleThatDoesNotFitCreatesNothing) {
    TrainTracks* alone = lay(-30);
    const std::vector<TrainTracks*> pair = layLine(-20, 2);
    const uint64_t vehicles = entityIdCounters[EntityIdTag::TRAIN_VEHICLE];
    // Slot 0 of a piece with nothing before it: the front side lacks five slots.
    EXPECT_EQ(place(alone), nullptr);
    EXPECT_EQ(place(pair[0]), nullptr);
    // With a piece before it, it fits.
    EXPECT_NE(place(pair[1]), nullptr);
    EXPECT_EQ(log.count("train does not fit.", 0), 2u);
    EXPECT_EQ(trains().map_vehicles.size(), 1u);
    EXPECT_EQ(entityIdCounters[EntityIdTag::TRAIN_VEHICLE], vehicles + 1);
    // Unknown pieces and templates make nothing.
    trainSystemManager_placeTrackVehicle(LOCOMOTIVE, 0x999, 0);
    trainSystemManager_placeTrackVehicle(0x999, pair[1]->id, 0);
    EXPECT_EQ(trains().map_vehicles.size(), 1u);
}

TEST_F(TrainMotionTest, AVehicleIsShownWithItsCouplingAndAnchorsWhileItsChunkIsVisible) {
    const std::vector<TrainTracks*> line = layLine(2, 3);
    Train* train = place(line[1]);
    TrackVehicle* vehicle = train->list_vehicles.front();
    tickTrains();
    EXPECT_TRUE(takeEvents().empty());

    eastChunk->isVisible = 1;
    tickTrains();
    std::vector<PollingEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(simpleEvents(events), (std::vector<SimpleEvent>{{3, 1, vehicle->id, LOCOMOTIVE}, {4, vehicle->id, 0, 0}}));
    const PollingEvent& anchors = events[2];
    ASSERT_EQ(anchors.kind, PollingEventKind::TRAIN_VEHICLE_PLACEMENT);
    EXPECT_EQ(anchors.get<uint64_t>(8), train->id);
    EXPECT_EQ(anchors.get<uint64_t>(16), vehicle->id);
    // Front end on the first piece's slot 5, its front bogie two slots on, the back bogie
    // six further (on the second piece's slot 2), the back end on its slot 5.
    EXPECT_EQ(anchors.get<uint64_t>(24), line[0]->id);
    EXPECT_EQ(anchors.get<int32_t>(56), 7);
    EXPECT_EQ(anchors.get<uint64_t>(32), line[1]->id);
    EXPECT_EQ(anchors.get<int32_t>(60), 3);
    EXPECT_EQ(anchors.get<uint64_t>(40), line[0]->id);
    EXPECT_EQ(anchors.get<int32_t>(64), 5);
    EXPECT_EQ(anchors.get<uint64_t>(48), line[1]->id);
    EXPECT_EQ(anchors.get<int32_t>(68), 5);
    // Facing the train's front, toward the pieces' point 0: no bogie bit.
    EXPECT_EQ(anchors.get<uint8_t>(72), TrackVehicle::FACING_TRAIN_FRONT);

    tickTrains();
    events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, PollingEventKind::TRAIN_VEHICLE_PLACEMENT);

    eastChunk->isVisible = 0;
    tickTrains();
    EXPECT_EQ(simpleEvents(takeEvents()), (std::vector<SimpleEvent>{{3, 0, vehicle->id, 0}}));
}

TEST_F(TrainMotionTest, AReversedVehicleSwapsItsAnchorsAndSetsTheBogieBits) {
    const std::vector<TrainTracks*> line = layLine(2, 3);
    Train* train = place(line[1], true);
    eastChunk->isVisible = 1;
    tickTrains();
    const std::vector<PollingEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 3u);
    const PollingEvent& anchors = events[2];
    EXPECT_EQ(anchors.get<int32_t>(64), 5);
    EXPECT_EQ(anchors.get<uint64_t>(48), line[0]->id);
    EXPECT_EQ(anchors.get<int32_t>(68), 5);
    EXPECT_EQ(anchors.get<uint64_t>(40), line[1]->id);
    EXPECT_EQ(anchors.get<uint8_t>(72), TrackVehicle::FRONT_BOGIE_TOWARD_POINT_1 | TrackVehicle::BACK_BOGIE_TOWARD_POINT_1);

    // Forward for this vehicle is the train's back: its centre moves with the train.
    trainSystem_setDesiredTrainSpeed(train->list_vehicles.front()->id, 1, 1);
    tickTrains();
    EXPECT_EQ(train->currentSpeed, -1);
    EXPECT_EQ(placeOf(train->list_vehicles.front()->slotCursor), std::make_pair(3, int64_t{1}));
    EXPECT_EQ(placeOf(train->backCursor), std::make_pair(3, int64_t{6}));
}

}  // namespace
