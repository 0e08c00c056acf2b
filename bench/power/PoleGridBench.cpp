#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "tests/support/ProducerBenchWorld.h"
#include "bench/simulation/WholeTickBench.h"
#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "foundation/EntityRegistry.h"
#include "power/EnergySystemManager.h"
#include "power/PoleGrid.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "power/PowerPoleEntity.h"
#include "production/ProducerEntity.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TemplateRecords.h"
#include "tests/support/TestChunks.h"

// Pole grids. BM_PoleGridTick: whole lockstep ticks over producers drawing from pole
// grids of 1,000 producers each, every grid fed by a burner generator
// (ProducerBenchWorld.h). Unit: time per awake producer and tick ("per_building", and
// "floor_ratio"). BM_PoleChainSplitAndJoin: the line in the middle of a chain
// of 1,000 or 100,000 poles taken out (the split's walks) and put back (the merge). Unit:
// time per split and join. BM_PoleChainSplit: the split alone, the line put back outside
// the timed region. Unit: time per split.
namespace {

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
    const int64_t awake = state.range(0);
    ProducerBenchWorld world(awake, 0, ProducerPower::POLE_GRID);
    uint64_t tick = 0;
    for (int32_t i = 0; i < 4; ++i) {
        lockstepTickUpdate(++tick);
    }
    runWholeTicks(state, awake, sizeof(ProducerEntity), tick);
    state.counters["satisfaction"] = static_cast<double>(
        PoleGridManager::of(world.producers.front()->getPGM())->getPowerSatisfactionFPM());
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

BENCHMARK(BM_PoleGridTick)->Apply(wholeTickSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoleChainSplitAndJoin)->ArgNames({"poles"})->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoleChainSplit)->ArgNames({"poles"})->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
