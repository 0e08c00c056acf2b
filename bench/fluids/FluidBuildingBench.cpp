#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/simulation/WholeTickBench.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "entities/EntityFactory.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "fluids/BoilerEntity.h"
#include "fluids/FluidBoxManager.h"
#include "fluids/PipeIntakeEntity.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/PoweredFloor.h"
#include "tests/support/TestChunks.h"

// The fluid buildings through whole lockstep ticks, and the segment walk of the fluid
// events.
//
// BM_PumpsAndIntakes: intakes producing water and as many pumps on the energy grid moving
// it from their input (the lock check, the move and the power draw every tick), each
// standing alone, every ten rows of them under a powered floor of their own that offers
// what they draw. A pump moves its whole input in a tick, so each tick its input is refilled,
// outside the timing. Unit: time per building and tick ("per_building", and
// "floor_ratio"); the goal is at most 100 ns.
//
// BM_Boilers: boilers, each alone, converting water from their pipe box into steam in their
// output box at full power (a consumer that draws nothing), their whole share every tick:
// each tick refills the water and empties the steam, outside the timing. Unit: time per
// building and tick ("per_building", and "floor_ratio"); the goal is at most 150 ns.
//
// BM_SegmentWalk: the breadth-first walk over one segment of 316 x 317 linked pipe cells
// (100,172 buildings), as emptying a segment or its preview walks it. Unit: time per walk;
// the goal is under 50 ms.
namespace {

constexpr int32_t MACHINE_ROW = 100;
// Rows of pumps under one powered floor.
constexpr int32_t ROWS_PER_FLOOR = 10;
constexpr int32_t WALK_SIDE_X = 316;
constexpr int32_t WALK_SIDE_Z = 317;
constexpr int32_t BENCH_CHUNK = 32;

void startFluidBenchLibrary(int32_t sideX, int32_t sideZ) {
    LibrarySettings settings;
    settings.workerThreads = 1;
    settings.logLimit = 1;
    initializeLinkedLibrary(settings);
    templateManager_initialize_gameStart();
    for (int32_t cz = 0; cz * BENCH_CHUNK < sideZ; ++cz) {
        for (int32_t cx = 0; cx * BENCH_CHUNK < sideX; ++cx) {
            insertTestChunk(cx, cz);
        }
    }
}

ElementTemplate* benchElement(uint64_t id) {
    auto element = std::make_unique<ElementTemplate>();
    element->id = id;
    element->identifier = "bench_fluid_water";
    return templateManager->umap_elementTemplates.insertOrAssign(std::move(element));
}

BuildableObjectTemplate* benchMachine(uint64_t id, int32_t typeCode) {
    auto made = std::make_unique<BuildableObjectTemplate>();
    made->id = id;
    made->identifier = "bench_fluid_machine";
    made->typeCode = typeCode;
    made->size = {1, 1, 1};
    made->simulationType = SimulationType::ALWAYS;
    made->hasFluidBoxManager = true;
    return templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
}

IOFluidBoxTemplate benchIOBox(bool isInput, float capacity_l) {
    IOFluidBoxTemplate entry;
    entry.isInput = isInput;
    entry.capacity_l = capacity_l;
    entry.transferRate = 600.0f;
    return entry;
}

class FluidMachineField {
public:
    explicit FluidMachineField(int64_t perKind) {
        startFluidBenchLibrary(MACHINE_ROW * 2, static_cast<int32_t>(2 * perKind / MACHINE_ROW + 1));
        ElementTemplate* water = benchElement(9401);
        BuildableObjectTemplate* intake = benchMachine(9402, BuildableTypeCode::PIPE_INTAKE);
        intake->vec_ioFluidBoxes.push_back(benchIOBox(false, 1.0e9f));
        BuildableObjectTemplate* pump = benchMachine(9403, BuildableTypeCode::PUMP);
        pump->powerType = POWER_TYPE_CONSUMER_MANAGER;
        pump->hasEnergyGridManager = true;
        pump->energyDemand_kjPerTick_fpm = 10000;
        // The floor lies on top.
        pump->energyGridConnectorSide = 2;
        pump->vec_ioFluidBoxes.push_back(benchIOBox(true, 1.0e9f));
        pump->vec_ioFluidBoxes.push_back(benchIOBox(false, 1.0e9f));
        for (int32_t i = 0; i < perKind; ++i) {
            const int32_t x = (i % MACHINE_ROW) * 2;
            const int32_t z = (i / MACHINE_ROW) * 2;
            if (i % (MACHINE_ROW * ROWS_PER_FLOOR) == 0) {
                // Over the pumps' rows, the last floor up to the last pump.
                const int32_t lastRow = std::min(i / MACHINE_ROW + ROWS_PER_FLOOR,
                                               static_cast<int32_t>((perKind - 1) / MACHINE_ROW) + 1) -
                                      1;
                floors.push_back(std::make_unique<PoweredFloor>(Int3{0, 21, z + 1},
                                                                Int3{(MACHINE_ROW - 1) * 2, 21, lastRow * 2 + 1}));
                floors.back()->setOfferPerTick(MACHINE_ROW * ROWS_PER_FLOOR * pump->energyDemand_kjPerTick_fpm);
            }
            auto* source = static_cast<PipeIntakeEntity*>(
                EntityFactory::createNewEntity({x, 20, z}, 0, Quaternion{}, {1, 1, 1}, intake, 0, 0, 0));
            source->element = water;
            source->fbm->vec_ioFluidBoxes[0].filter.setFilter(water, true);
            BuildableEntity* mover =
                EntityFactory::createNewEntity({x, 20, z + 1}, 0, Quaternion{}, {1, 1, 1}, pump, 0, 0, 0);
            for (IOFluidBox& box : mover->fbm->vec_ioFluidBoxes) {
                box.filter.setFilter(water, true);
            }
            mover->getEGM()->registerAtNativeEnergySystem(pump);
            inputs.push_back(&mover->fbm->vec_ioFluidBoxes[0]);
            outputs.push_back(&mover->fbm->vec_ioFluidBoxes[1]);
            machines.push_back(source);
            machines.push_back(mover);
        }
        PoweredFloor::burnWithoutEnd();
    }
    ~FluidMachineField() {
        floors.clear();
        cleanupNativePlugin();
    }

