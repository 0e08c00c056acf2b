#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/simulation/WholeTickBench.h"
#include "buildings/BuildingManager.h"
#include "buildings/SimulationContainer.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "production/AutoProducerEntity.h"
#include "production/GreenhouseEntity.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/PoweredFloor.h"
#include "tests/support/TestChunks.h"

// Whole lockstep ticks over auto producers and greenhouses placed as construction places
// them, half of each kind. The awake ones craft a one-second recipe or grow a one-second
// seed without end (their slots hold hundreds of runs); the asleep ones are empty and stand
// beside them. Each level of a chunk lies under a powered floor of its own that offers what
// its buildings draw; the levels stand three blocks apart (the floor and its generator
// fit between them). Unit: time per awake building and tick ("per_building", the whole tick
// divided by the awake buildings, and "floor_ratio"). Arguments: awake buildings, asleep buildings; the asleep
// ones should cost nothing per tick, so {0, 0} and {0, 100000} lie within each other's spread.
namespace {

constexpr int32_t FACTORY_CHUNKS_PER_ROW = 8;
constexpr int32_t FACTORY_PER_LEVEL = 32 * 32;
constexpr int32_t FACTORIES_PER_CHUNK = FACTORY_PER_LEVEL * 16;
constexpr uint64_t FACTORY_BENCH_TAG = 0xB001;
constexpr fpm FACTORY_DEMAND = 20000;

class SmallFactoryWorld {
public:
    SmallFactoryWorld(int64_t awake, int64_t asleep) {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        auto tag = std::make_unique<CraftingTag>();
        tag->id = FACTORY_BENCH_TAG;
        tag->identifier = "bench_smelter";
        tag->runningIdx = 1;
        CraftingTag* smelter = tag.get();
        templateManager->registerCraftingTag(std::move(tag));
        ore = &item(9811, 30000, 0);
        plate = &item(9812, 30000, 0);
        seed = &item(9813, 200, ItemFlag::GREENHOUSE);
        mulch = &item(9814, 30000, 0);
        auto made = std::make_unique<CraftingRecipe>();
        made->id = 9911;
        made->identifier = "bench_auto_smelting";
        made->vec_itemInputs = {{ore, 1}};
        made->vec_itemOutputs = {{plate, 1}};
        made->vec_outputValues = {10000};
        made->craftingTime = 1000;
        CraftingRecipe* recipe = made.get();
        templateManager->registerCraftingRecipe(std::move(made));
        ore->vec_autoProducerRecipes.push_back({FACTORY_BENCH_TAG, recipe->id, recipe, smelter});
        autoSmelter = &factoryTemplate(9711, "bench_auto_smelter", BuildableTypeCode::AUTO_PRODUCER);
        autoSmelter->typeSpecificData.autoProducerData = {10000, -1, FACTORY_BENCH_TAG};
        greenhouse = &factoryTemplate(9712, "bench_greenhouse", BuildableTypeCode::GREENHOUSE);
        greenhouse->typeSpecificData.greenhouseData.growthTime = 1000;
        greenhouse->typeSpecificData.greenhouseData.vec_itemInputs = {{mulch, 1}};

        const int64_t chunks = (awake + asleep + FACTORIES_PER_CHUNK - 1) / FACTORIES_PER_CHUNK;
        for (int64_t c = 0; c < chunks; ++c) {
            insertTestChunk(static_cast<int32_t>(c % FACTORY_CHUNKS_PER_ROW),
                            static_cast<int32_t>(c / FACTORY_CHUNKS_PER_ROW));
        }
        for (int64_t level = 0; level * FACTORY_PER_LEVEL < awake + asleep; ++level) {
            const Int3 corner = blockOf(level * FACTORY_PER_LEVEL);
            floors.push_back(std::make_unique<PoweredFloor>(Int3{corner.x, corner.y + 1, corner.z},
                                                            Int3{corner.x + 31, corner.y + 1, corner.z + 31}));
            floors.back()->setOfferPerTick(FACTORY_PER_LEVEL * FACTORY_DEMAND);
        }
        PoweredFloor::burnWithoutEnd();
        for (int64_t i = 0; i < awake + asleep; ++i) {
            const bool working = i < awake;
            if (i % 2 == 0) {
                auto* producer = static_cast<AutoProducerEntity*>(place(*autoSmelter, i));
                if (working) {
                    workingSmelters.push_back(producer);
                    producer->itemBuffer_input.addItems(ore, 30000, false);
                    producer->itemBufferManualModificationCallback();
                }
            } else {
                auto* house = static_cast<GreenhouseEntity*>(place(*greenhouse, i));
                if (working) {
                    house->itemBuffer_input[0].addItems(seed, 200, false);
                    house->itemBuffer_input[1].addItems(mulch, 30000, false);
                    house->itemBufferManualModificationCallback();
                }
            }
        }
    }
    ~SmallFactoryWorld() {
        floors.clear();
        cleanupNativePlugin();
    }

