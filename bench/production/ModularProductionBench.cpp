#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/simulation/WholeTickBench.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "entities/ModularEntityModule.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "fluids/FluidBoxManager.h"
#include "production/BlastFurnaceEntity.h"
#include "production/ResourceConverterEntity.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/CraftingRecipe.h"
#include "templates/ElementTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/PoweredFloor.h"
#include "tests/support/TestChunks.h"

// Whole lockstep ticks over working blast furnaces and converting resource converters,
// each a base of three blocks with three modules east of it: the furnace with a tower, a
// hot-air inlet and an output, full of content and always converting; the converter with
// a power module under a powered floor (one per level, full supply), a water inlet and an
// output. The boxes hold more than a run takes or gives. The bases stand in rows of two
// blocks along x and three along z, 160 a level, 16 levels a chunk, the chunks in rows of
// eight. Unit: time per base and tick ("per_building", the whole tick, the fluid passes of
// the modules' boxes included, and "floor_ratio"). Arguments: furnaces, converters.
namespace {

constexpr int32_t BENCH_PER_ROW = 16;
constexpr int32_t BENCH_PER_LEVEL = BENCH_PER_ROW * 10;
constexpr int32_t BENCH_LEVELS_PER_CHUNK = 16;
constexpr int32_t BENCH_PER_CHUNK = BENCH_PER_LEVEL * BENCH_LEVELS_PER_CHUNK;
constexpr int32_t BENCH_CHUNKS_PER_ROW = 8;
constexpr float BENCH_BOX_LITRES = 1.0e9f;
constexpr uint64_t BENCH_MACHINE_ITEM = 7650;

class ModularProductionBenchWorld {
public:
    ModularProductionBenchWorld(int64_t furnaces, int64_t converters) {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        const int64_t chunks = (furnaces + converters + BENCH_PER_CHUNK - 1) / BENCH_PER_CHUNK;
        for (int64_t c = 0; c < chunks; ++c) {
            insertTestChunk(static_cast<int32_t>(c % BENCH_CHUNKS_PER_ROW), static_cast<int32_t>(c / BENCH_CHUNKS_PER_ROW));
        }
        hotAir = &element(811, "bench_hot_air");
        molten = &element(812, "bench_molten");
        gas = &element(813, "bench_gas");
        water = &element(814, "bench_water");
        auto mode = std::make_unique<BlastFurnaceMode>();
        mode->id = 9631;
        mode->identifier = "bench_mode";
        mode->vec_elementOutputs = {{molten, 10000}};
        mode->wasteGasData = {gas, 10000};
        mode->slagTemplateForShutdown = gas;
        smelting = templateManager->umap_blastFurnaceModes.insertOrAssign(std::move(mode));

        BuildableObjectTemplate& tower = moduleTemplate(7621, "bench_tower", 0);
        BuildableObjectTemplate& airIn = moduleTemplate(7622, "bench_air_in", 1);
        BuildableObjectTemplate& moltenOut = moduleTemplate(7623, "bench_molten_out", 2);
        BuildableObjectTemplate& furnace = baseTemplate(7620, "bench_furnace", BuildableTypeCode::BLAST_FURNACE,
                                                        {&tower, &airIn, &moltenOut});
        auto& data = furnace.typeSpecificData.blastFurnaceData;
        data.baseConversionSpeed_fpm = 3600000;
        data.outputBufferFactor_fpm = 100000;
        data.maximumTemperature_fpm = 10000000;
        data.minimumWorkingTemperature_fpm = 5000000;
        data.elementTemplate_hotAir = hotAir;
        data.contentPerTower_fpm = 10000000000;
        data.towerModuleBOT = &tower;
        data.hotAirPerTick_l_fpm = 10000;
        data.temperatureGainPerTick_fpm = 100000;

        BuildableObjectTemplate& power = moduleTemplate(7641, "bench_power", 0);
        power.powerType = POWER_TYPE_CONSUMER_MANAGER;
        power.hasEnergyGridManager = true;
        power.energyGridConnectorSide = 2;
        BuildableObjectTemplate& waterIn = moduleTemplate(7643, "bench_water_in", 1);
        BuildableObjectTemplate& hotAirOut = moduleTemplate(7644, "bench_hot_air_out", 2);
        BuildableObjectTemplate& converter = baseTemplate(7640, "bench_converter",
                                                          BuildableTypeCode::RESOURCE_CONVERTER,
                                                          {&power, &waterIn, &hotAirOut});
        auto& conversion = converter.typeSpecificData.resourceConverterData;
        conversion.vec_elementInputs = {{water, 600000}};
        conversion.vec_elementOutputs = {{hotAir, 600000}};
        conversion.converterPowerPerTick_fpm = 10000;

        for (int64_t i = 0; i < furnaces; ++i) {
            auto* made = static_cast<BlastFurnaceEntity*>(place(furnace, {&tower, &airIn, &moltenOut}, i, hotAir, molten));
            made->setModeTemplate(smelting);
            made->amountContent = made->amountContentMax;
            made->temperature = 10000000;
            made->setEnabled(true);
            vec_furnaces.push_back(made);
        }
        // The floors over the levels that hold converters, before the converters come, each
        // offering what its level draws.
        for (int64_t level = furnaces / BENCH_PER_LEVEL; converters > 0 && level <= (furnaces + converters - 1) / BENCH_PER_LEVEL;
             ++level) {
            const Int3 corner = levelCorner(level);
            const int32_t y = corner.y + 1;
            vec_floors.push_back(std::make_unique<PoweredFloor>(
                Int3{corner.x + 1, y, corner.z},
                Int3{corner.x + BENCH_PER_ROW * 2 - 1, y, corner.z + BENCH_PER_LEVEL / BENCH_PER_ROW * 3 - 1}));
            vec_floors.back()->setOfferPerTick(static_cast<fpm>(BENCH_PER_LEVEL) * 2 * 10000);
        }
        for (int64_t i = furnaces; i < furnaces + converters; ++i) {
            auto* made =
                static_cast<ResourceConverterEntity*>(place(converter, {&power, &waterIn, &hotAirOut}, i, water, hotAir));
            made->setEnabled(true);
            vec_converters.push_back(made);
        }
    }
    ~ModularProductionBenchWorld() {
        vec_floors.clear();
        cleanupNativePlugin();
    }

