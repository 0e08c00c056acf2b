#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "buildings/BuildingManager.h"
#include "buildings/SimulationContainer.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "exports/FoundationExports.h"
#include "exports/ProgressionExports.h"
#include "exports/TemplateExports.h"
#include "exports/TemplateProgressionExports.h"
#include "progression/ResearchEntity.h"
#include "progression/ResearchManager.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"

// Whole lockstep ticks over research buildings placed as construction places them, each
// with two science items in stock for a research that needs both and outlasts the run:
// every tick each takes from its buffers, gives the research its step and draws its energy
// from a consumer that takes every draw (the grids' own cost is the power benchmarks').
// Unit: time per building and tick ("per_building", the whole tick divided by the
// buildings). Argument: the research buildings.
namespace {

constexpr int32_t RESEARCH_BENCH_CHUNKS_PER_ROW = 8;
constexpr int32_t RESEARCH_BENCH_PER_LEVEL = 32 * 32;
constexpr int32_t RESEARCH_BENCH_PER_CHUNK = RESEARCH_BENCH_PER_LEVEL * 16;
constexpr uint64_t RESEARCH_BENCH_RESEARCH = 0xB101;
// Enough for every building for longer than any run.
constexpr int32_t RESEARCH_BENCH_PACKS_REQUIRED = 100000000;
constexpr int32_t RESEARCH_BENCH_STACK = 30000;

class ResearchStationWorld {
public:
    explicit ResearchStationWorld(int64_t buildings) {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        ItemTemplate& red = item(9821);
        ItemTemplate& green = item(9822);
        station = &stationTemplate(9721);
        station->typeSpecificData.researchEntityData.vec_scienceItems = {&red, &green};
        station->typeSpecificData.researchEntityData.powerPerSecond_kj_fpm = 60 * QZ_FPM_BASE;
        templateManager_registerResearchTemplate(RESEARCH_BENCH_RESEARCH, "bench_research", 0, "Bench research", 0, 0,
                                                 1, 0);
        templateManager_researchTemplate_addResearchRequirement(RESEARCH_BENCH_RESEARCH, red.id,
                                                                RESEARCH_BENCH_PACKS_REQUIRED);
        templateManager_researchTemplate_addResearchRequirement(RESEARCH_BENCH_RESEARCH, green.id,
                                                                RESEARCH_BENCH_PACKS_REQUIRED);
        researchManager_registerActiveResearchFromManaged(RESEARCH_BENCH_RESEARCH, 0);

        const int64_t chunks = (buildings + RESEARCH_BENCH_PER_CHUNK - 1) / RESEARCH_BENCH_PER_CHUNK;
        for (int64_t c = 0; c < chunks; ++c) {
            insertTestChunk(static_cast<int32_t>(c % RESEARCH_BENCH_CHUNKS_PER_ROW),
                            static_cast<int32_t>(c / RESEARCH_BENCH_CHUNKS_PER_ROW));
        }
        for (int64_t i = 0; i < buildings; ++i) {
            auto* building = static_cast<ResearchEntity*>(place(*station, i));
            building->scienceItemSlots[0].addItems(&red, RESEARCH_BENCH_STACK, false);
            building->scienceItemSlots[1].addItems(&green, RESEARCH_BENCH_STACK, false);
        }
    }
    ~ResearchStationWorld() { cleanupNativePlugin(); }

    // An unlocked recipe makes it, so the slots are locked to it.
    static ItemTemplate& item(uint64_t id) {
        auto made = std::make_unique<ItemTemplate>();
        made->id = id;
        made->identifier = "bench_science_pack_" + std::to_string(id);
        made->stackSize = RESEARCH_BENCH_STACK;
        ItemTemplate& stored = *templateManager->umap_itemTemplates.insertOrAssign(std::move(made));
        auto recipe = std::make_unique<CraftingRecipe>();
        recipe->id = id + 100;
        recipe->identifier = "bench_science_pack_recipe_" + std::to_string(id);
        recipe->vec_itemOutputs = {{&stored, 1}};
        recipe->vec_outputValues = {10000};
        recipe->isUnlocked = true;
        stored.vec_recipesProducingItem.push_back(recipe.get());
        templateManager->registerCraftingRecipe(std::move(recipe));
        return stored;
    }

    // A consumer that draws nothing (fully satisfied, taking every draw); always simulated.
    static BuildableObjectTemplate& stationTemplate(uint64_t id) {
        auto made = std::make_unique<BuildableObjectTemplate>();
        made->id = id;
        made->identifier = "bench_research_station";
        made->name = made->identifier;
        made->typeCode = BuildableTypeCode::RESEARCH;
        made->size = {1, 1, 1};
        made->simulationType = SimulationType::ALWAYS;
        made->powerType = POWER_TYPE_CONSUMER_MANAGER;
        return *templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
    }

    // The i-th block of the chunks, filled level by level from y 20.
    static BuildableEntity* place(BuildableObjectTemplate& tmpl, int64_t i) {
        const int64_t c = i / RESEARCH_BENCH_PER_CHUNK;
        const int64_t inChunk = i % RESEARCH_BENCH_PER_CHUNK;
        const Int3 at{
            static_cast<int32_t>(c % RESEARCH_BENCH_CHUNKS_PER_ROW) * 32 + static_cast<int32_t>(inChunk % 32),
            20 + static_cast<int32_t>(inChunk / RESEARCH_BENCH_PER_LEVEL),
            static_cast<int32_t>(c / RESEARCH_BENCH_CHUNKS_PER_ROW) * 32 + static_cast<int32_t>((inChunk / 32) % 32)};
        return buildingManager->constructBuildable(at, tmpl, 0, 0, Quaternion{}, 0, 0);
    }

    BuildableObjectTemplate* station = nullptr;
};

void BM_ResearchBuildingsTick(benchmark::State& state) {
    const int64_t buildings = state.range(0);
    ResearchStationWorld world(buildings);
    uint64_t tick = 0;
    lockstepTickUpdate(++tick);
    for (auto _ : state) {
        benchmark::DoNotOptimize(lockstepTickUpdate(++tick));
    }
    state.counters["researching"] = static_cast<double>(researchManager->researchEntitiesActiveThisTick);

    state.counters["per_building"] = benchmark::Counter(
        static_cast<double>(buildings), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ResearchBuildingsTick)->ArgNames({"buildings"})->Arg(10000)->Unit(benchmark::kMicrosecond);