    static ItemTemplate& item(uint64_t id, int32_t stackSize, uint32_t flags) {
        auto made = std::make_unique<ItemTemplate>();
        made->id = id;
        made->identifier = "bench_factory_item_" + std::to_string(id);
        made->stackSize = stackSize;
        made->flags = flags;
        return *templateManager->umap_itemTemplates.insertOrAssign(std::move(made));
    }

    // On the energy grid, the floor on top.
    static BuildableObjectTemplate& factoryTemplate(uint64_t id, const char* identifier, int32_t typeCode) {
        auto made = std::make_unique<BuildableObjectTemplate>();
        made->id = id;
        made->identifier = identifier;
        made->name = identifier;
        made->typeCode = typeCode;
        made->size = {1, 1, 1};
        made->simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
        made->sleepStateMask = SleepBit::ENABLED | SleepBit::HAS_WORK;
        made->powerType = POWER_TYPE_CONSUMER_MANAGER;
        made->hasEnergyGridManager = true;
        made->energyGridConnectorSide = 2;
        made->energyDemand_kjPerTick_fpm = FACTORY_DEMAND;
        return *templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
    }

    // The i-th block of the chunks, filled level by level from y 20, three blocks apart.
    static Int3 blockOf(int64_t i) {
        const int64_t c = i / FACTORIES_PER_CHUNK;
        const int64_t inChunk = i % FACTORIES_PER_CHUNK;
        return {static_cast<int32_t>(c % FACTORY_CHUNKS_PER_ROW) * 32 + static_cast<int32_t>(inChunk % 32),
                20 + 3 * static_cast<int32_t>(inChunk / FACTORY_PER_LEVEL),
                static_cast<int32_t>(c / FACTORY_CHUNKS_PER_ROW) * 32 + static_cast<int32_t>((inChunk / 32) % 32)};
    }

    static BuildableEntity* place(BuildableObjectTemplate& tmpl, int64_t i) {
        return buildingManager->constructBuildable(blockOf(i), tmpl, 0, 0, Quaternion{}, 0, 0);
    }

    ItemTemplate* ore = nullptr;
    ItemTemplate* plate = nullptr;
    ItemTemplate* seed = nullptr;
    ItemTemplate* mulch = nullptr;
    BuildableObjectTemplate* autoSmelter = nullptr;
    BuildableObjectTemplate* greenhouse = nullptr;
    std::vector<AutoProducerEntity*> workingSmelters;
    std::vector<std::unique_ptr<PoweredFloor>> floors;
};

void BM_AutoProducersAndGreenhousesTick(benchmark::State& state) {
    const int64_t awake = state.range(0);
    SmallFactoryWorld world(awake, state.range(1));
    uint64_t tick = 0;
    // Every building has started its first run.
    for (int32_t i = 0; i < 4; ++i) {
        lockstepTickUpdate(++tick);
    }
    runWholeTicks(state, awake, sizeof(AutoProducerEntity), tick);
    // The buildings still at work after the run: all the awake ones.
    state.counters["simulated"] =
        static_cast<double>(buildingManager->simulationContainer<EntityIdTag::AUTO_PRODUCER>().size() +
                            buildingManager->simulationContainer<EntityIdTag::GREENHOUSE>().size());
}

}  // namespace

BENCHMARK(BM_AutoProducersAndGreenhousesTick)
    ->ArgNames({"awake", "asleep"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({0, 0})
    ->Args({0, 100000})
    ->Unit(benchmark::kMicrosecond);
