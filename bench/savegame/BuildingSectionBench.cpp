#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/SampleContentGame.h"
#include "bench/savegame/SectionBench.h"
#include "belts/ConveyorSegment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/FoundationExports.h"
#include "exports/LockstepExports.h"
#include "exports/TemplateExports.h"
#include "host/SampleContent.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"

// The building manager's section of 20,000 conveyors in 200 belts of 100, each belt one
// merged segment carrying 100 items. Unit: bytes of the section per second
// (bytes_per_second). BM_BuildingSectionSave fills the section from the buildings and
// packs it; BM_BuildingSectionLoad reads the packed section and hands it over, creating
// every conveyor and segment in a fresh game of the same chunks (starting that game is
// not timed).
namespace {

constexpr int32_t BELTS = 200;
constexpr int32_t CONVEYORS_PER_BELT = 100;
constexpr int32_t ITEMS_PER_BELT = 100;
constexpr int32_t BELT_Y = 20;

void startGameWithChunks() {
    startSampleContentGame({.seed = 7, .workerThreads = 2, .logLimit = 1});
    for (int32_t z = 0; z <= (BELTS * 2) / 32; ++z) {
        for (int32_t x = 0; x <= CONVEYORS_PER_BELT / 32; ++x) {
            insertTestChunk(x, z);
        }
    }
}

void buildBelts() {
    const uint64_t conveyor = host::templateId(host::TemplateKind::BuildableObject, "_base_conveyor_i");
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int32_t belt = 0; belt < BELTS; ++belt) {
        for (int32_t x = 0; x < CONVEYORS_PER_BELT; ++x) {
            const int32_t at[3] = {x, BELT_Y, belt * 2};
            buildingManager_constructBuildableWrapper(at, conveyor, 0, 0, rotation, 0, 0, 0, 0, 0);
        }
    }
    conveyorSegmentGraph->numberOfSegmentsToMergePerTick = BELTS * CONVEYORS_PER_BELT;
    uint64_t tick = 0;
    for (; tick < 4; ++tick) {
        uint64_t hash = 0;
        lockstep_tickUpdate(tick, &hash);
    }
    ItemTemplate* ore = templateManager->umap_itemTemplates.find(
        host::templateId(host::TemplateKind::Item, "_base_ore_xenoferrite"));
    for (const auto& [id, segment] : conveyorSegmentGraph->map_conveyorSegments) {
        for (int32_t i = 0; i < ITEMS_PER_BELT; ++i) {
            segment->beltLine.addItemAtBack(ore);
        }
    }
    for (; tick < 10; ++tick) {
        uint64_t hash = 0;
        lockstep_tickUpdate(tick, &hash);
    }
}

void countBelts(benchmark::State& state) {
    state.counters["conveyors"] = static_cast<double>(buildingManager->map_buildableEntities.size());
    state.counters["segments"] = static_cast<double>(conveyorSegmentGraph->map_conveyorSegments.size());
}

void BM_BuildingSectionSave(benchmark::State& state) {
    benchSectionSave(state, startGameWithChunks, buildBelts, [&] { countBelts(state); });
}

void BM_BuildingSectionLoad(benchmark::State& state) {
    benchSectionLoad(state, startGameWithChunks, buildBelts, [&] { countBelts(state); });
}

}  // namespace

BENCHMARK(BM_BuildingSectionSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildingSectionLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
