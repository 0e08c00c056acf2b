// The cabin of one elevator: its trips up and down, its doors and those of the stations,
// the queue of calls and the events the managed side hears.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/transport/ElevatorTestSupport.h"

namespace {

// Drives one elevator segment tick by tick and compares positions, speeds, door openings, queue
// and events with numbers worked out by hand. Tests about motion tick the segment directly, while
// those about calls and polling step the whole world. A move closes the cabin door, then the start
// station's door, then travels; on arrival the doors open in the reverse order. Many tests write
// positions, doors or states directly to begin at the phase they are about.
class ElevatorCabin : public ElevatorWorld {
protected:
    // One tick's record. The position before the tick is kept as well, because the choice to brake
    // is checked against the distance left when the tick began.
    struct TripTick {
        int32_t positionBefore = 0;
        int32_t position = 0;
        int32_t speed = 0;
        int32_t cabinState = 0;
    };
    // Ticks the segment alone until the cabin stands at its target with its doors open.
    static std::vector<TripTick> runTrip(ElevatorSegment& segment) {
        std::vector<TripTick> ticks;
        uint64_t hash = 0;
        // The cap ends the loop for a cabin that never arrives, so the test fails on its checks
        // instead of hanging.
        while (segment.state == ElevatorState::MOVING && ticks.size() < 10000) {
            TripTick& t = ticks.emplace_back();
            t.positionBefore = segment.cabinSlotPosition;
            segment.lockstep_tickUpdate(&hash);
            t.position = segment.cabinSlotPosition;
            t.speed = segment.cabinSpeed;
            t.cabinState = segment.cabinState;
        }
        return ticks;
    }
};

// One trip between two levels with its expected peak speed. A level is 12000 slots, so a one-level
// trip has its half way at 6000.
struct TripCase {
    int32_t from;
    int32_t to;
    int32_t topSpeed;
    // Where braking starts: half the trip, or the full stop's distance from the target.
    int32_t brakeWithin;
};

class ElevatorTrips : public ElevatorCabin, public testing::WithParamInterface<TripCase> {};

TEST_P(ElevatorTrips, AccelerateBrakeAndLandExactly) {
    const TripCase& c = GetParam();
    // Levels 20 to 59 with a station at the bottom. A station's three levels make 57 the highest
    // floor, which is where the long trips begin or end.
    ElevatorSegment* segment = shaft(20, 40);
    ASSERT_NE(segment, nullptr);
    segment->cabinSlotPosition = c.from * ElevatorSegment::slotsPerBlock;
    // With both doors already closed the cabin starts to accelerate in its first tick, and no
    // ticks at speed 0 get into the record.
    segment->cabinDoor_slotPosition = 0;
    segment->vec_stations.front()->stationDoor_slotPosition = 0;
    segment->requestMove(c.to, false, nullptr);
    ASSERT_EQ(segment->state, ElevatorState::MOVING);
    const std::vector<TripTick> ticks = runTrip(*segment);
    const int32_t target = c.to * ElevatorSegment::slotsPerBlock;

    int32_t topSpeed = 0;
    // The number of ticks stands for "not found yet" and is replaced at the first braking tick
    // only.
    size_t firstBraking = ticks.size();
    for (size_t i = 0; i < ticks.size(); ++i) {
        const TripTick& t = ticks[i];
        topSpeed = std::max(topSpeed, t.speed);
        // Braking must not bring the cabin to a stand short of its target, so the speed stays at 5
        // or more in each recorded tick.
        EXPECT_GE(t.speed, 5) << "tick " << i;
        // Compares distances, not positions, so that one check serves trips up and down.
        EXPECT_LE(std::abs(target - t.position), std::abs(target - t.positionBefore)) << "tick " << i;
        if (t.cabinState == CabinState::BRAKING && firstBraking == ticks.size()) {
            firstBraking = i;
        }
    }
    EXPECT_EQ(topSpeed, c.topSpeed);
    ASSERT_LT(firstBraking, ticks.size());
    // Full speed 1000 falling by 5 a tick covers 1000 + 995 + ... + 5 = 100500 slots, the long
    // trips' braking distance; half of their 444000 slots would be far more.
    EXPECT_LE(std::abs(target - ticks[firstBraking].positionBefore), c.brakeWithin);
    // Guards the index below, which would wrap around if the very first tick braked.
    ASSERT_GT(firstBraking, 0u);
    // Together with the check above this pins the start of braking to one tick: the tick before
    // was still outside the distance.
    EXPECT_GT(std::abs(target - ticks[firstBraking - 1].positionBefore), c.brakeWithin);
    // Once braking has begun the cabin must not speed up again before it lands.
    for (size_t i = firstBraking + 1; i < ticks.size(); ++i) {
        EXPECT_LE(ticks[i].speed, ticks[i - 1].speed);
    }
    EXPECT_EQ(segment->cabinSlotPosition, target);
    EXPECT_EQ(segment->state, ElevatorState::IDLE);
    EXPECT_EQ(segment->idleTimerTicks, 240);
}

// One level: 50 ticks of 5 more a tick pass the half way and brake in the same tick;
// thirty-seven levels reach top speed and brake 100500 before the target.
INSTANTIATE_TEST_SUITE_P(Cabin, ElevatorTrips,
                         testing::Values(TripCase{20, 21, 245, 6000}, TripCase{21, 20, 245, 6000},
                                         TripCase{20, 57, 1000, 100500}, TripCase{57, 20, 1000, 100500}));

// A door moves 11 of its 1000 slots a tick, so each one needs 91 ticks to close, and the two
// follow one another.
TEST_F(ElevatorCabin, TheDoorsCloseOneAfterTheOtherBeforeTheCabinLeaves) {
    ElevatorSegment* segment = shaft(20, 10);
    ASSERT_NE(segment, nullptr);
    ElevatorStationEntity& ground = *segment->vec_stations.front();
    ASSERT_EQ(ground.stationDoor_slotPosition, 1000);
    ASSERT_EQ(segment->cabinDoor_slotPosition, 1000);
    segment->cabinSlotPosition = 20 * ElevatorSegment::slotsPerBlock;
    segment->requestMove(25, false, nullptr);
    // No station was passed with the request; the start station is found from the cabin standing
    // at its level.
    ASSERT_EQ(segment->stationEntity_cabinStart, &ground);
    uint64_t hash = 0;
    // 90 ticks close 90 x 11 = 990 slots and leave 10, so the next tick has less than a full step
    // to go and must stop at 0.
    for (int i = 0; i < 90; ++i) {
        segment->lockstep_tickUpdate(&hash);
    }
    EXPECT_EQ(segment->cabinDoor_slotPosition, 10);
    segment->lockstep_tickUpdate(&hash);
    EXPECT_EQ(segment->cabinDoor_slotPosition, 0);
    EXPECT_EQ(ground.stationDoor_slotPosition, 1000);
    for (int i = 0; i < 91; ++i) {
        // Checked before each tick, so a cabin that moves while the station door is still open is
        // caught at once.
        EXPECT_EQ(segment->cabinSpeed, 0);
        segment->lockstep_tickUpdate(&hash);
    }
    // The station door reached 0 in the 91st tick, which goes on to accelerate.
    EXPECT_EQ(ground.stationDoor_slotPosition, 0);
    EXPECT_EQ(segment->cabinSpeed, 5);
    // The start station is let go in the tick its door is closed and the cabin sets off.
    EXPECT_EQ(segment->stationEntity_cabinStart, nullptr);
}

TEST_F(ElevatorCabin, AnArrivalOpensTheTargetStationThenTheCabin) {
    ElevatorSegment* segment = shaft(20, 10);
    ASSERT_NE(segment, nullptr);
    ElevatorStationEntity& ground = *segment->vec_stations.front();
    // The cabin is put five levels up with both doors closed, so the trip down begins without door
    // ticks.
    segment->cabinSlotPosition = 25 * ElevatorSegment::slotsPerBlock;
    segment->cabinDoor_slotPosition = 0;
    ground.stationDoor_slotPosition = 0;
    segment->requestMove(20, false, &ground);
    // The target station's id is noted with the request, before the cabin has moved at all.
    EXPECT_EQ(segment->cabin_lastStationTargetId, ground.id);
    uint64_t hash = 0;
    int ticks = 0;
    while (segment->cabinSlotPosition != 20 * ElevatorSegment::slotsPerBlock && ticks < 10000) {
        segment->lockstep_tickUpdate(&hash);
        ++ticks;
    }
    // The landing tick opened the station door by one step.
    EXPECT_EQ(ground.stationDoor_slotPosition, 11);
    EXPECT_EQ(segment->cabinDoor_slotPosition, 0);
    int opening = 0;
    while (segment->state == ElevatorState::MOVING && opening < 1000) {
        segment->lockstep_tickUpdate(&hash);
        ++opening;
    }
    EXPECT_EQ(ground.stationDoor_slotPosition, 1000);
    EXPECT_EQ(segment->cabinDoor_slotPosition, 1000);
    // After the landing tick's 11 slots the station door lacks 989, which takes 90 ticks. The
    // cabin door starts only then and needs its full 91.
    EXPECT_EQ(opening, 90 + 91);
    EXPECT_EQ(segment->stationEntity_cabinTarget, nullptr);
}

TEST_F(ElevatorCabin, CallsWaitForTheIdleTimeAndAreQueuedOnce) {
    ElevatorSegment* segment = shaft(20, 10);
    ASSERT_NE(segment, nullptr);
    ElevatorStationEntity& ground = *segment->vec_stations.front();

    // At the cabin's own station: served, and nothing moves.
    ElevatorTriggerMoveEvent_processEvent(segment->id, 20);
    // The same station a second time adds no second entry.
    ElevatorTriggerMoveEvent_processEvent(segment->id, 20);
    EXPECT_EQ(segment->moveQueue.size(), 1u);
    // There is no station at level 21, and the next call names an id that is not this segment's,
    // so the queue keeps its one entry.
    ElevatorTriggerMoveEvent_processEvent(segment->id, 21);
    ElevatorTriggerMoveEvent_processEvent(segment->id + 1, 20);
    EXPECT_EQ(segment->moveQueue.size(), 1u);
    step();
    EXPECT_TRUE(segment->moveQueue.empty());
    EXPECT_EQ(segment->state, ElevatorState::IDLE);

    // After a trip the cabin stays 240 ticks before it serves the next call.
    segment->requestMove(23, false, nullptr);
    // The state turns idle in the trip's last tick, so the 240 ticks counted below start right
    // after it.
    ASSERT_TRUE(stepUntil([&] { return segment->state == ElevatorState::IDLE; }));
    // Using the station itself queues a call to it, just as the event with the segment's id and
    // level does.
    buildableObjectInteraction_processEvent(ground.id, 0, PLAYER);
    ASSERT_EQ(segment->moveQueue.size(), 1u);
    step(240);
    EXPECT_EQ(segment->state, ElevatorState::IDLE);
    // The 240 steps before this one only run down the idle time; the step after them takes the
    // call from the queue.
    step();
    EXPECT_EQ(segment->state, ElevatorState::MOVING);
    EXPECT_EQ(segment->cabinSlotTargetPosition, 20 * ElevatorSegment::slotsPerBlock);

    // A call during construction mode is not queued; one while moving is.
    segment->state = ElevatorState::CONSTRUCTION;
    segment->enqueueStation(&ground);
    EXPECT_TRUE(segment->moveQueue.empty());
    segment->state = ElevatorState::MOVING;
    segment->enqueueStation(&ground);
    EXPECT_EQ(segment->moveQueue.size(), 1u);
}

TEST_F(ElevatorCabin, MovesOutOfTheShaftOrWhileMovingAreDropped) {
    ElevatorSegment* segment = shaft(20, 10);
    ASSERT_NE(segment, nullptr);
    // The highest level a station's floor can take is 29 - 3 + 1.
    for (const int32_t height : {19, 28, 20}) {
        segment->requestMove(height, false, nullptr);
        EXPECT_EQ(segment->state, ElevatorState::IDLE) << height;
    }
    segment->requestMove(27, false, nullptr);
    ASSERT_EQ(segment->state, ElevatorState::MOVING);
    // The force flag overrides construction mode but not a trip under way, so the target stays at
    // 27.
    segment->requestMove(21, true, nullptr);
    EXPECT_EQ(segment->cabinSlotTargetPosition, 27 * ElevatorSegment::slotsPerBlock);
    segment->state = ElevatorState::CONSTRUCTION;
    // In construction mode a plain request is dropped; the same request with the flag starts the
    // trip.
    segment->requestMove(21, false, nullptr);
    EXPECT_EQ(segment->state, ElevatorState::CONSTRUCTION);
    segment->requestMove(21, true, nullptr);
    EXPECT_EQ(segment->state, ElevatorState::MOVING);
    EXPECT_TRUE(segment->cabin_lastMoveWasConstructionOverride);
    // Ends as soon as the state is no longer moving, which for a forced move means construction
    // mode and not idle.
    runTrip(*segment);
    // A forced move hands back to construction mode.
    EXPECT_EQ(segment->state, ElevatorState::CONSTRUCTION);
}

TEST_F(ElevatorCabin, EventsNameTheSegmentOncePerStationAndItsEndStations) {
    // Has to be set before the shaft is built, because the events read first are those sent by the
    // building of it.
    eastChunk->isVisible = 1;
    ElevatorSegment* segment = shaft(20, 10);
    ASSERT_NE(segment, nullptr);
    std::vector<PollingEvent> events = takeEvents();
    // Holds the events by reference, so it searches the new list after they are fetched again
    // further down.
    const auto ofKind = [&](uint64_t kind, uint64_t subKind) {
        std::vector<PollingEvent> found;
        for (const PollingEvent& event : events) {
            // Only game object updates carry a sub-kind at offset 8. A segment event has its id
            // there, so the sub-kind is ignored for it.
            if (event.kind == kind && (kind != PollingEventKind::GAME_OBJECT_UPDATE || event.get<uint64_t>(8) == subKind)) {
                found.push_back(event);
            }
        }
        return found;
    };
    const std::vector<PollingEvent> shown = ofKind(PollingEventKind::ELEVATOR_SEGMENT, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].get<uint64_t>(8), segment->id);
    EXPECT_EQ(shown[0].get<int32_t>(16), X);
    EXPECT_EQ(shown[0].get<int32_t>(28), 2);
    EXPECT_EQ(shown[0].get<int32_t>(36), 20 * ElevatorSegment::slotsPerBlock);
    EXPECT_EQ(shown[0].get<uint8_t>(41), 1);
    const std::vector<PollingEvent> render = ofKind(PollingEventKind::GAME_OBJECT_UPDATE, 18);
    ASSERT_EQ(render.size(), 1u);
    // Bounds 20 (lower, high word) and 22 (upper): the one station is highest and lowest.
    const uint64_t stationId = segment->vec_stations.front()->id;
    EXPECT_EQ(render[0].get<uint64_t>(24), (uint64_t{20} << 32) | 22u);
    EXPECT_EQ(render[0].get<uint64_t>(32), stationId);
    EXPECT_EQ(render[0].get<uint64_t>(40), stationId);

