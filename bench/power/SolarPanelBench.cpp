#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "foundation/EntityRegistry.h"
#include "foundation/PluginManager.h"
#include "power/EnergySystemManager.h"
#include "power/PoleGrid.h"
#include "power/PowerLine.h"
#include "power/SolarPanelEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TemplateRecords.h"
#include "tests/support/TestChunks.h"

// Solar panels feeding pole grids. BM_SolarPanelGrids: one tick of 100,000 panels on 100
// pole grids, joined in chains by internal lines, in the sun at 90 degrees: the manager's
// two phases and the panels' producer and post-process steps (output every 60 ticks, the
// sun path every 300, each walking its whole ray up to the top of the world). The panels
// stand in layers of one chunk, walked in id order as the tick walks them. Unit: time per panel and tick ("per_panel").
namespace {

constexpr int64_t SOLAR_BENCH_GRIDS = 100;
constexpr int64_t PANELS_PER_GRID = 1000;

class SolarWorld {
public:
    SolarWorld() {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        // The ray leans a little to +z.
        insertTestChunk(0, 0);
        insertTestChunk(0, 1);
        pluginManager.sunAngle_fpm = 900000;
        panel = &addTemplateRecord(templateManager->umap_buildableObjectTemplates, 9510, "bench_solar_panel");
        panel->hasPoleGridManager = true;
        panel->runningIdx_all = 9;
        panel->producerPriorityIdx = 1;
        panel->typeSpecificData.solarPanelData = {600000, 120000, false};
        int32_t cell = 0;
        for (int64_t g = 0; g < SOLAR_BENCH_GRIDS; ++g) {
            SolarPanelEntity* previous = nullptr;
            for (int64_t i = 0; i < PANELS_PER_GRID; ++i) {
                const int32_t at = cell++;
                const Int3 position{at % CHUNKSIZE_XZ, 20 + at / (CHUNKSIZE_XZ * CHUNKSIZE_XZ),
                                    (at / CHUNKSIZE_XZ) % CHUNKSIZE_XZ};
                auto made = std::make_unique<SolarPanelEntity>(makeEntityId(EntityIdTag::SOLAR_PANEL), position, 0,
                                                               Quaternion{}, Int3{1, 1, 1}, panel, 0, 0);
                made->poleGridManager.initializeNew(made.get());
                // Built over five minutes: their sun-path checks fall on different ticks.
                made->ticksUntilNextSunPathRefresh = at % 300;
                if (previous != nullptr) {
                    lines.push_back(new PowerLine(previous, made.get(), nullptr, true));
                }
                previous = made.get();
                panels.push_back(std::move(made));
            }
        }
    }
    ~SolarWorld() {
        // The panels forget their lines at once: cut one by one they would split their chains.
        for (auto& panel : panels) {
            panel->poleGridManager.map_powerLines.clear();
            panel->poleGridManager.internalConnectionCount = 0;
        }
        for (PowerLine* line : lines) {
            delete line;
        }
        panels.clear();
        cleanupNativePlugin();
    }

    BuildableObjectTemplate* panel = nullptr;
    std::vector<std::unique_ptr<SolarPanelEntity>> panels;
    std::vector<PowerLine*> lines;
};

// As the tick's walk of the panels does: their tick lines are asked for ahead.
void askAhead(const std::vector<std::unique_ptr<SolarPanelEntity>>& panels, size_t at) {
    if (at + SolarPanelEntity::TICK_LOOKAHEAD < panels.size()) {
        panels[at + SolarPanelEntity::TICK_LOOKAHEAD]->prefetchTickLine();
    }
}

void BM_SolarPanelGrids(benchmark::State& state) {
    SolarWorld world;
    if (energySystemManager->map_poleGrids.size() != static_cast<size_t>(SOLAR_BENCH_GRIDS)) {
        state.SkipWithError("the panels are not on their grids");
        return;
    }
    uint64_t hash = 0;
    uint64_t tick = 0;
    for (auto _ : state) {
        ++tick;
        energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, nullptr);
        for (size_t i = 0; i < world.panels.size(); ++i) {
            askAhead(world.panels, i);
            world.panels[i]->tickUpdate_energyProducer(tick, true);
        }
        energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, nullptr);
        for (size_t i = 0; i < world.panels.size(); ++i) {
            askAhead(world.panels, i);
            world.panels[i]->tickUpdate_postProcess(tick, true);
        }
    }
    benchmark::DoNotOptimize(hash);
    state.counters["offered_kj_per_tick"] =
        static_cast<double>(energySystemManager->map_poleGrids.begin()->second->maxTotalProducerOutputPerTick_current) / 10000.0;
    state.counters["per_panel"] = benchmark::Counter(static_cast<double>(world.panels.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

}  // namespace

// Ten seconds of ticks: two output updates of every panel and two sun-path checks.
BENCHMARK(BM_SolarPanelGrids)->Iterations(600)->Unit(benchmark::kMillisecond);