    // The lowest corner of a level; levels three blocks apart: the floor and its generator
    // stand between them.
    static Int3 levelCorner(int64_t level) {
        const int64_t chunk = level / BENCH_LEVELS_PER_CHUNK;
        return {static_cast<int32_t>(chunk % BENCH_CHUNKS_PER_ROW) * 32,
                20 + static_cast<int32_t>(level % BENCH_LEVELS_PER_CHUNK) * 3,
                static_cast<int32_t>(chunk / BENCH_CHUNKS_PER_ROW) * 32};
    }

    static ElementTemplate& element(uint64_t id, const char* identifier) {
        auto made = std::make_unique<ElementTemplate>();
        made->id = id;
        made->identifier = identifier;
        return *templateManager->umap_elementTemplates.insertOrAssign(std::move(made));
    }

    static BuildableObjectTemplate& addTemplate(uint64_t id, const char* identifier, int32_t typeCode,
                                                const Int3& size, int32_t kind) {
        auto made = std::make_unique<BuildableObjectTemplate>();
        made->id = id;
        made->identifier = identifier;
        made->name = identifier;
        made->typeCode = typeCode;
        made->size = size;
        made->isModularBuilding = true;
        made->typeSpecificData.modularBuildingData.modularKind = kind;
        made->itemTemplate = &machineItem();
        return *templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
    }

    // The item every base and module is built from and refunds on demolition.
    static ItemTemplate& machineItem() {
        if (ItemTemplate* found = templateManager->umap_itemTemplates.find(BENCH_MACHINE_ITEM)) {
            return *found;
        }
        auto made = std::make_unique<ItemTemplate>();
        made->id = BENCH_MACHINE_ITEM;
        made->identifier = "bench_machine_item";
        made->stackSize = 100;
        return *templateManager->umap_itemTemplates.insertOrAssign(std::move(made));
    }

