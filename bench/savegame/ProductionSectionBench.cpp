#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/SampleContentGame.h"
#include "bench/savegame/SectionBench.h"
#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/FoundationExports.h"
#include "host/SampleContent.h"
#include "production/DroneMinerEntity.h"
#include "production/OreVeinMinerEntity.h"
#include "production/ProducerEntity.h"
#include "templates/TemplateManager.h"
#include "tests/support/TestChunks.h"

// The building manager's section of 10,000 producers (furnaces, every slot of both buffers
// saved), 1,000 ore-vein miners whose two minecart lines of 64 blocks are full, and 1,000
// drone miners, each with its navigation array of 27 x 27 x 27 cells. Unit: bytes of the
// section per second (bytes_per_second). BM_ProductionSectionSave fills the section from
// the buildings and packs it; BM_ProductionSectionLoad reads the packed section and hands
// it over, restoring every building in a fresh game of the same chunks (starting that game
// is not timed). Goals: 200 MB/s to save, 20 MB/s to load.
namespace {

constexpr int32_t BENCH_PRODUCERS = 10000;
constexpr int32_t BENCH_ORE_VEIN_MINERS = 1000;
constexpr int32_t BENCH_DRONE_MINERS = 1000;
constexpr int32_t BENCH_PRODUCER_ROW = 100;
constexpr int32_t BENCH_MINER_ROW = 50;
constexpr int32_t ORE_VEIN_MINERS_X = 8;
// A new ore-vein miner looks this far ahead (east) for a vein: the chunks reach that far.
constexpr int32_t ORE_VEIN_LOOK_AHEAD = 300;
constexpr int32_t PRODUCERS_Y = 20;
constexpr int32_t ORE_VEIN_MINERS_Y = 40;
constexpr int32_t DRONE_MINERS_Y = 60;
constexpr int32_t RAIL_BLOCKS = 64;
// Minecarts this many slot units apart, as the sample miner spaces them.
constexpr int32_t MINECART_SPACING = 200;
constexpr int32_t MINECART_LOAD = 12;
constexpr int32_t BENCH_FIELD_CHUNKS = 4;

void startProductionBenchGame() {
    startSampleContentGame({.seed = 7, .workerThreads = 2, .logLimit = 1});
    for (int32_t z = 0; z < BENCH_FIELD_CHUNKS; ++z) {
        for (int32_t x = 0; x < BENCH_FIELD_CHUNKS; ++x) {
            insertTestChunk(x, z);
        }
    }
    const int32_t lookedAt = ORE_VEIN_MINERS_X + 2 * BENCH_MINER_ROW + ORE_VEIN_LOOK_AHEAD;
    for (int32_t x = BENCH_FIELD_CHUNKS; x <= lookedAt / 32; ++x) {
        insertTestChunk(x, 0);
    }
}

uint64_t placeBenchBuilding(const char* identifier, int32_t x, int32_t y, int32_t z) {
    const int32_t at[3] = {x, y, z};
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    return buildingManager_constructBuildableWrapper(at, host::templateId(host::TemplateKind::BuildableObject, identifier),
                                                     0, 0, rotation, 0, 0, 0, 0, 0);
}

void buildProductionField() {
    for (int32_t i = 0; i < BENCH_PRODUCERS; ++i) {
        placeBenchBuilding("_base_furnace_i", i % BENCH_PRODUCER_ROW, PRODUCERS_Y, i / BENCH_PRODUCER_ROW);
    }
    ItemTemplate* ore = templateManager->umap_itemTemplates.find(
        host::templateId(host::TemplateKind::Item, "_base_ore_xenoferrite"));
    for (int32_t i = 0; i < BENCH_ORE_VEIN_MINERS; ++i) {
        const uint64_t id =
            placeBenchBuilding("_base_ore_vein_miner_i", ORE_VEIN_MINERS_X + (i % BENCH_MINER_ROW) * 2,
                               ORE_VEIN_MINERS_Y, i / BENCH_MINER_ROW);
        auto* miner = dynamic_cast<OreVeinMinerEntity*>(buildingManager->getEntityById(id));
        if (miner == nullptr) {
            continue;
        }
        // Loaded minecarts all along the line to the depot, empty ones all along the way back.
        for (int32_t step = 0; step < RAIL_BLOCKS; ++step) {
            miner->minecartBeltLine_toDepot.growAtBack();
            miner->minecartBeltLine_toMiner.growAtFront();
        }
        while (miner->minecartBeltLine_toDepot.hasRoomAtBack(MINECART_SPACING)) {
            miner->minecartBeltLine_toDepot.addMinecartAtEnd(ore, MINECART_LOAD, MINECART_SPACING);
        }
        while (miner->minecartBeltLine_toMiner.hasRoomAtBack(MINECART_SPACING)) {
            miner->minecartBeltLine_toMiner.addMinecartAtEnd(nullptr, 0, MINECART_SPACING);
        }
    }
    for (int32_t i = 0; i < BENCH_DRONE_MINERS; ++i) {
        const uint64_t id = placeBenchBuilding("_base_drone_miner_i", (i % BENCH_MINER_ROW) * 2, DRONE_MINERS_Y,
                                               (i / BENCH_MINER_ROW) * 2);
        auto* miner = dynamic_cast<DroneMinerEntity*>(buildingManager->getEntityById(id));
        if (miner == nullptr) {
            continue;
        }
        // Cells of every kind a search leaves behind.
        for (size_t cell = 0; cell < miner->vec_navArray.size(); ++cell) {
            miner->vec_navArray[cell] = static_cast<uint8_t>(cell % 3);
        }
    }
}

void countProductionField(benchmark::State& state) {
    int64_t producers = 0;
    int64_t oreVeinMiners = 0;
    int64_t droneMiners = 0;
    int64_t navCells = 0;
    for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
        producers += dynamic_cast<ProducerEntity*>(entity) != nullptr ? 1 : 0;
        oreVeinMiners += dynamic_cast<OreVeinMinerEntity*>(entity) != nullptr ? 1 : 0;
        if (const auto* drones = dynamic_cast<DroneMinerEntity*>(entity)) {
            ++droneMiners;
            navCells = static_cast<int64_t>(drones->vec_navArray.size());
        }
    }
    state.counters["producers"] = static_cast<double>(producers);
    state.counters["ore_vein_miners"] = static_cast<double>(oreVeinMiners);
    state.counters["drone_miners"] = static_cast<double>(droneMiners);
    state.counters["nav_cells"] = static_cast<double>(navCells);
}

void BM_ProductionSectionSave(benchmark::State& state) {
    benchSectionSave(state, startProductionBenchGame, buildProductionField, [&] { countProductionField(state); });
}

void BM_ProductionSectionLoad(benchmark::State& state) {
    benchSectionLoad(state, startProductionBenchGame, buildProductionField, [&] { countProductionField(state); });
}

}  // namespace

BENCHMARK(BM_ProductionSectionSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductionSectionLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
