#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/simulation/WholeTickBench.h"
#include "buildings/BuildingManager.h"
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

// Solar panels feeding pole grids. BM_SolarPanelGrids: whole lockstep ticks over panels on
// pole grids of 1,000 panels each, joined in chains by internal lines, in the sun at 90
// degrees: the manager's two phases and the panels' producer and post-process steps
// (output every 60 ticks, the sun path every 300, each walking its whole ray up to the top
// of the world). The panels stand in layers of one chunk, walked in id order as the tick
// walks them. Unit: time per panel and tick ("per_building", and "floor_ratio"), over ten
// seconds of ticks: two output updates of every panel and two sun-path checks.
namespace {

constexpr int64_t PANELS_PER_GRID = 1000;

class SolarWorld {
public:
    explicit SolarWorld(int64_t count) {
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
        for (int64_t g = 0; g < count / PANELS_PER_GRID; ++g) {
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
                buildingManager->registerForSimulation(made.get());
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
        for (auto& panel : panels) {
            buildingManager->deRegisterFromSimulation(panel.get());
        }
        panels.clear();
        cleanupNativePlugin();
    }

    BuildableObjectTemplate* panel = nullptr;
    std::vector<std::unique_ptr<SolarPanelEntity>> panels;
    std::vector<PowerLine*> lines;
};

void BM_SolarPanelGrids(benchmark::State& state) {
    SolarWorld world(state.range(0));
    if (energySystemManager->map_poleGrids.size() != world.panels.size() / PANELS_PER_GRID) {
        state.SkipWithError("the panels are not on their grids");
        return;
    }
    runWholeTicks(state, static_cast<int64_t>(world.panels.size()), sizeof(SolarPanelEntity));
    state.counters["offered_kj_per_tick"] =
        static_cast<double>(energySystemManager->map_poleGrids.begin()->second->maxTotalProducerOutputPerTick_current) / 10000.0;
}

}  // namespace

BENCHMARK(BM_SolarPanelGrids)->Apply(wholeTickSizes)->Iterations(600)->Unit(benchmark::kMillisecond);