    // boxKind 1 an input box, 2 an output box, each far larger than a run needs.
    static BuildableObjectTemplate& moduleTemplate(uint64_t id, const char* identifier, int32_t boxKind) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier, BuildableTypeCode::MODULAR_ENTITY_MODULE,
                                                    {1, 1, 1}, ModularKind::MODULE);
        tmpl.typeSpecificData.modularBuildingData.attachProbeOffset = {-1, 0, 0};
        if (boxKind != 0) {
            tmpl.hasFluidBoxManager = true;
            IOFluidBoxTemplate box;
            box.isInput = boxKind == 1;
            box.capacity_l = BENCH_BOX_LITRES;
            box.transferRate = 60.0f;
            tmpl.vec_ioFluidBoxes.push_back(box);
        }
        return tmpl;
    }

    static BuildableObjectTemplate& baseTemplate(uint64_t id, const char* identifier, int32_t typeCode,
                                                 std::initializer_list<BuildableObjectTemplate*> modules) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier, typeCode, {1, 1, 3}, ModularKind::BASE);
        tmpl.simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
        tmpl.sleepStateMask = SleepBit::ENABLED;
        auto& modular = tmpl.typeSpecificData.modularBuildingData;
        int32_t z = 0;
        for (BuildableObjectTemplate* module : modules) {
            modular.vec_connectionNodes.push_back({{{module->id, {1, 0, z++}, 0}}});
            modular.vec_moduleLimits.push_back({module->id, 0, 1, module});
        }
        return tmpl;
    }

    // The i-th base with its modules; the input box holds the element, the output box
    // takes what comes.
    static BuildableEntity* place(BuildableObjectTemplate& base,
                                  std::initializer_list<BuildableObjectTemplate*> modules, int64_t i,
                                  ElementTemplate* inputElement, ElementTemplate* outputElement) {
        const int64_t inLevel = i % BENCH_PER_LEVEL;
        const Int3 corner = levelCorner(i / BENCH_PER_LEVEL);
        const Int3 at{corner.x + static_cast<int32_t>(inLevel % BENCH_PER_ROW) * 2, corner.y,
                      corner.z + static_cast<int32_t>(inLevel / BENCH_PER_ROW) * 3};
        BuildableEntity* made = buildingManager->constructBuildable(at, base, 0, 0, Quaternion{}, 0, 0);
        uint64_t node = 0;
        for (BuildableObjectTemplate* module : modules) {
            BuildableEntity* attached = buildingManager->constructBuildable(
                {at.x + 1, at.y, at.z + static_cast<int32_t>(node)}, *module, 0, 0, Quaternion{}, 0, node);
            ++node;
            if (attached->fbm) {
                IOFluidBox& box = attached->fbm->vec_ioFluidBoxes[0];
                if (box.isInput) {
                    box.filter.element = inputElement;
                    box.content_l = BENCH_BOX_LITRES;
                } else {
                    box.filter.element = outputElement;
                }
            }
        }
        return made;
    }

    ElementTemplate* hotAir = nullptr;
    ElementTemplate* molten = nullptr;
    ElementTemplate* gas = nullptr;
    ElementTemplate* water = nullptr;
    BlastFurnaceMode* smelting = nullptr;
    std::vector<BlastFurnaceEntity*> vec_furnaces;
    std::vector<ResourceConverterEntity*> vec_converters;
    std::vector<std::unique_ptr<PoweredFloor>> vec_floors;
};

void BM_ModularProductionTick(benchmark::State& state) {
    const int64_t buildings = state.range(0) + state.range(1);
    ModularProductionBenchWorld world(state.range(0), state.range(1));
    uint64_t tick = 0;
    for (int32_t i = 0; i < 4; ++i) {
        lockstepTickUpdate(++tick);
    }
    runWholeTicks(state, buildings,
                  state.range(0) > 0 ? sizeof(BlastFurnaceEntity) : sizeof(ResourceConverterEntity), tick);
    // The buildings that worked on the last tick, to show the run measured working ones.
    int64_t working = 0;
    for (const BlastFurnaceEntity* furnace : world.vec_furnaces) {
        working += (furnace->tickStatusBits & BlastFurnaceStatus::CONVERTED) != 0 ? 1 : 0;
    }
    for (const ResourceConverterEntity* converter : world.vec_converters) {
        working += converter->conversionRate == 10000 ? 1 : 0;
    }
    state.counters["working"] = static_cast<double>(working);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A world of converting resource converters taken down: every converter demolished as a
// host does it (disabled, its modules first, then the base), or the whole world torn down
// with them standing (the floors, then the library's cleanup). Either should cost the same
// per converter whatever the count. Unit: time per converter ("per_removal" or
// "teardown_per_building"). Arguments: converters, mode (0 demolitions, 1 teardown).
void BM_ModularMachinesRemoved(benchmark::State& state) {
    const int64_t converters = state.range(0);
    const bool demolish = state.range(1) == 0;
    double measured = 0.0;
    for (auto _ : state) {
        auto world = std::make_unique<ModularProductionBenchWorld>(0, converters);
        lockstepTickUpdate(1);
        const auto start = std::chrono::steady_clock::now();
        if (demolish) {
            for (ResourceConverterEntity* converter : world->vec_converters) {
                converter->setEnabled(false);
                std::vector<uint64_t> modules;
                for (const auto& [id, module] : converter->map_connectedModuleEntities) {
                    modules.push_back(id);
                }
                for (const uint64_t id : modules) {
                    buildingManager->demolishBuildingEntityForDynamite(id);
                }
                buildingManager->demolishBuildingEntityForDynamite(converter->id);
            }
            world->vec_converters.clear();
        } else {
            world.reset();
        }
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        measured += seconds;
    }
    state.counters[demolish ? "per_removal" : "teardown_per_building"] =
        benchmark::Counter(measured * 1e9 / static_cast<double>(state.iterations() * converters));
}

}  // namespace

BENCHMARK(BM_ModularMachinesRemoved)
    ->ArgNames({"converters", "teardown"})
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ModularProductionTick)
    ->ArgNames({"furnaces", "converters"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({0, 1000})
    ->Args({0, 10000})
    ->Args({0, 100000})
    ->Unit(benchmark::kMicrosecond);
