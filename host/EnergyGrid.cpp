/*
 * Builds a row of floor blocks with an assembler on each end and prints the energy system behind
 * both assemblers before and after one block is removed. placeEnergyGrid builds the scene and
 * hands back entity ids, and playEnergyGrid runs no tick unless that scene is complete. The ticks
 * are split into two runs around the demolition, and both runs share one report callback.
 */
#include "host/EnergyGrid.h"

#include <array>
#include <cstdio>
#include <vector>

#include "host/BuildingExportTypes.h"
#include "host/EnergyExportTypes.h"
#include "host/Placement.h"
#include "host/TickLoop.h"

namespace host {
namespace {

constexpr int32_t FLOOR_BLOCKS = 40;
// In the air north of the base, x from -20 to 19: chunk x -1 ends at x -1, chunk 0 starts
// at x 0.
constexpr std::array<int32_t, 3> FIRST_FLOOR = {-20, 160, -60};
constexpr int32_t BORDER_X = 0;
constexpr uint64_t TICKS_BEFORE_DEMOLITION = 300;
constexpr int32_t ASSEMBLER_WIDTH = 3;

}  // namespace

EnergyGridScene placeEnergyGrid(const NativeLibrary& library) {
    std::vector<uint64_t> floor;
    uint64_t borderBlock = 0;
    for (int32_t i = 0; i < FLOOR_BLOCKS; ++i) {
        const int32_t x = FIRST_FLOOR[0] + i;
        const uint64_t block = placeValidated(library, "_base_floor_i", {x, FIRST_FLOOR[1], FIRST_FLOOR[2]}, 0);
        if (block != 0) {
            floor.push_back(block);
        }
        // Keeps the id from the pass where x is 0, which is i = 20. A failed placement there
        // leaves 0, and that clears the placed flag below.
        borderBlock = x == BORDER_X ? block : borderBlock;
    }
    const int32_t lastX = FIRST_FLOOR[0] + FLOOR_BLOCKS - 1;
    const uint64_t west =
        placeValidated(library, "_base_assembler_i", {FIRST_FLOOR[0], FIRST_FLOOR[1] + 1, FIRST_FLOOR[2]}, 0);
    // lastX is -20 + 40 - 1 = 19, so the east assembler starts at 19 - 3 + 1 = 17 and its three
    // cells end on the last block.
    const uint64_t east = placeValidated(library, "_base_assembler_i",
                                         {lastX - ASSEMBLER_WIDTH + 1, FIRST_FLOOR[1] + 1, FIRST_FLOOR[2]}, 0);
    std::printf("host: energy grid: %zu floor blocks from (%d, %d, %d) to x %d, an assembler on each end\n",
                floor.size(), FIRST_FLOOR[0], FIRST_FLOOR[1], FIRST_FLOOR[2], lastX);
    return {west, east, borderBlock, floor.size() == FLOOR_BLOCKS && west != 0 && east != 0 && borderBlock != 0};
}

uint64_t playEnergyGrid(const NativeLibrary& library, uint64_t player, uint64_t firstTick, bool desync, bool paced) {
    const EnergyGridScene scene = placeEnergyGrid(library);
    if (!scene.placed) {
        // No tick has run, so the caller continues from the same tick number.
        return firstTick;
    }
    const uint64_t west = scene.west;
    const uint64_t east = scene.east;
    const uint64_t borderBlock = scene.borderBlock;
    const auto systemOf = library.get<native::EnergySystemIdByEntityIdFn>("energySystem_getEnergySystemIdByEntityId");
    const auto exists = library.get<native::ValidateEnergySystemIdFn>("energySystem_validateEnergySystemId");
    // Looks both ids up again on every call, because the demolition between the two runs can
    // change the system an assembler belongs to.
    const auto report = [&](uint64_t) {
        const uint64_t westSystem = systemOf(west);
        const uint64_t eastSystem = systemOf(east);
        std::printf("host:   energy systems: west assembler %llu, east assembler %llu (%s, %s)\n",
                    static_cast<unsigned long long>(westSystem), static_cast<unsigned long long>(eastSystem),
                    westSystem == eastSystem ? "one grid" : "two grids",
                    exists(westSystem) && exists(eastSystem) ? "both live" : "missing");
    };
    playTicks(library, firstTick, TICKS_BEFORE_DEMOLITION, desync, paced, report);
    const auto demolish = library.get<native::DemolishFn>("buildingManager_demolishBuildableWrapper");
    const uint8_t demolished = demolish(borderBlock, player, 0, 0);
    std::printf("host: energy grid: the floor block at x %d demolished: %s\n", BORDER_X,
                demolished == 1 ? "yes" : "no");
    // The subtraction is unsigned, so the full run must last at least 300 ticks or the result
    // would wrap to a huge count.
    const uint64_t rest = SECONDS_OF_TICKS * 60 - TICKS_BEFORE_DEMOLITION;
    playTicks(library, firstTick + TICKS_BEFORE_DEMOLITION, rest, desync, paced, report);
    return firstTick + SECONDS_OF_TICKS * 60;
}

}  // namespace host