    void refill() const {
        for (IOFluidBox* input : inputs) {
            input->content_l = 8.0f;
        }
    }

    // Whether every pump moved water: each was powered.
    bool allPumped() const {
        return std::all_of(outputs.begin(), outputs.end(), [](const IOFluidBox* output) { return output->content_l > 0.0f; });
    }

    std::vector<std::unique_ptr<PoweredFloor>> floors;
    std::vector<BuildableEntity*> machines;
    std::vector<IOFluidBox*> inputs;
    std::vector<IOFluidBox*> outputs;
};

void BM_PumpsAndIntakes(benchmark::State& state) {
    FluidMachineField field(state.range(0) / 2);
    field.refill();
    runWholeTicks(state, static_cast<int64_t>(field.machines.size()), sizeof(PipeIntakeEntity), 0,
                  [&field] { field.refill(); });
    if (!field.allPumped()) {
        state.SkipWithError("not every pump moved water");
    }
}
BENCHMARK(BM_PumpsAndIntakes)->Apply(wholeTickSizes)->Unit(benchmark::kMicrosecond);

class BoilerField {
public:
    explicit BoilerField(int64_t count) {
        startFluidBenchLibrary(MACHINE_ROW * 2, static_cast<int32_t>(2 * count / MACHINE_ROW));
        water = benchElement(9405);
        auto steamElement = std::make_unique<ElementTemplate>();
        steamElement->id = 9406;
        steamElement->identifier = "bench_fluid_steam";
        ElementTemplate* steam = templateManager->umap_elementTemplates.insertOrAssign(std::move(steamElement));
        BuildableObjectTemplate* boiler = benchMachine(9407, BuildableTypeCode::BOILER);
        boiler->powerType = POWER_TYPE_CONSUMER_MANAGER;
        boiler->energyDemand_kjPerTick_fpm = 10000;
        boiler->vec_fluidBoxes.push_back({100.0f, {}});
        boiler->vec_ioFluidBoxes.push_back(benchIOBox(false, 100.0f));
        boiler->typeSpecificData.boilerData = {water->id, steam->id, 60.0f, 120.0f};
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x = (i % MACHINE_ROW) * 2;
            const int32_t z = (i / MACHINE_ROW) * 2;
            auto* made = static_cast<BoilerEntity*>(
                EntityFactory::createNewEntity({x, 20, z}, 0, Quaternion{}, {1, 1, 1}, boiler, 0, 0, 0));
            boilers.push_back(made);
            waterBoxes.push_back(made->inputBox());
            steamBoxes.push_back(made->outputBox());
        }
    }
    ~BoilerField() { cleanupNativePlugin(); }

