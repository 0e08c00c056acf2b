/*
 * Builds an elevator from a ground station, extends it with a second station and sends the cabin
 * up and back, printing its state each second. The scene class holds the segment id and the
 * running tick, which its methods share. The ground station has to come first, since the segment
 * id found there is what the later requests, calls and polls refer to. How many ticks pass depends
 * on how soon each phase finishes, so the caller gets the scene's own tick back.
 */
#include "host/Elevators.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "host/BuildingExportTypes.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"
#include "host/TransportExportTypes.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

// In the air north-east of the base.
constexpr int32_t ELEVATOR_X = 60;
constexpr int32_t ELEVATOR_Y = 160;
constexpr int32_t ELEVATOR_Z = -100;
// Counted from the ground station, so the top station stands at level 160 + 12 = 172.
constexpr int32_t ELEVATOR_TOP_LEVELS = 12;
// The cabin's position is counted in these steps from level 0: level 160 is 1920000 and level 172
// is 2064000.
constexpr int32_t ELEVATOR_SLOTS_PER_LEVEL = 12000;
// The longest any phase may take before the scene gives up on it.
constexpr int ELEVATOR_PHASE_SECONDS = 40;

const char* const ELEVATOR_STATE_NAMES[] = {"idle", "moving", "under construction"};

const char* elevatorStateName(uint8_t state) {
    // States 0 to 2 have names; anything higher prints "?" and doesn't read past the table.
    return state < std::size(ELEVATOR_STATE_NAMES) ? ELEVATOR_STATE_NAMES[state] : "?";
}

// Describes one station in a construction request. The name must fit the record's stationName
// array, and its length travels separately because no terminator is copied.
ElevatorStationData elevatorStationEntry(uint64_t stationId, int32_t height, const std::string& name) {
    ElevatorStationData entry;
    entry.entityId = stationId;
    entry.stationHeight = height;
    entry.stationNameLength = static_cast<int32_t>(name.size());
    std::memcpy(entry.stationName.data(), name.data(), name.size());
    return entry;
}

// Call placeGround first and go on only if it returns a segment, then addTop, then the moves. It
// keeps a reference to the library, which therefore has to outlive the scene.
class ElevatorScene {
public:
    ElevatorScene(const NativeLibrary& library, uint64_t tick, bool desync, bool paced)
        : library_(library), tick_(tick), desync_(desync), paced_(paced),
          polling_(library.get<native::ElevatorPollingFn>("elevatorSegmentEntity_queryPollingData")),
          stationCount_(library.get<native::ElevatorStationCountFn>("elevatorSegmentEntity_getStationCount")),
          stations_(library.get<native::ElevatorStationsFn>("elevatorSegmentEntity_populateStationData")) {}

    // The segment the placed station made, as its chunk's shown event names it.
    uint64_t placeGround() {
        const uint64_t chunk = chunkIdOfBlock(ELEVATOR_X, ELEVATOR_Z);
        // The segment is learnt from the events of a chunk that is shown, so the chunk is made
        // visible before the station is placed.
        library_.get<native::ChunkIdFn>("chunkManager_addVisibleChunk")(chunk);
        library_.get<native::ChunkIdFn>("chunkManager_slidingWindowUpdateCallback")(chunk);
        const auto poll = library_.get<native::PollEventsFn>("pollingManager_pollEvents");
        std::vector<PollingEvent> records(4096);
        // Empties the queue of older events: a full batch of 4096 means more may be waiting, and a
        // shorter one means the end. Without this, the single poll after the placement could be
        // filled with old records.
        while (poll(records.data(), static_cast<int32_t>(records.size())) == static_cast<int32_t>(records.size())) {
        }
        const std::string ground = "Ground";
        library_.get<native::RegisterInteropStringFn>("registerInteropString")(ground.data(),
                                                                              static_cast<uint32_t>(ground.size()));
        groundId_ = placeValidated(library_, "_base_elevator_station_i", {ELEVATOR_X, ELEVATOR_Y, ELEVATOR_Z}, 0);
        const int32_t count = poll(records.data(), static_cast<int32_t>(records.size()));
        for (int32_t i = 0; i < count; ++i) {
            const PollingEvent& record = records[static_cast<size_t>(i)];
            // The segment's id lies at byte 8 of the record, and the record counts only when byte
            // 41 is 1. If several match, the last one wins; if none does, segment_ stays 0 and the
            // caller gives up.
            if (record.kind == PollingEventKind::ELEVATOR_SEGMENT && record.get<uint8_t>(41) == 1) {
                segment_ = record.get<uint64_t>(8);
            }
        }
        return segment_;
    }

    bool addTop() {
        // The request lists every station the elevator should have, not just the new one. The
        // existing station carries its entity id, and the one still to be built carries 0.
        const std::array<ElevatorStationData, 2> request = {
            elevatorStationEntry(groundId_, ELEVATOR_Y, "Ground"), elevatorStationEntry(0, ELEVATOR_Y + ELEVATOR_TOP_LEVELS, "Top")};
        ElevatorConstructionValidation validation{};
        int32_t newUpper = 0;
        int32_t newLower = 0;
        // The validation feeds the printed line; the start is attempted whatever it says, and its
        // return value of 1 is what decides.
        const bool valid = library_.get<native::ElevatorValidateFn>("elevatorSegment_validateConstructionModeStart")(
            segment_, request.data(), 2, 0, &validation, &newUpper, &newLower);
        const int32_t started = library_.get<native::ElevatorStartFn>("elevatorSegment_tryStartConstructionMode")(
            segment_, request.data(), 2);
        std::printf("host: the request for \"Top\" %d levels up: %s, %d buildings in the way, the shaft to reach "
                    "levels %d to %d; started: %d\n",
                    ELEVATOR_TOP_LEVELS, valid ? "valid" : "refused", validation.upperBuildingCount, newLower,
                    newUpper, started);
        return started == 1;
    }

