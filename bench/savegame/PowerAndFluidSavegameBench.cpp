#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/SampleContentGame.h"
#include "bench/savegame/DocumentBench.h"
#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/EnergySystemExports.h"
#include "exports/FoundationExports.h"
#include "exports/ItemExports.h"
#include "exports/LockstepExports.h"
#include "foundation/StringHash.h"
#include "host/SampleContent.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "power/EnergySystemManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"

// A savegame of power and fluids through the five exports: 100 energy systems of 4,096
// building parts (floors of 64 x 64, one above the other), 10,000 poles on 100 pole grids
// (each a snake of 10 x 10 poles joined by 99 lines) and 20,000 pipes in 200 runs of 100.
// Unit: bytes of the document per second (bytes_per_second). BM_PowerAndFluidSavegameSave
// runs prepare, the populate calls, finalize and the hand-over; BM_PowerAndFluidSavegameLoad
// loads the document into a new game each time, every building, grid and line restored
// (starting the game is not timed).
namespace {

constexpr int32_t SYSTEMS = 100;
constexpr int32_t FLOOR_SIDE = 64;
constexpr int32_t GRIDS = 100;
constexpr int32_t POLES_PER_SIDE = 10;
constexpr int32_t POLE_SPACING = 10;
// Poles stand five cells high: the grids of one region stack seven cells apart.
constexpr int32_t GRID_LEVEL_HEIGHT = 7;
constexpr int32_t GRIDS_PER_REGION = 34;
constexpr int32_t PIPE_RUNS = 200;
constexpr int32_t PIPES_PER_RUN = 100;
constexpr int32_t PIPE_RUNS_PER_LEVEL = 50;
// Chunks x 0..11, z 0..9: floors in (0..1, 0..1), pipes in (0..3, 2..5), each pole region
// four chunks square in z 6..9.
constexpr int32_t CHUNKS_X = 12;
constexpr int32_t CHUNKS_Z = 10;
constexpr int32_t POLE_REGION_Z = 6 * 32;
constexpr uint64_t OWNER = 0x5151;

void startPowerGame() {
    startSampleContentGame({.seed = 11, .workerThreads = 2, .logLimit = 1});
}

uint64_t placeBuilding(const char* identifier, int32_t x, int32_t y, int32_t z) {
    const int32_t at[3] = {x, y, z};
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    return buildingManager_constructBuildableWrapper(
        at, host::templateId(host::TemplateKind::BuildableObject, identifier), 0, 0, rotation, 0, 0, 0, 0, 0);
}

void buildPowerAndFluids() {
    for (int32_t z = 0; z < CHUNKS_Z; ++z) {
        for (int32_t x = 0; x < CHUNKS_X; ++x) {
            insertTestChunk(x, z);
        }
    }
    for (int32_t system = 0; system < SYSTEMS; ++system) {
        for (int32_t z = 0; z < FLOOR_SIDE; ++z) {
            for (int32_t x = 0; x < FLOOR_SIDE; ++x) {
                placeBuilding("_base_floor_i", x, 2 + 2 * system, z);
            }
        }
    }
    for (int32_t run = 0; run < PIPE_RUNS; ++run) {
        const int32_t y = 2 + 2 * (run / PIPE_RUNS_PER_LEVEL);
        const int32_t z = 64 + 2 * (run % PIPE_RUNS_PER_LEVEL);
        for (int32_t x = 0; x < PIPES_PER_RUN; ++x) {
            placeBuilding("_base_pipe_i", x, y, z);
        }
    }
    Character* owner = characterManager->createCharacter(OWNER, "owner");
    const uint64_t lineItem = host::templateId(host::TemplateKind::Item, "_base_power_line_i");
    for (int32_t grid = 0; grid < GRIDS; ++grid) {
        const int32_t regionX = (grid / GRIDS_PER_REGION) * 4 * 32;
        const int32_t y = 2 + (grid % GRIDS_PER_REGION) * GRID_LEVEL_HEIGHT;
        uint64_t previous = 0;
        // A snake: east along even rows, west along odd ones.
        for (int32_t row = 0; row < POLES_PER_SIDE; ++row) {
            for (int32_t i = 0; i < POLES_PER_SIDE; ++i) {
                const int32_t column = row % 2 == 0 ? i : POLES_PER_SIDE - 1 - i;
                const uint64_t pole = placeBuilding("_base_power_pole_i", regionX + column * POLE_SPACING, y,
                                            POLE_REGION_Z + row * POLE_SPACING);
                if (previous != 0 && pole != 0) {
                    inventoryManager_tryAddItemAtAnyPosition(owner->inventory.entityId, lineItem, 1, 0);
                    int32_t kind = 0;
                    uint64_t item = 0;
                    poleConnectionEvent_processEvent(OWNER, lineItem, previous, pole, &kind, &item);
                }
                previous = pole;
            }
        }
    }
    for (uint64_t tick = 0; tick < 10; ++tick) {
        uint64_t hash = 0;
        lockstep_tickUpdate(tick, &hash);
    }
}

void countPowerAndFluids(benchmark::State& state) {
    state.counters["buildings"] = static_cast<double>(buildingManager->map_buildableEntities.size());
    state.counters["energy_systems"] = static_cast<double>(energySystemManager->map_energySystems.size());
    state.counters["pole_grids"] = static_cast<double>(energySystemManager->map_poleGrids.size());
    state.counters["power_lines"] = static_cast<double>(buildingManager->map_powerLines.size());
}

void BM_PowerAndFluidSavegameSave(benchmark::State& state) {
    startPowerGame();
    buildPowerAndFluids();
    benchDocumentSave(state, [&] { countPowerAndFluids(state); });
}

void BM_PowerAndFluidSavegameLoad(benchmark::State& state) {
    startPowerGame();
    buildPowerAndFluids();
    const std::vector<uint8_t> document = documentThroughExports();
    cleanupNativePlugin();
    benchDocumentLoad(state, document, startPowerGame, [&] { countPowerAndFluids(state); });
}

}  // namespace

BENCHMARK(BM_PowerAndFluidSavegameSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PowerAndFluidSavegameLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
