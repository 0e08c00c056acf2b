#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "entities/BuildingPartEntity.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "foundation/EntityRegistry.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/EnergyGridManager.h"
#include "power/EnergySystem.h"
#include "power/EnergySystemManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TemplateRecords.h"
#include "tests/support/TestBuildings.h"
#include "tests/support/TestChunks.h"

// The building-part energy grid. BM_EnergyGridTick: the energy steps of one tick for
// awake buildings drawing from one energy system (the manager's two phases, one producer's
// offer, each building's draw and its read of the satisfaction). Unit: time per building
// and tick ("per_building"). BM_BuildingPartPlaceAndRemove: a block removed from the
// middle of a group of 4,096 blocks (the split's flood fill) and placed back (the merge).
// Unit: time per removal and placement.
namespace {

constexpr fpm BENCH_KJ = 10000;
constexpr uint8_t FLOOR_BLOCK = 130;

class GridConsumerBuilding final : public InertBuildableEntity {
public:
    using InertBuildableEntity::InertBuildableEntity;
    EnergyGridManager* getEGM() override { return &egm; }
    EnergyGridManager egm;
};

// A library with a floor of building parts in chunk (0, 0), layer by layer from y 20.
class FloorWorld {
public:
    explicit FloorWorld(int32_t layers) {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        chunk = insertTestChunk(0, 0);
        for (int32_t y = 20; y < 20 + layers; ++y) {
            for (int32_t z = 0; z < CHUNKSIZE_XZ; ++z) {
                for (int32_t x = 0; x < CHUNKSIZE_XZ; ++x) {
                    place(x, y, z);
                }
            }
        }
    }
    ~FloorWorld() {
        consumers.clear();
        for (auto& part : parts) {
            chunks_removeBuildingPartBlock(part.get(), chunk, part->blockIdx);
        }
        parts.clear();
        cleanupNativePlugin();
    }

    BuildingPartEntity* place(int32_t x, int32_t y, int32_t z) {
        parts.push_back(std::make_unique<BuildingPartEntity>(makeEntityId(EntityIdTag::BUILDING_PART), Int3{x, y, z}, 0,
                                                             Quaternion{}, Int3{1, 1, 1}, &testBuildingTemplate(), 0,
                                                             0));
        BuildingPartEntity* part = parts.back().get();
        part->byteIdx = FLOOR_BLOCK;
        part->blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                            static_cast<uint32_t>(z));
        chunks_setBuildingPartBlock(part, chunk, part->blockIdx, FLOOR_BLOCK);
        return part;
    }

    chunk_t* chunk = nullptr;
    std::vector<std::unique_ptr<BuildingPartEntity>> parts;
    std::vector<std::unique_ptr<GridConsumerBuilding>> consumers;
};

void BM_EnergyGridTick(benchmark::State& state) {
    const int64_t buildings = state.range(0);
    FloorWorld world(1);
    BuildableObjectTemplate& tmpl = addTemplateRecord(templateManager->umap_buildableObjectTemplates, 9300, "bench_grid_consumer");
    tmpl.hasEnergyGridManager = true;
    tmpl.energyGridConnectorSide = 3;
    tmpl.runningIdx_all = 5;
    for (int64_t i = 0; i < buildings; ++i) {
        const int32_t cell = static_cast<int32_t>(i % (CHUNKSIZE_XZ * CHUNKSIZE_XZ));
        AABB box;
        box.set(cell % CHUNKSIZE_XZ, 21, cell / CHUNKSIZE_XZ, 1, 1, 1);
        world.consumers.push_back(std::make_unique<GridConsumerBuilding>(
            makeEntityId(EntityIdTag::PRODUCER), Int3{box.x, box.y, box.z}, 0, Quaternion{}, Int3{1, 1, 1}, &tmpl, 0, 0));
        EnergyGridManager& egm = world.consumers.back()->egm;
        egm.initializeNew(world.consumers.back().get());
        egm.setPermanentPowerDemand(BENCH_KJ / 10);
        egm.registerAtNativeEnergySystem(&tmpl);
    }
    EnergySystem* system = world.parts.front()->chunkGroup->parentEnergySystem;
    if (energySystemManager->map_energySystems.size() != 1 || world.consumers.back()->egm.attachedEnergySystemId() == 0) {
        state.SkipWithError("the consumers are not on one system");
        return;
    }
    uint64_t hash = 0;
    for (auto _ : state) {
        energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, nullptr);
        system->addProducerEnergy(1, static_cast<fpm>(buildings) * BENCH_KJ / 4, 0);
        fpm read = 0;
        for (const auto& consumer : world.consumers) {
            consumer->egm.consumeEnergy(BENCH_KJ / 20);
            read += consumer->egm.getPowerSatisfactionFPM();
        }
        benchmark::DoNotOptimize(read);
        energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, nullptr);
    }
    benchmark::DoNotOptimize(hash);
    state.counters["per_building"] = benchmark::Counter(
        static_cast<double>(buildings), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["satisfaction"] = static_cast<double>(system->energySatisfactionLevel);
}

void BM_BuildingPartPlaceAndRemove(benchmark::State& state) {
    FloorWorld world(4);
    if (energySystemManager->map_energySystems.size() != 1 || world.parts.size() != 4096) {
        state.SkipWithError("the floor is not one group of 4,096 blocks");
        return;
    }
    // An inner block of the second layer.
    BuildingPartEntity* middle = world.parts[CHUNKSIZE_XZ * CHUNKSIZE_XZ + 16 * CHUNKSIZE_XZ + 16].get();
    for (auto _ : state) {
        chunks_removeBuildingPartBlock(middle, world.chunk, middle->blockIdx);
        chunks_setBuildingPartBlock(middle, world.chunk, middle->blockIdx, FLOOR_BLOCK);
    }
    state.counters["groups"] = static_cast<double>(energySystemManager->map_energySystems.size());
}

}  // namespace

BENCHMARK(BM_EnergyGridTick)->ArgNames({"buildings"})->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildingPartPlaceAndRemove)->Unit(benchmark::kMillisecond);