    segment->requestMove(25, false, nullptr);
    events = takeEvents();
    EXPECT_EQ(ofKind(PollingEventKind::GAME_OBJECT_UPDATE, 7).size(), 1u);
    // In a hidden chunk both senders must stay silent, even when called directly.
    eastChunk->isVisible = 0;
    segment->sendStateChangedEvents();
    segment->sendRenderData(false);
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(ElevatorCabin, ThePollingRecordsShowTheCabinAndTheStation) {
    ElevatorSegment* segment = shaft(20, 40);
    ASSERT_NE(segment, nullptr);
    ElevatorStationEntity& ground = *segment->vec_stations.front();
    segment->cabinDoor_slotPosition = 0;
    ground.stationDoor_slotPosition = 0;
    segment->requestMove(50, false, &ground);
    // 200 ticks reach speed 1000 over 100500 slots and 100 more add 100000. Of the 360000 slots to
    // level 50, 159500 are left, more than the 100500 for braking, so the cabin is still at full
    // speed.
    for (int i = 0; i < 300; ++i) {
        step();
    }
    ElevatorSegmentPollingData record;
    // Filled with a known byte, so the checks below can tell which bytes the query leaves
    // unwritten.
    std::memset(static_cast<void*>(&record), 0xAB, sizeof(record));
    ASSERT_TRUE(elevatorSegmentEntity_queryPollingData(segment->id, &record));
    // 300 ticks of 5 more: full speed, written whole.
    EXPECT_EQ(record.cabinSpeed, 1000);
    EXPECT_EQ(record.cabinSlotPosition, segment->cabinSlotPosition);
    EXPECT_EQ(record.cabinSlotTargetPosition, 50 * ElevatorSegment::slotsPerBlock);
    EXPECT_EQ(record.cabinTargetStationId, ground.id);
    EXPECT_EQ(record.state, ElevatorState::MOVING);
    // The upper bound is the last level itself: 20 + 40 - 1 = 59.
    EXPECT_EQ(record.boundsUpper, 59);
    EXPECT_EQ(record.boundsLower, 20);
    EXPECT_EQ(record.unwritten[0], 0xAB);
    EXPECT_EQ(record.unwritten[1], 0xAB);

    ElevatorStationPollingData station;
    std::memset(static_cast<void*>(&station), 0xAB, sizeof(station));
    ASSERT_TRUE(elevatorStationEntity_queryPollingData(ground.id, &station));
    EXPECT_EQ(station.header[0], 1);
    EXPECT_EQ(station.header[2], 0xAB);
    EXPECT_EQ(station.segmentState, ElevatorState::MOVING);
    EXPECT_EQ(station.stationHeight, 20);
    EXPECT_EQ(station.hasExternalPowerLine, 0);

    // A station without a segment writes the segment's fields 0; unknown ids answer false.
    ground.relatedSegment = nullptr;
    ASSERT_TRUE(elevatorStationEntity_queryPollingData(ground.id, &station));
    EXPECT_EQ(station.segmentState, 0);
    EXPECT_EQ(station.cabinState, 0);
    // Restored before the last queries, so the station does not go into the teardown cut off from
    // its segment.
    ground.relatedSegment = segment;
    // The ids exist but belong to the other kind of entity, so each query has to check the type
    // and not just find the id.
    EXPECT_FALSE(elevatorStationEntity_queryPollingData(segment->id, &station));
    EXPECT_FALSE(elevatorSegmentEntity_queryPollingData(ground.id, &record));
    EXPECT_FALSE(elevatorSegmentEntity_queryPollingData(segment->id, nullptr));
}

}  // namespace
