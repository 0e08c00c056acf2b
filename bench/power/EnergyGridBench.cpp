#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "tests/support/ProducerBenchWorld.h"
#include "bench/simulation/WholeTickBench.h"
#include "entities/BuildingPartEntity.h"
#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "foundation/EntityRegistry.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/EnergySystem.h"
#include "power/EnergySystemManager.h"
#include "production/ProducerEntity.h"
#include "simulation/LockstepTick.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestBuildings.h"
#include "tests/support/TestChunks.h"

// The building-part energy grid. BM_EnergyGridTick: whole lockstep ticks over producers
// drawing from floors of building parts, one floor and its generator over each level
// (ProducerBenchWorld.h). Unit: time per awake producer and tick ("per_building", and
// "floor_ratio"). BM_BuildingPartPlaceAndRemove: a block removed from the middle of a
// group of 4,096 blocks (the split's flood fill) and placed back (the merge). Unit: time
// per removal and placement.
namespace {

constexpr uint8_t FLOOR_BLOCK = 130;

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
};

void BM_EnergyGridTick(benchmark::State& state) {
    const int64_t awake = state.range(0);
    ProducerBenchWorld world(awake, 0, ProducerPower::ENERGY_GRID);
    uint64_t tick = 0;
    for (int32_t i = 0; i < 4; ++i) {
        lockstepTickUpdate(++tick);
    }
    runWholeTicks(state, awake, sizeof(ProducerEntity), tick);
    state.counters["satisfaction"] = static_cast<double>(world.floors.front()->system()->energySatisfactionLevel);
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

BENCHMARK(BM_EnergyGridTick)->Apply(wholeTickSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildingPartPlaceAndRemove)->Unit(benchmark::kMillisecond);