    void refill() const {
        for (size_t i = 0; i < boilers.size(); ++i) {
            waterBoxes[i]->content_l = 50.0f;
            waterBoxes[i]->contentElement = water;
            steamBoxes[i]->content_l = 0.0f;
        }
    }

    ElementTemplate* water = nullptr;
    std::vector<BoilerEntity*> boilers;
    std::vector<FluidBox*> waterBoxes;
    std::vector<IOFluidBox*> steamBoxes;
};

void BM_Boilers(benchmark::State& state) {
    BoilerField field(state.range(0));
    field.refill();
    runWholeTicks(state, static_cast<int64_t>(field.boilers.size()), sizeof(BoilerEntity), 0,
                  [&field] { field.refill(); });
    if (field.boilers.front()->workedThisTick != 1) {
        state.SkipWithError("the boilers did not convert");
    }
}
BENCHMARK(BM_Boilers)->Apply(wholeTickSizes)->Unit(benchmark::kMicrosecond);

void BM_SegmentWalk(benchmark::State& state) {
    startFluidBenchLibrary(WALK_SIDE_X, WALK_SIDE_Z);
    auto made = std::make_unique<BuildableObjectTemplate>();
    made->id = 9404;
    made->identifier = "bench_walk_pipe";
    made->typeCode = BuildableTypeCode::PIPE;
    made->size = {1, 1, 1};
    made->hasFluidBoxManager = true;
    made->vec_fluidBoxes.push_back(
        {100.0f, {{0, {0, 0, 0}, 1}, {0, {0, 0, 0}, 2}, {0, {0, 0, 0}, 16}, {0, {0, 0, 0}, 32}}});
    BuildableObjectTemplate* pipe = templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
    std::vector<BuildableEntity*> pipes;
    for (int32_t z = 0; z < WALK_SIDE_Z; ++z) {
        for (int32_t x = 0; x < WALK_SIDE_X; ++x) {
            pipes.push_back(EntityFactory::createNewEntity({x, 20, z}, 0, Quaternion{}, {1, 1, 1}, pipe, 0, 0, 0));
        }
    }
    for (BuildableEntity* cell : pipes) {
        cell->fbm->refreshFluidBoxLinks();
    }
    size_t size = 0;
    for (auto _ : state) {
        std::vector<BuildableEntity*> segment;
        FluidBoxManager::collectFluidSegment(pipes[pipes.size() / 2], segment);
        size = segment.size();
        benchmark::DoNotOptimize(size);
    }
    if (size != pipes.size()) {
        state.SkipWithError("the walk did not reach every pipe");
    }
    cleanupNativePlugin();
}
BENCHMARK(BM_SegmentWalk)->Unit(benchmark::kMillisecond);

}  // namespace
