/*
 * Asks the library to build its benchmark factory, ticks the simulation until the library reports
 * completion or a tick budget runs out, then runs the result unpaced and prints timings each
 * simulated second. One tick counter runs through both phases, so the simulation sees consecutive
 * tick numbers. The inventories of the cells' last containers are gathered between the phases and
 * serve as the measure of output.
 */
#include "host/BenchmarkFactory.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "host/BuildingExportTypes.h"
#include "host/DebugRequests.h"
#include "host/ItemExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"
#include "host/ToolExportTypes.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

// New chunks join the simulation 120 ticks after their request; a cell waits for the belts
// of the one before it to merge, one segment a tick.
constexpr uint64_t TICKS_BEFORE_CELLS = 600;
// The budget grows with the cells: 2 x 1 x 3 cells get 600 + 200 * 6 = 1800 ticks.
constexpr uint64_t TICKS_PER_CELL = 200;

// The cell lattice of the library's layout: the cell's last container stands at (25, 1, 2).
constexpr int32_t CELL_X = 30;
constexpr int32_t CELL_Y = 10;
constexpr int32_t CELL_Z = 15;
constexpr int32_t FIRST_CELL_Y = 175;
// An offset within a cell. Cell x 1, layer 0, z 2 has its last container at (30 + 25, 175 + 1, 30
// + 2) = (55, 176, 32).
constexpr std::array<int32_t, 3> LAST_CONTAINER = {25, 1, 2};

}  // namespace

