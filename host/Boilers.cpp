/*
 * Sets up a boiler scene in the world and then runs ten seconds of ticks while reading the
 * machines back through the library's polling exports. Placement comes first and hands its entity
 * ids to the tick loop, whose callback polls the boiler and the steam tank. If a building is
 * missing, no tick is run and the caller's tick number comes back unchanged.
 */
#include "host/Boilers.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "host/FluidExportTypes.h"
#include "host/MinuteRate.h"
#include "host/Placement.h"
#include "host/ProductionExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

// The boiler line runs east one block north of the intake run, the boiler (its fifth
// building) against the run's tank at (-3, 150, 44).
constexpr std::array<int32_t, 3> BOILER_LINE = {-7, 150, 43};
constexpr int32_t BOILER_OFFSET = 4;
constexpr uint64_t BOILER_SECONDS = 10;
constexpr int32_t BOILER_BIOMASS = 20;

// What boilerEntity_queryPollingData writes.
struct BoilerRecord {
    uint8_t header[8];
    // Kept as raw bytes and copied out with memcpy before its fields are read. The struct it is
    // copied into must not be larger than these 32 bytes.
    uint8_t fuelBlock[32];
    float output_l;
    uint16_t outputFilterRunningIdx;
    uint8_t unused1[2];
    float input_l;
    float inputCapacity_l;
    uint16_t inputContentRunningIdx;
    uint16_t inputFilterRunningIdx;
    uint8_t workedThisTick;
    uint8_t unused2[3];
};
// The library fills the record through a void pointer, so the compiler cannot check the layout.
// The fields add up to 8 + 32 + 4 + 2 + 2 + 4 + 4 + 2 + 2 + 1 + 3 = 64.
static_assert(sizeof(BoilerRecord) == 64, "the boiler's record");

}  // namespace

BoilerScene placeBoilers(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    const MachineLine line = placeMachineLine(library, "_base_boiler_i", BOILER_LINE);
    const std::array<int32_t, 3> boilerAt = {BOILER_LINE[0] + BOILER_OFFSET, BOILER_LINE[1], BOILER_LINE[2]};
    // North is towards smaller z: the boiler stands at z 43, the steam tank at z 42. It is placed
    // even when the line before it failed, and whatever was placed stays in the world.
    const uint64_t steamTank = placeValidated(library, "_base_tank_i", {boilerAt[0], boilerAt[1], boilerAt[2] - 1}, 0);
    std::printf("host: a boiler at (%d, %d, %d) against the intake run's tank, a steam tank north of it, fed "
                "biomass from a storage through loaders: %s\n",
                boilerAt[0], boilerAt[1], boilerAt[2], line.placed && steamTank != 0 ? "placed" : "not all placed");
    if (!line.placed || steamTank == 0) {
        return {};
    }
    // The grid over the four loaders, from the first one east.
    powerFromFloor(library, {BOILER_LINE[0] + 1, BOILER_LINE[1] + 1, BOILER_LINE[2]},
                   {BOILER_LINE[0] + 7, BOILER_LINE[1] + 1, BOILER_LINE[2]}, player, playerInventory);
    const bool filled = fillWithItems(library, storageInventory(library, line.inputStorage),
                                      templateId(TemplateKind::Item, "_base_biomass"), BOILER_BIOMASS);
    std::printf("host: %d biomass stored for the boiler: %s\n", BOILER_BIOMASS, filled ? "yes" : "no");
    // The scene counts as placed even if the biomass could not be stored; that outcome is only
    // printed.
    return {line.machine, steamTank, true};
}

uint64_t playBoilers(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                     bool desync, bool paced) {
    const BoilerScene scene = placeBoilers(library, player, playerInventory);
    if (!scene.placed) {
        return firstTick;
    }
    const uint64_t steamTank = scene.steamTank;

    // Both results are ignored below. The records start zeroed, so a field the library leaves
    // unwritten is printed as 0.
    const auto poll = [&](const char* exportName, uint64_t id, void* record) {
        return library.get<native::PollingRecordFn>(exportName)(id, record) == 1;
    };
    // Lives outside the callback so that the last polled content is still there for the closing
    // line.
    float steam = 0.0f;
    MinuteRate steamRate(firstTick);
    playTicks(library, firstTick, BOILER_SECONDS * 60, desync, paced, [&](uint64_t tick) {
        BoilerRecord boiler{};
        poll("boilerEntity_queryPollingData", scene.boiler, &boiler);
        native::TankPollingRecord tank{};
        poll("tankEntity_queryPollingData", steamTank, &tank);
        FuelManagerSolidPollingData fuel{};
        std::memcpy(&fuel, boiler.fuelBlock, sizeof(fuel));
        std::printf("host:   boiler: worked %u, biomass %u, water %.2f l, steam box %.2f l; steam tank %.2f l, "
                    "%.0f l of steam per minute\n",
                    boiler.workedThisTick, fuel.fuel.itemCount, static_cast<double>(boiler.input_l),
                    static_cast<double>(boiler.output_l), static_cast<double>(tank.content_l),
                    steamRate.update(tick, static_cast<double>(tank.content_l)));
        steam = tank.content_l;
    });
    std::printf("host: the boiler filled its tank with %.1f l of steam in %llu seconds: %.0f l per minute\n",
                static_cast<double>(steam), static_cast<unsigned long long>(BOILER_SECONDS), steamRate.perMinute());
    // 600 ticks on: a run that starts at tick 1000 answers 1600.
    return firstTick + BOILER_SECONDS * 60;
}

}  // namespace host
