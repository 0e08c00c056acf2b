#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "exports/FoundationExports.h"
#include "foundation/EntityRegistry.h"
#include "foundation/PluginManager.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"

// One lockstep tick over awake stand-in buildings (their own tick does nothing, their
// state hash is the common one of every building), spread over four containers, one of
// them walked through its snapshot. Unit: time per awake building and tick
// ("per_building"). Arguments: awake buildings, whether every building hashes every tick
// (else one in sixteen), sleeping buildings that exist outside every container.
namespace {

constexpr uint8_t TAGS[] = {EntityIdTag::PRODUCER, EntityIdTag::GREENHOUSE, EntityIdTag::PUMP, EntityIdTag::BOILER};

class TickWorld {
public:
    TickWorld(int64_t awake, bool hashAll, int64_t sleeping) {
        LibrarySettings settings;
        settings.desyncHash = 1;
        settings.desyncDetection = 1;
        settings.hashAll = hashAll ? 1 : 0;
        settings.workerThreads = 1;
        settings.logLimit = 1;
        initializeLinkedLibrary(settings);
        // The buildings' anchor chunk, as generation leaves it.
        insertTestChunk(0, 0);
        tmpl.id = 9100;
        tmpl.identifier = "bench_building";
        tmpl.simulationType = SimulationType::ALWAYS;
        for (int64_t i = 0; i < awake + sleeping; ++i) {
            auto building = std::make_unique<InertLockstepEntity>(makeEntityId(TAGS[i % 4]), Int3{4, 20, 4}, 0,
                                                                  Quaternion{}, Int3{1, 1, 1}, &tmpl, 0, 0);
            if (i < awake) {
                buildingManager->registerForSimulation(building.get());
            }
            buildings.push_back(std::move(building));
        }
    }
    ~TickWorld() {
        for (auto& building : buildings) {
            if (building->isInSimulationIterationList == 1) {
                buildingManager->deRegisterFromSimulation(building.get());
            }
        }
        buildings.clear();
        cleanupNativePlugin();
    }

    BuildableObjectTemplate tmpl;
    std::vector<std::unique_ptr<InertLockstepEntity>> buildings;
};

void BM_LockstepTick(benchmark::State& state) {
    const int64_t awake = state.range(0);
    TickWorld world(awake, state.range(1) == 1, state.range(2));
    uint64_t tick = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lockstepTickUpdate(tick++));
    }
    state.counters["per_building"] = benchmark::Counter(
        static_cast<double>(awake), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LockstepTick)
    ->ArgNames({"awake", "hashAll", "sleeping"})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 0, 100000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
