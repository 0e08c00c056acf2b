// The tick's growth step over a forest of saplings that are still growing: each decor is
// a building of its own, apart from the others in memory, as placed decor is.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "foundation/EntityRegistry.h"
#include "progression/WorldDecorEntity.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"

namespace {

// Sets up the library with one chunk and owns the decor, the sapling template they point to and
// the growth step to time.
class GrowingForest {
public:
    explicit GrowingForest(int64_t count) {
        LibrarySettings settings;
        settings.workerThreads = 1;
        settings.logLimit = 1;
        initializeLinkedLibrary(settings);
        insertTestChunk(0, 0);
        sapling.id = 9150;
        sapling.identifier = "bench_sapling";
        sapling.typeCode = 13;
        // Long enough that none finishes while measured.
        sapling.typeSpecificData.worldDecorData.growthTimeSeconds = 1000000;
        for (int64_t i = 0; i < count; ++i) {
            // Every decor stands on the same cell {4, 20, 4} of the single chunk; they are created
            // directly instead of through the building manager's construction.
            auto decor = std::make_unique<WorldDecorEntity>(makeEntityId(EntityIdTag::WORLD_DECOR), Int3{4, 20, 4}, 0,
                                                            Quaternion{}, Int3{1, 1, 1}, &sapling, 0, 0);
            decor->initializeNew(0);
            forest.push_back(std::move(decor));
        }
        // Picks the one step out of the library's tick plan by name, so the loop times it without
        // the rest of the tick; growthStep stays null if no name matches.
        for (const TickStep& step : libraryTickPlan().buildingSteps) {
            if (std::strcmp(step.name, "worldDecorGrowings") == 0) {
                growthStep = step.run;
            }
        }
        run.manager = buildingManager;
    }
    // The manager's growing list goes first, while the decor it lists still exist and before the
    // cleanup ends the library.
    ~GrowingForest() {
        buildingManager->growingWorldDecorEntities.clear();
        forest.clear();
        cleanupNativePlugin();
    }
    GrowingForest(const GrowingForest&) = delete;
    GrowingForest& operator=(const GrowingForest&) = delete;

    BuildableObjectTemplate sapling;
    std::vector<std::unique_ptr<WorldDecorEntity>> forest;
    void (*growthStep)(TickRun&) = nullptr;
    TickRun run;
};

// Goal: at most 30 ns per decor per tick at 100,000 growing decor.
void BM_WorldDecorGrowings(benchmark::State& state) {
    GrowingForest world(state.range(0));
    if (world.growthStep == nullptr) {
        state.SkipWithError("no growth step");
        return;
    }
    for (auto _ : state) {
        world.growthStep(world.run);
    }
    // A decor that finished would leave fewer to visit, so the time per decor would no longer hold
    // for the full count.
    if (buildingManager->growingWorldDecorEntities.size() != world.forest.size()) {
        state.SkipWithError("a decor finished growing");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The inverted rate gives nanoseconds: 10 iterations over 100,000 decor count as 0.001, and if
    // they take 0.003 s the result is 3.
    state.counters["ns_per_decor"] = benchmark::Counter(
        static_cast<double>(state.iterations() * state.range(0)) / 1e9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WorldDecorGrowings)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
