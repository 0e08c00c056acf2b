#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "foundation/EntityRegistry.h"
#include "power/EnergySystemManager.h"
#include "power/PoleGrid.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "power/PowerPoleEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TemplateRecords.h"
#include "tests/support/TestChunks.h"

// Pole grids. BM_PoleGridTick: the pole-grid steps of one tick for awake buildings on one
// grid fed by nine producers, one per priority group (the manager's two phases, the
// offers, each building's draw and its read of the satisfaction). Unit: time per building
// and tick ("per_building"). BM_PoleChainSplitAndJoin: the line in the middle of a chain
// of 1,000 or 100,000 poles taken out (the split's walks) and put back (the merge). Unit:
// time per split and join. BM_PoleChainSplit: the split alone, the line put back outside
// the timed region. Unit: time per split.
namespace {

constexpr fpm POLE_BENCH_KJ = 10000;

// A library with chunk (0, 0) and count poles on one grid, each on a cell of its own.
class PoleWorld {
public:
    explicit PoleWorld(int64_t count) {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        insertTestChunk(0, 0);
        tmpl = &addTemplateRecord(templateManager->umap_buildableObjectTemplates, 9310, "bench_pole");
        tmpl->hasPoleGridManager = true;
        tmpl->runningIdx_all = 6;
        for (int64_t i = 0; i < count; ++i) {
            const auto cell = static_cast<int32_t>(i % (CHUNKSIZE_XZ * CHUNKSIZE_XZ));
            const auto layer = static_cast<int32_t>(i / (CHUNKSIZE_XZ * CHUNKSIZE_XZ));
            poles.push_back(std::make_unique<PowerPoleEntity>(makeEntityId(EntityIdTag::POWER_POLE),
                                                              Int3{cell % CHUNKSIZE_XZ, 20 + layer, cell / CHUNKSIZE_XZ},
                                                              0, Quaternion{}, Int3{1, 1, 1}, tmpl, 0, 0));
            poles.back()->poleGridManager.initializeNew(poles.back().get());
        }
    }
    ~PoleWorld() {
        // Cut one by one, every line of a long chain would split the rest of it: the poles
        // forget their lines at once instead.
        for (auto& pole : poles) {
            pole->poleGridManager.map_powerLines.clear();
            pole->poleGridManager.internalConnectionCount = 0;
        }
        for (PowerLine* line : lines) {
            delete line;
        }
        // The grids go with the library: the tick's grid was merged without lines.
        poles.clear();
        cleanupNativePlugin();
    }

    PoleGrid* gridOf(size_t i) { return poles[i]->poleGridManager.poleGrid.ptr; }
    // Each pole to the next by an internal line, in order.
    void joinInAChain() {
        for (size_t i = 0; i + 1 < poles.size(); ++i) {
            lines.push_back(new PowerLine(poles[i].get(), poles[i + 1].get(), nullptr, true));
        }
    }

    BuildableObjectTemplate* tmpl = nullptr;
    std::vector<std::unique_ptr<PowerPoleEntity>> poles;
    std::vector<PowerLine*> lines;
};

void BM_PoleGridTick(benchmark::State& state) {
    const int64_t buildings = state.range(0);
    PoleWorld world(buildings);
    PoleGrid* grid = world.gridOf(0);
    for (size_t i = 1; i < world.poles.size(); ++i) {
        energySystemManager->mergePoleGrids(grid, world.gridOf(i));
    }
    for (auto& pole : world.poles) {
        pole->poleGridManager.setPermanentPowerDemand(POLE_BENCH_KJ / 10);
    }
    if (energySystemManager->map_poleGrids.size() != 1) {
        state.SkipWithError("the poles are not on one grid");
        return;
    }
    uint64_t hash = 0;
    for (auto _ : state) {
        energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, nullptr);
        for (uint32_t group = 0; group < POWER_PRODUCER_PRIORITY_GROUP_COUNT; ++group) {
            grid->addProducerEnergy(group + 1, static_cast<fpm>(buildings) * POLE_BENCH_KJ / 40, group);
        }
        fpm read = 0;
        for (const auto& pole : world.poles) {
            pole->poleGridManager.consumeEnergy(POLE_BENCH_KJ / 20);
            read += pole->poleGridManager.getPowerSatisfactionFPM();
        }
        benchmark::DoNotOptimize(read);
        energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, nullptr);
    }
    benchmark::DoNotOptimize(hash);
    state.counters["per_building"] = benchmark::Counter(
        static_cast<double>(buildings), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["satisfaction"] = static_cast<double>(grid->energySatisfactionLevel);
}

void BM_PoleChainSplitAndJoin(benchmark::State& state) {
    const auto CHAIN = static_cast<size_t>(state.range(0));
    PoleWorld world(static_cast<int64_t>(CHAIN));
    world.joinInAChain();
    const size_t middle = CHAIN / 2;
    for (auto _ : state) {
        PowerLine* line = world.lines[middle];
        line->disconnect();
        delete line;
        world.lines[middle] = new PowerLine(world.poles[middle].get(), world.poles[middle + 1].get(), nullptr, true);
    }
    state.counters["grids"] = static_cast<double>(energySystemManager->map_poleGrids.size());
}

void BM_PoleChainSplit(benchmark::State& state) {
    const auto CHAIN = static_cast<size_t>(state.range(0));
    PoleWorld world(static_cast<int64_t>(CHAIN));
    world.joinInAChain();
    const size_t middle = CHAIN / 2;
    bool split = true;
    for (auto _ : state) {
        world.lines[middle]->disconnect();
        state.PauseTiming();
        split = split && world.gridOf(0) != world.gridOf(CHAIN - 1);
        delete world.lines[middle];
        world.lines[middle] = new PowerLine(world.poles[middle].get(), world.poles[middle + 1].get(), nullptr, true);
        state.ResumeTiming();
    }
    if (!split) {
        state.SkipWithError("the chain did not split");
    }
}

}  // namespace

BENCHMARK(BM_PoleGridTick)->ArgNames({"buildings"})->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoleChainSplitAndJoin)->ArgNames({"poles"})->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoleChainSplit)->ArgNames({"poles"})->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
