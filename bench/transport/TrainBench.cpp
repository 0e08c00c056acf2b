#include <benchmark/benchmark.h>

#include <chrono>

#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "exports/TemplateTrainExports.h"
#include "exports/TransportExports.h"
#include "foundation/PollingManager.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"
#include "transport/TrainSystemManager.h"

// The trains' tick step over 1,000 shown trains of four vehicles each running at 5 slots a
// tick around a loop of 10,000 one-block pieces (two rows of 5,000 along x joined at both
// ends), every vehicle's anchor event included. Unit: milliseconds per tick, and
// nanoseconds per vehicle ("ns_per_vehicle").
namespace {

constexpr int32_t ROW = 5000;
constexpr int32_t TRAINS = 1000;
constexpr int32_t VEHICLES_PER_TRAIN = 4;
constexpr uint64_t TRACK = 9301;
constexpr uint64_t VEHICLE = 9302;

// Variants by where a piece's two points lead: 0 west-east, 1 north-east (the west end of
// the row at z 0), 2 south-east (z 1's west end), 3 west-north (z 0's east end), 4 west-south.
void registerLoopTrack() {
    templateManager_registerTrainTrackTemplate(TRACK, "bench_track", 0, "Track", "", 10, 0);
    const int32_t own[3] = {0, 0, 0};
    const int32_t leads[5][2][3] = {{{-1, 0, 0}, {1, 0, 0}},
                                   {{0, 0, 1}, {1, 0, 0}},
                                   {{0, 0, -1}, {1, 0, 0}},
                                   {{-1, 0, 0}, {0, 0, 1}},
                                   {{-1, 0, 0}, {0, 0, -1}}};
    const int32_t box[6] = {0, 0, 0, 1, 1, 1};
    for (uint32_t variant = 0; variant < 5; ++variant) {
        templateManager_addTrainTrackTemplateOrientationVariant(TRACK);
        templateManager_addTrainTrackTemplateOrientationVariantData(TRACK, variant, 0, own, leads[variant][0], 1);
        templateManager_addTrainTrackTemplateOrientationVariantData(TRACK, variant, 1, own, leads[variant][1], 1);
        templateManager_addTrainTrackTemplateOrientationAABB(TRACK, variant, box);
    }
}

class TrainLoop {
public:
    TrainLoop() {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        registerLoopTrack();
        templateManager_registerTrainVehicleTemplate(VEHICLE, "bench_vehicle", 0, "Vehicle", "", 0, 11, 3, 1, 0);
        for (int32_t chunkX = 0; chunkX <= (ROW - 1) >> 5; ++chunkX) {
            insertTestChunk(chunkX, 0)->isVisible = 1;
        }
        std::vector<uint64_t> firstRow;
        for (int32_t z = 0; z < 2; ++z) {
            for (int32_t x = 0; x < ROW; ++x) {
                const uint32_t variant = x == 0 ? 1 + z : x == ROW - 1 ? 3 + z : 0;
                const int32_t at[3] = {x, 10, z};
                trainSystemManager_constructTracks(TRACK, at, variant);
                if (z == 0) {
                    firstRow.push_back(std::prev(trainSystemManager->umap_tracks.end())->first);
                }
            }
        }
        // A train every five pieces of the first row, its vehicles appended behind the first.
        for (int32_t t = 0; t < TRAINS; ++t) {
            trainSystemManager_placeTrackVehicle(VEHICLE, firstRow[static_cast<size_t>(2 + 5 * t)], 0);
            Train& train = *std::prev(trainSystemManager->map_trains.end())->second;
            for (int32_t v = 1; v < VEHICLES_PER_TRAIN; ++v) {
                trainSystemManager_appendTrackVehicleToTrain(VEHICLE, train.list_vehicles.back()->id,
                                                             train.list_vehicles.back()->isFacingTrainFront == 1 ? 0 : 1,
                                                             0);
            }
            trainSystem_setDesiredTrainSpeed(train.list_vehicles.front()->id, 5, 1);
        }
    }
    ~TrainLoop() { cleanupNativePlugin(); }
};

void BM_TrainsTick(benchmark::State& state) {
    TrainLoop loop;
    // Up to speed and round the first corner.
    for (int32_t i = 0; i < 200; ++i) {
        trainSystemManager->lockstep_tickUpdate();
        pollingEvents->clear();
    }
    double measured = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        trainSystemManager->lockstep_tickUpdate();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        measured += seconds;
        pollingEvents->clear();
    }
    size_t vehicles = trainSystemManager->map_vehicles.size();
    state.counters["ns_per_vehicle"] =
        measured * 1e9 / static_cast<double>(state.iterations() * static_cast<int64_t>(vehicles));
    state.counters["vehicles"] = static_cast<double>(vehicles);
}

}  // namespace

BENCHMARK(BM_TrainsTick)->UseManualTime()->Unit(benchmark::kMillisecond);
