#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "foundation/EntityRegistry.h"
#include "power/BurnerGeneratorEntity.h"
#include "power/EnergySystemManager.h"
#include "power/PoleGrid.h"
#include "power/PowerPoleEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TemplateRecords.h"
#include "tests/support/TestChunks.h"

// Burner generators feeding pole grids. BM_BurnerGeneratorGrids: one tick of 1,000 burner
// generators and 10,000 consumers (standing in for producers, whose own steps are left
// out: only their draw counts) on 100 pole grids, ten generators and a hundred consumers
// each: the manager's two phases, the generators' producer and post-process steps and the
// consumers' draws and reads. Unit: time per building and tick ("per_building").
namespace {

constexpr fpm GENERATOR_BENCH_KJ = 10000;
constexpr int64_t GENERATOR_BENCH_GRIDS = 100;
constexpr int64_t GENERATORS_PER_GRID = 10;
constexpr int64_t CONSUMERS_PER_GRID = 100;

class GeneratorWorld {
public:
    GeneratorWorld() {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        insertTestChunk(0, 0);
        fuel = &addTemplateRecord(templateManager->umap_itemTemplates, 9410, "bench_biomass");
        fuel->stackSize = 1000;
        fuel->flags = ItemFlag::SOLID_FUEL;
        fuel->fuelEnergy_kj_fpm = 600 * GENERATOR_BENCH_KJ;
        burner = &addTemplateRecord(templateManager->umap_buildableObjectTemplates, 9411, "bench_burner");
        burner->hasPoleGridManager = true;
        burner->hasFuelManagerSolid = true;
        burner->runningIdx_all = 7;
        burner->typeSpecificData.burnerGeneratorData = {600 * GENERATOR_BENCH_KJ, QZ_FPM_BASE};
        consumer = &addTemplateRecord(templateManager->umap_buildableObjectTemplates, 9412, "bench_consumer");
        consumer->hasPoleGridManager = true;
        consumer->runningIdx_all = 8;
        int32_t cell = 0;
        const auto nextCell = [&cell] {
            const int32_t at = cell++;
            return Int3{at % CHUNKSIZE_XZ, 20 + at / (CHUNKSIZE_XZ * CHUNKSIZE_XZ), (at / CHUNKSIZE_XZ) % CHUNKSIZE_XZ};
        };
        for (int64_t g = 0; g < GENERATOR_BENCH_GRIDS; ++g) {
            PoleGrid* grid = nullptr;
            for (int64_t i = 0; i < GENERATORS_PER_GRID; ++i) {
                auto made = std::make_unique<BurnerGeneratorEntity>(makeEntityId(EntityIdTag::BURNER_GENERATOR),
                                                                    nextCell(), 0, Quaternion{}, Int3{1, 1, 1},
                                                                    burner, 0, 0);
                made->poleGridManager.initializeNew(made.get());
                made->fuelManagerSolid.initializeNew(made.get());
                made->fuelManagerSolid.itemBuffer_fuel.addItems(fuel, 1000, false);
                grid = join(grid, made->poleGridManager.poleGrid.ptr);
                burners.push_back(std::move(made));
            }
            for (int64_t i = 0; i < CONSUMERS_PER_GRID; ++i) {
                consumers.push_back(std::make_unique<PowerPoleEntity>(makeEntityId(EntityIdTag::POWER_POLE), nextCell(),
                                                                      0, Quaternion{}, Int3{1, 1, 1}, consumer, 0, 0));
                consumers.back()->poleGridManager.initializeNew(consumers.back().get());
                grid = join(grid, consumers.back()->poleGridManager.poleGrid.ptr);
            }
        }
    }
    ~GeneratorWorld() {
        burners.clear();
        consumers.clear();
        cleanupNativePlugin();
    }

    static PoleGrid* join(PoleGrid* grid, PoleGrid* other) {
        if (grid == nullptr) {
            return other;
        }
        energySystemManager->mergePoleGrids(grid, other);
        return grid;
    }

    ItemTemplate* fuel = nullptr;
    BuildableObjectTemplate* burner = nullptr;
    BuildableObjectTemplate* consumer = nullptr;
    std::vector<std::unique_ptr<BurnerGeneratorEntity>> burners;
    std::vector<std::unique_ptr<PowerPoleEntity>> consumers;
};

void BM_BurnerGeneratorGrids(benchmark::State& state) {
    GeneratorWorld world;
    if (energySystemManager->map_poleGrids.size() != static_cast<size_t>(GENERATOR_BENCH_GRIDS)) {
        state.SkipWithError("the buildings are not on their grids");
        return;
    }
    uint64_t hash = 0;
    uint64_t tick = 0;
    for (auto _ : state) {
        ++tick;
        energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, nullptr);
        for (const auto& generator : world.burners) {
            generator->tickUpdate_energyProducer(tick, true);
        }
        fpm read = 0;
        for (const auto& building : world.consumers) {
            building->poleGridManager.consumeEnergy(GENERATOR_BENCH_KJ / 20);
            read += building->poleGridManager.getPowerSatisfactionFPM();
        }
        benchmark::DoNotOptimize(read);
        energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, nullptr);
        for (const auto& generator : world.burners) {
            generator->tickUpdate_postProcess(tick, true);
        }
        // A generator burns an item a minute: topped up now and then, outside the steps.
        if (tick % 1000 == 0) {
            state.PauseTiming();
            for (const auto& generator : world.burners) {
                ItemBufferSlot& slot = generator->fuelManagerSolid.itemBuffer_fuel;
                slot.addItems(world.fuel, slot.roomFor(world.fuel), true);
            }
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(hash);
    const double buildings = static_cast<double>(world.burners.size() + world.consumers.size());
    state.counters["per_building"] =
        benchmark::Counter(buildings, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["satisfaction"] =
        static_cast<double>(energySystemManager->map_poleGrids.begin()->second->energySatisfactionLevel);
}

}  // namespace

BENCHMARK(BM_BurnerGeneratorGrids)->Unit(benchmark::kMicrosecond);
