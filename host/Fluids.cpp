/*
 * Lays a straight pipe, puts water into its first cell and prints how the litres change along it.
 * placeFluids either returns the complete row with its first cell filled or an empty vector, and
 * playFluids relies on that when it indexes the cells.
 */
#include "host/Fluids.h"

#include <array>
#include <cstdio>
#include <vector>

#include "host/FluidExportTypes.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

constexpr int32_t PIPE_CELLS = 20;
// Above the ground south of the base, in the air: nothing stands there.
constexpr std::array<int32_t, 3> FIRST_CELL = {-10, 150, 40};

}  // namespace

std::vector<uint64_t> placeFluids(const NativeLibrary& library) {
    std::vector<uint64_t> cells;
    for (int32_t i = 0; i < PIPE_CELLS; ++i) {
        const std::array<int32_t, 3> at = {FIRST_CELL[0] + i, FIRST_CELL[1], FIRST_CELL[2]};
        const uint64_t cell = placeValidated(library, "_base_pipe_i", at, 0);
        if (cell != 0) {
            cells.push_back(cell);
        }
    }
    std::printf("host: placed %zu pipe cells from (%d, %d, %d) east\n", cells.size(), FIRST_CELL[0], FIRST_CELL[1],
                FIRST_CELL[2]);
    // A partial row is reported but neither filled nor returned, so playFluids then runs no ticks.
    if (cells.size() != PIPE_CELLS) {
        return {};
    }
    library.get<native::DebugFillPipeFn>("DebugFillPipeEvent_processEvent")(
        cells.front(), templateId(TemplateKind::Element, "_base_water"));
    return cells;
}

uint64_t playFluids(const NativeLibrary& library, uint64_t firstTick, bool desync, bool paced) {
    const std::vector<uint64_t> cells = placeFluids(library);
    if (cells.empty()) {
        return firstTick;
    }
    const auto read = library.get<native::FluidBoxDbgDataFn>("fluidBoxManager_getFluidBoxDbgData");
    // Reads fluid box 0 of the cell. The fill and flow values are only there because the export
    // takes pointers for them.
    const auto litresOf = [&](uint64_t cell) {
        float fill = 0.0f;
        float litres = 0.0f;
        float flows[3] = {};
        read(cell, 0, &fill, &litres, flows);
        return litres;
    };
    std::printf("host: the first pipe cell is filled with water: %.3f l\n", litresOf(cells.front()));
    // A non-empty result holds exactly 20 cells, so the middle index 10 exists; it is the cell at
    // x 0.
    playTicks(library, firstTick, SECONDS_OF_TICKS * 60, desync, paced, [&](uint64_t) {
        std::printf("host:   pipe litres: first %.3f, middle %.3f, last %.3f\n", litresOf(cells.front()),
                    litresOf(cells[PIPE_CELLS / 2]), litresOf(cells.back()));
    });
    return firstTick + SECONDS_OF_TICKS * 60;
}

}  // namespace host