bool playBenchmarkFactory(const NativeLibrary& library, const BenchmarkFactoryCounts& counts, uint64_t seconds,
                          bool desync, native::DebugCallback debugLine) {
    const auto eventLevelActions = library.get<TickFn>("lockstepTickUpdate_eventLevelActions");
    const auto tickUpdate = library.get<TickFn>("lockstep_tickUpdate");
    const auto generateDesyncText = library.get<int32_t (*)()>("lockstepSimulation_generateDesyncDebugString");
    const auto findByAnchor = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos");
    const auto inventoryOf = library.get<native::InventoryAccessorsFn>("buildingManager_getInventoryAccessors");
    const auto countItem = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    const auto buildingStats = library.get<native::PopulateBuildingStatsFn>("buildingManager_populateBuildingStats");

    // A count below 1 is taken as 1, here and in the container search, while the library receives
    // the counts as given. Each factor is widened before multiplying, so the product isn't
    // computed in 32 bits.
    const uint64_t cells = static_cast<uint64_t>(std::max(counts.x, 1)) * static_cast<uint64_t>(std::max(counts.y, 1)) *
                           static_cast<uint64_t>(std::max(counts.z, 1));
    const uint64_t budget = TICKS_BEFORE_CELLS + TICKS_PER_CELL * cells;
    uint64_t tick = 0;
    uint64_t hash = 0;
    bool complete = false;
    int32_t chunksAsked = 0;
    {
        // The library's last line of a factory says it is built.
        const DebugRequestWatch watch(library, "BenchmarkFactory COMPLETE!", debugLine);
        // Requested only once the watch exists, so that no debug line about this factory can be
        // missed.
        library.get<native::CreateBenchmarkFactoryFn>("_dbg_createBenchmarkFactory")(0, counts.x, counts.y, counts.z);
        std::printf("host: benchmark factory of %d x %d x %d cells requested\n", counts.x, counts.y, counts.z);
        // Stops at completion or at the budget, whichever comes first; tick then equals the number
        // of ticks run.
        for (; tick < budget && !watch.complete(); ++tick) {
            uint64_t ignored = 0;
            eventLevelActions(tick, &ignored);
            tickUpdate(tick, &hash);
        }
        // Both answers are copied out because the watch ends with this scope, before the measured
        // run begins.
        complete = watch.complete();
        chunksAsked = watch.chunksAsked();
    }
    if (!complete) {
        std::printf("host: benchmark factory NOT complete after %llu ticks\n", static_cast<unsigned long long>(tick));
        return false;
    }
    std::printf("host: benchmark factory complete after %llu ticks (%d chunks generated for it)\n",
                static_cast<unsigned long long>(tick), chunksAsked);

    // The last containers of every cell, found once.
    std::vector<uint64_t> lastContainers;
    const uint64_t containerId = buildingId("_base_logistic_container_iii");
    for (int32_t layer = 0; layer < std::max(counts.y, 1); ++layer) {
        for (int32_t z = 0; z < std::max(counts.z, 1); ++z) {
            for (int32_t x = 0; x < std::max(counts.x, 1); ++x) {
                const int32_t at[3] = {CELL_X * x + LAST_CONTAINER[0],
                                       FIRST_CELL_Y + CELL_Y * layer + LAST_CONTAINER[1],
                                       CELL_Z * z + LAST_CONTAINER[2]};
                uint64_t inventory = 0;
                // Only an answer of 1 yields an inventory. Cells without one are passed over, so
                // the number printed below can be smaller than the number of cells.
                if (inventoryOf(findByAnchor(at, containerId), 0, &inventory) == 1) {
                    lastContainers.push_back(inventory);
                }
            }
        }
    }
    const uint64_t plates = itemId("_base_xenoferrite_plates");
    std::printf("host: running the factory unpaced for %llu seconds, %zu last containers\n",
                static_cast<unsigned long long>(seconds), lastContainers.size());
    std::vector<int64_t> tickNanoseconds;
    // With seconds at 0 nothing is measured and the result is still true, since it reports that
    // the factory was completed.
    for (uint64_t second = 0; second < seconds; ++second) {
        tickNanoseconds.clear();
        for (int32_t i = 0; i < 60; ++i, ++tick) {
            uint64_t ignored = 0;
            // The measured span covers both library calls of the tick and leaves out the reporting
            // below.
            const auto start = std::chrono::steady_clock::now();
            eventLevelActions(tick, &ignored);
            tickUpdate(tick, &hash);
            tickNanoseconds.push_back(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
        }
        // Only the element at index 30 has to be in its sorted place, so a full sort isn't needed.
        // Of the 60 samples this is the 31st smallest, the upper of the two middle values.
        std::nth_element(tickNanoseconds.begin(), tickNanoseconds.begin() + 30, tickNanoseconds.end());
        const int64_t median = tickNanoseconds[30];
        uint64_t buildings = 0;
        uint64_t parts = 0;
        // Null with size 0 asks for the two totals alone, without a list.
        buildingStats(&buildings, &parts, nullptr, 0);
        // Whole buildings; the floors' parts are counted apart.
        const uint64_t wholeBuildings = buildings;
        uint64_t plateCount = 0;
        for (const uint64_t inventory : lastContainers) {
            plateCount += countItem(inventory, plates, 0);
        }
        if (desync) {
            // The loop has already moved on to the next tick, while hash belongs to the last one
            // run, hence tick - 1. The desync text is generated only in this branch.
            std::printf("host: tick %llu hash %016llx desync text %d bytes\n",
                        static_cast<unsigned long long>(tick - 1), static_cast<unsigned long long>(hash),
                        generateDesyncText());
        } else {
            std::printf("host: tick %llu hash %016llx\n", static_cast<unsigned long long>(tick - 1),
                        static_cast<unsigned long long>(hash));
        }
        std::printf("host:   %llu buildings and %llu building parts, %llu plates in the last containers\n",
                    static_cast<unsigned long long>(wholeBuildings), static_cast<unsigned long long>(parts),
                    static_cast<unsigned long long>(plateCount));
        // A median of 500000 ns with 1000 buildings prints 500.0 us and 500.0 ns per building;
        // without buildings the second figure is 0 instead of a division by zero.
        std::printf("host:   median tick %.1f us, %.1f ns per building\n", static_cast<double>(median) / 1000.0,
                    wholeBuildings > 0 ? static_cast<double>(median) / static_cast<double>(wholeBuildings) : 0.0);
    }
    return true;
}

}  // namespace host
