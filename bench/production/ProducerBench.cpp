#include <benchmark/benchmark.h>

#include <memory>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "power/FuelManagerSolid.h"
#include "production/ProducerEntity.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"

// Whole lockstep ticks over producers placed as construction places them. The awake ones
// burn solid fuel and craft a one-second recipe without end (their slots hold thousands of
// crafts); the asleep ones have no recipe and stand beside them. Unit: time per awake
// producer and tick ("per_producer", the whole tick, fuel step included, divided by the
// awake producers). Arguments: awake producers, asleep producers; the asleep ones should
// cost nothing per tick, so {0, 0} and {0, 100000} lie within each other's spread.
namespace {

constexpr int32_t PRODUCER_CHUNKS_PER_ROW = 8;
constexpr int32_t PER_LEVEL = 32 * 32;
constexpr int32_t PRODUCERS_PER_CHUNK = PER_LEVEL * 16;
constexpr int64_t BENCH_DEMAND = 50000;

class ProducerWorld {
public:
    ProducerWorld(int64_t awake, int64_t asleep) {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        ore = &item(9801, 30000, 0);
        plate = &item(9802, 30000, 0);
        coal = &item(9803, 50, ItemFlag::SOLID_FUEL);
        // One item lasts the whole run.
        coal->fuelEnergy_kj_fpm = 1000000000000;
        auto made = std::make_unique<CraftingRecipe>();
        made->id = 9901;
        made->identifier = "bench_smelting";
        made->vec_itemInputs = {{ore, 1}};
        made->vec_itemOutputs = {{plate, 1}};
        made->vec_outputValues = {10000};
        made->craftingTime = 1000;
        made->vec_tagHashes = {1};
        recipe = made.get();
        templateManager->registerCraftingRecipe(std::move(made));
        furnace = &producerTemplate(9701, "bench_furnace", true);
        idle = &producerTemplate(9702, "bench_idle", false);

        const int64_t chunks = (awake + asleep + PRODUCERS_PER_CHUNK - 1) / PRODUCERS_PER_CHUNK;
        for (int64_t c = 0; c < chunks; ++c) {
            insertTestChunk(static_cast<int32_t>(c % PRODUCER_CHUNKS_PER_ROW),
                            static_cast<int32_t>(c / PRODUCER_CHUNKS_PER_ROW));
        }
        for (int64_t i = 0; i < awake; ++i) {
            auto* producer = static_cast<ProducerEntity*>(place(*furnace, i));
            producer->setTask(recipe, nullptr);
            producer->itemBuffer_input[0].addItems(ore, 30000, false);
            producer->solidFuel()->itemBuffer_fuel.addItems(coal, 1, false);
        }
        for (int64_t i = awake; i < awake + asleep; ++i) {
            place(*idle, i);
        }
    }
    ~ProducerWorld() { cleanupNativePlugin(); }

    static ItemTemplate& item(uint64_t id, int32_t stackSize, uint32_t flags) {
        auto made = std::make_unique<ItemTemplate>();
        made->id = id;
        made->identifier = "bench_item_" + std::to_string(id);
        made->stackSize = stackSize;
        made->flags = flags;
        return *templateManager->umap_itemTemplates.insertOrAssign(std::move(made));
    }

    static BuildableObjectTemplate& producerTemplate(uint64_t id, const char* identifier, bool solidFuel) {
        auto made = std::make_unique<BuildableObjectTemplate>();
        made->id = id;
        made->identifier = identifier;
        made->name = identifier;
        made->typeCode = BuildableTypeCode::PRODUCER;
        made->size = {1, 1, 1};
        made->simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
        made->sleepStateMask = SleepBit::ENABLED | SleepBit::HAS_WORK;
        made->powerType = POWER_TYPE_CONSUMER_MANAGER;
        made->hasFuelManagerSolid = solidFuel;
        made->energyDemand_kjPerTick_fpm = BENCH_DEMAND;
        made->typeSpecificData.producerData.craftingSpeed_fpm = 10000;
        made->typeSpecificData.producerData.vec_acceptedTagHashes = {1};
        return *templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
    }

    // The i-th block of the chunks, filled level by level from y 20.
    static BuildableEntity* place(BuildableObjectTemplate& tmpl, int64_t i) {
        const int64_t c = i / PRODUCERS_PER_CHUNK;
        const int64_t inChunk = i % PRODUCERS_PER_CHUNK;
        const Int3 at{static_cast<int32_t>(c % PRODUCER_CHUNKS_PER_ROW) * 32 + static_cast<int32_t>(inChunk % 32),
                      20 + static_cast<int32_t>(inChunk / PER_LEVEL),
                      static_cast<int32_t>(c / PRODUCER_CHUNKS_PER_ROW) * 32 +
                          static_cast<int32_t>((inChunk / 32) % 32)};
        return buildingManager->constructBuildable(at, tmpl, 0, 0, Quaternion{}, 0, 0);
    }

    ItemTemplate* ore = nullptr;
    ItemTemplate* plate = nullptr;
    ItemTemplate* coal = nullptr;
    CraftingRecipe* recipe = nullptr;
    BuildableObjectTemplate* furnace = nullptr;
    BuildableObjectTemplate* idle = nullptr;
};

void BM_ProducersTick(benchmark::State& state) {
    const int64_t awake = state.range(0);
    ProducerWorld world(awake, state.range(1));
    uint64_t tick = 0;
    // Every producer has started its first craft and burnt its fuel.
    for (int32_t i = 0; i < 4; ++i) {
        lockstepTickUpdate(++tick);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(lockstepTickUpdate(++tick));
    }
    if (awake > 0) {
        state.counters["per_producer"] = benchmark::Counter(
            static_cast<double>(awake), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}

}  // namespace

BENCHMARK(BM_ProducersTick)
    ->ArgNames({"awake", "asleep"})
    ->Args({10000, 0})
    ->Args({0, 0})
    ->Args({0, 100000})
    ->Unit(benchmark::kMicrosecond);