    // Takes a world height, not a floor number: 172 calls the cabin to the top and 160 to the
    // ground.
    void call(int32_t height) {
        library_.get<native::ElevatorTriggerMoveFn>("ElevatorTriggerMoveEvent_processEvent")(segment_, height);
        std::printf("host: the cabin is called to level %d\n", height);
    }

    // Plays seconds until the elevator is idle with its cabin at the level (any level for
    // -1) and at least a second has passed; false when it took too long.
    bool playUntilIdleAt(int32_t level) {
        // Each pass plays a second before it polls, which gives a fresh request or call time to
        // take effect; an elevator still idle from before would otherwise count as done. The limit
        // of 40 passes is 2400 ticks.
        for (int second = 0; second < ELEVATOR_PHASE_SECONDS; ++second) {
            playSecond();
            ElevatorSegmentPollingData record{};
            polling_(segment_, &record);
            // The position has to match exactly: for level 172 the cabin must be at 2064000. Being
            // idle at another level keeps the loop going.
            if (record.state == 0 && (level < 0 || record.cabinSlotPosition == level * ELEVATOR_SLOTS_PER_LEVEL)) {
                return true;
            }
        }
        return false;
    }

    void playSecond() {
        playTicks(library_, tick_, 60, desync_, paced_, [&](uint64_t) { report(); });
        // Moved on only after the ticks were played, so the next second starts where this one
        // ended.
        tick_ += 60;
    }

    uint64_t tick() const { return tick_; }

private:
    void report() const {
        ElevatorSegmentPollingData record{};
        polling_(segment_, &record);
        // Sized from the count asked just before, so the fill call has room for that many
        // stations.
        std::vector<ElevatorStationData> stations(static_cast<size_t>(stationCount_(segment_)));
        stations_(segment_, stations.data(), static_cast<int32_t>(stations.size()));
        std::string names;
        for (const ElevatorStationData& station : stations) {
            // Uses the stored length, as the name bytes need not end in a zero. The two stations
            // come out as "Ground"@160 "Top"@172.
            names += " \"" + std::string(reinterpret_cast<const char*>(station.stationName.data()),
                                         static_cast<size_t>(station.stationNameLength)) +
                     "\"@" + std::to_string(station.stationHeight);
        }
        std::printf("host:   elevator %s, cabin at level %.2f (speed %d), construction phase %u (built %u), shaft "
                    "levels %u to %u, stations:%s\n",
                    elevatorStateName(record.state),
                    static_cast<double>(record.cabinSlotPosition) / ELEVATOR_SLOTS_PER_LEVEL, record.cabinSpeed,
                    record.constructionModeState, record.constructionModeCounter, record.boundsLower,
                    record.boundsUpper, names.c_str());
    }

    const NativeLibrary& library_;
    uint64_t tick_;
    bool desync_;
    bool paced_;
    native::ElevatorPollingFn polling_;
    native::ElevatorStationCountFn stationCount_;
    native::ElevatorStationsFn stations_;
    uint64_t groundId_ = 0;
    uint64_t segment_ = 0;
};

}  // namespace

uint64_t playElevators(const NativeLibrary& library, uint64_t firstTick, bool desync, bool paced, bool leaveCalled) {
    ElevatorScene scene(library, firstTick, desync, paced);
    const uint64_t segment = scene.placeGround();
    std::printf("host: elevator station \"Ground\" at (%d, %d, %d) made elevator %016llx\n", ELEVATOR_X, ELEVATOR_Y,
                ELEVATOR_Z, static_cast<unsigned long long>(segment));
    // With no segment the request for the top is not made at all. No tick has been played on this
    // path, so the tick returned equals firstTick.
    if (segment == 0 || !scene.addTop()) {
        return scene.tick();
    }
    // Passing -1 accepts any cabin level, since this phase waits for the building work to end and
    // not for a move.
    const bool built = scene.playUntilIdleAt(-1);
    scene.call(ELEVATOR_Y + ELEVATOR_TOP_LEVELS);
    // A phase that runs out of time doesn't stop the scene; the next call is still made and the
    // result shows in the closing line.
    const bool up = scene.playUntilIdleAt(ELEVATOR_Y + ELEVATOR_TOP_LEVELS);
    scene.call(ELEVATOR_Y);
    const bool down = scene.playUntilIdleAt(ELEVATOR_Y);
    std::printf("host: the shaft built: %s, the cabin up: %s, down again: %s\n", built ? "yes" : "no",
                up ? "yes" : "no", down ? "yes" : "no");
    // Calls the cabin up once more and plays a single second without waiting for it to arrive, so
    // the caller can go on with the call still fresh.
    if (leaveCalled) {
        scene.call(ELEVATOR_Y + ELEVATOR_TOP_LEVELS);
        scene.playSecond();
    }
    return scene.tick();
}

}  // namespace host
