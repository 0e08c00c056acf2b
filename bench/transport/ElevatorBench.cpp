/*
 * Sets up stations whose cabins are all under way, then times passes over the manager's elevator
 * segments. The world's constructor makes each station, takes the segment found on it after
 * initializeNew and starts the move; a tick then updates the segments alone, not the stations.
 * After the timed loop, a count of the moving segments decides whether a figure is reported at
 * all. The library is started and cleaned up with the world, so segments are used only while the
 * world exists.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchLibrary.h"
#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "foundation/EntityRegistry.h"
#include "foundation/PluginManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "transport/ElevatorSegment.h"
#include "transport/ElevatorStationEntity.h"

// Moving elevators: 1,000 shafts from level 5 to 254, each cabin sent from the bottom to
// the top with its doors closed (a trip of about 3,000 ticks, acceleration included), ticked
// in id order as the building tick runs them with every segment's state hash selected.
// The time of one tick of all segments divided by the segments ("per_segment_tick",
// nanoseconds). The goal: at most 100.
namespace {

constexpr int ELEVATOR_BENCH_SEGMENTS = 1000;
constexpr int32_t ELEVATOR_BENCH_BOTTOM = 5;
constexpr int32_t ELEVATOR_BENCH_TOP = 252;
// Must stay below the length of the trip, about 3,000 ticks, so that the last timed tick still
// finds every cabin travelling.
constexpr int ELEVATOR_BENCH_TICKS = 2000;

class ElevatorBenchWorld {
public:
    ElevatorBenchWorld() {
        startBenchLibraryWithGameTemplates();
        structureTemplate.id = 9321;
        structureTemplate.identifier = "bench_elevator_structure";
        structureTemplate.typeCode = BuildableTypeCode::MANAGED_GENERIC;
        structureTemplate.size = {2, 1, 2};
        stationTemplate.id = 9322;
        stationTemplate.identifier = "bench_elevator_station";
        stationTemplate.typeCode = BuildableTypeCode::ELEVATOR_STATION;
        stationTemplate.size = {2, 3, 2};
        stationTemplate.typeSpecificData.elevatorStationData = {structureTemplate.id, &structureTemplate};
        for (int i = 0; i < ELEVATOR_BENCH_SEGMENTS; ++i) {
            // Places repeat after 256 stations: i = 17 stands at x 2, z 2, and i = 256 is back at
            // x 0, z 0 like i = 0.
            const Int3 at{(i % 16) * 2, ELEVATOR_BENCH_BOTTOM, (i / 16 % 16) * 2};
            auto* station = new ElevatorStationEntity(makeEntityId(EntityIdTag::ELEVATOR_STATION), at, 0,
                                                      Quaternion{}, Int3{2, 3, 2}, &stationTemplate, 0, 0);
            station->initializeNew(0);
            buildingManager->map_buildableEntities.emplace(station->id, station);
            ElevatorSegment& segment = *station->relatedSegment;
            // Level 254, the top level of a box three high standing at 252; set before the move to
            // 252 is requested.
            segment.boundsUpper = ELEVATOR_BENCH_TOP + 2;
            segment.cabinDoor_slotPosition = 0;
            station->stationDoor_slotPosition = 0;
            segment.requestMove(ELEVATOR_BENCH_TOP, false, nullptr);
        }
        // Every segment's hash, every tick.
        tickHashMask = 0;
        tickHashValue = 0;
    }
    // The body runs before the member templates are destroyed, so the stations' template pointers
    // still hold during cleanup.
    ~ElevatorBenchWorld() { cleanupNativePlugin(); }

    void tick() {
        uint64_t hash = 0;
        for (const auto& [id, segment] : buildingManager->map_elevatorSegments) {
            segment->lockstep_tickUpdate(&hash);
        }
        benchmark::DoNotOptimize(hash);
    }

    int64_t moving() const {
        int64_t count = 0;
        for (const auto& [id, segment] : buildingManager->map_elevatorSegments) {
            count += segment->state == ElevatorState::MOVING ? 1 : 0;
        }
        return count;
    }

    BuildableObjectTemplate stationTemplate;
    BuildableObjectTemplate structureTemplate;
};

void BM_ElevatorsMoving(benchmark::State& state) {
    ElevatorBenchWorld world;
    for (auto _ : state) {
        world.tick();
    }
    // Checked once, after the timing: a cabin that had arrived would make the ticks cheaper than
    // the moving ones meant here.
    if (world.moving() != ELEVATOR_BENCH_SEGMENTS) {
        state.SkipWithError("a cabin stopped before the end");
        return;
    }
    // Comes out as time / (iterations x 1,000): a tick of 80 microseconds reads as 80 ns.
    state.counters["per_segment_tick"] = benchmark::Counter(static_cast<double>(ELEVATOR_BENCH_SEGMENTS),
                                                            benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_ElevatorsMoving)->Unit(benchmark::kMicrosecond)->Iterations(ELEVATOR_BENCH_TICKS);

}  // namespace
