/*
 * Builds a converter and blast furnace line block by block, fills its ore storage, switches both
 * machines on and prints their polled state while ticks run. The working half places and powers
 * the scene, then sets the furnace's mode before the enabling that counts. The shutdown half
 * receives no entity id: it finds the furnace again by its anchor, so the two halves share only
 * FURNACE_AT and the simulated world. Each half returns the tick the next one has to start from. A
 * part that does not fit ends the run with an exception from placeValidated.
 */
#include "host/ModularProduction.h"

#include <array>
#include <cstdio>

#include "host/BuildingExportTypes.h"
#include "host/FluidExportTypes.h"
#include "host/MinuteRate.h"
#include "host/ModularExportTypes.h"
#include "host/Placement.h"
#include "host/ProductionExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

// East of the fluid machines' tank at (-3, 150, 44): the bases stand one block lower, so
// that their modules meet the pipes. The ore belt runs along z 43 into the tower.
constexpr int32_t PRODUCTION_Y = 150;
// Equals FURNACE_Z + 2, the row of the furnace's inlet and output. Change one without the other
// and the pipes no longer meet those modules.
constexpr int32_t PIPE_Z = 44;
// Equals FURNACE_Z + 1, the row of the tower that the belt feeds.
constexpr int32_t ORE_BELT_Z = 43;
constexpr int32_t CONVERTER_X = 0;
// The gap to CONVERTER_X sets the length of the hot air line: x 1 to 5 hold pipes.
constexpr int32_t FURNACE_X = 6;
constexpr int32_t FURNACE_Z = 42;
// The anchor both halves use: one builds here, the other looks the furnace up by this exact
// position.
constexpr std::array<int32_t, 3> FURNACE_AT = {FURNACE_X, PRODUCTION_Y - 1, FURNACE_Z};
constexpr int32_t PRODUCTION_ORE = 400;
// Polled temperatures are divided by this for printing: a raw 15,000,000 shows as 1500.0 degrees.
constexpr double DEGREES = 10000.0;

// The answer to one switching request; code keeps its 0 when the export writes nothing there.
struct ModularSwitch {
    bool done = false;
    uint16_t code = 0;
};

// Only an answer of exactly 1 counts as done. The export demands four further output values; they
// get room here and are dropped, since callers print just the code.
ModularSwitch switchModular(const NativeLibrary& library, uint64_t entity, bool enable, uint64_t player) {
    const auto setState = library.get<native::ModularSetStateFn>("modularEntityBase_setState");
    ModularSwitch result;
    int32_t values[4] = {};
    result.done = setState(entity, enable ? 1 : 0, player, &result.code, &values[0], &values[1], &values[2],
                           &values[3]) == 1;
    return result;
}

}  // namespace

uint64_t playBlastFurnaceAtWork(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                                uint64_t firstTick, bool desync, bool paced, uint64_t workingSeconds) {
    // The converter and the furnace stand on this level, their modules one higher at PRODUCTION_Y,
    // level with pipes and belt.
    const int32_t baseY = PRODUCTION_Y - 1;
    int32_t placed = 0;
    int32_t wanted = 0;
    // Counts each request and each success. As placeValidated throws on a refusal, the summary is
    // printed only when everything stands: 21 of 21, made up of 8 pipes, 3 conveyors, 2 bases, 5
    // modules, the tank, the storage and the loader.
    const auto place = [&](const char* identifier, std::array<int32_t, 3> at, uint8_t orientation = 0,
                           uint64_t additionalData01 = 0) {
        ++wanted;
        const uint64_t made = placeValidated(library, identifier, at, orientation, additionalData01);
        placed += made != 0 ? 1 : 0;
        return made;
    };
    // Water from the tank through two pipes into the converter's power module, its hot air
    // through five pipes into the furnace's inlet.
    for (const int32_t x : {CONVERTER_X - 2, CONVERTER_X - 1}) {
        place("_base_pipe_i", {x, PRODUCTION_Y, PIPE_Z});
    }
    const uint64_t converter = place("_base_resource_converter", {CONVERTER_X, baseY, PIPE_Z});
    place("_base_converter_power_module", {CONVERTER_X, PRODUCTION_Y, PIPE_Z}, 0, 0);
    for (int32_t x = CONVERTER_X + 1; x < FURNACE_X; ++x) {
        place("_base_pipe_i", {x, PRODUCTION_Y, PIPE_Z});
    }
    const uint64_t furnace = place("_base_blast_furnace", FURNACE_AT);
    // The four furnace modules differ in their last argument, 0 to 3, which reaches the construct
    // call as additionalData01; keep each number with its module.
    place("_base_bf_hot_air_inlet", {FURNACE_X, PRODUCTION_Y, FURNACE_Z + 2}, 0, 0);
    place("_base_bf_tower", {FURNACE_X + 1, PRODUCTION_Y, FURNACE_Z + 1}, 0, 1);
    place("_base_bf_output", {FURNACE_X + 2, PRODUCTION_Y, FURNACE_Z + 2}, 0, 2);
    place("_base_bf_gas_drain", {FURNACE_X + 2, PRODUCTION_Y, FURNACE_Z}, 0, 3);
    place("_base_pipe_i", {FURNACE_X + 3, PRODUCTION_Y, PIPE_Z});
    // The id is kept because the molten litres are read from this tank, one pipe east of the
    // output module.
    const uint64_t tank = place("_base_tank_i", {FURNACE_X + 4, PRODUCTION_Y, PIPE_Z});
    // The ore: a storage, an output loader and a belt into the tower's west side.
    const uint64_t storage = place("_base_logistic_container_i", {CONVERTER_X + 2, PRODUCTION_Y, ORE_BELT_Z});
    place("_base_loader_i", {CONVERTER_X + 3, PRODUCTION_Y, ORE_BELT_Z}, FACING_EAST, OUTPUT_LOADER);
    // Inclusive, unlike the pipe loop: conveyors at x 4, 5 and 6 end right beside the tower at x
    // 7.
    for (int32_t x = CONVERTER_X + 4; x <= FURNACE_X; ++x) {
        place("_base_conveyor_i", {x, PRODUCTION_Y, ORE_BELT_Z});
    }
    std::printf("host: a resource converter %016llx and a blast furnace %016llx east of the fluid machines' tank, "
                "with their modules, pipes, a tank and an ore belt: %d of %d placed\n",
                static_cast<unsigned long long>(converter), static_cast<unsigned long long>(furnace), placed, wanted);
    // One grid over the converter's power module and the loader: a row of floor over the
    // module and the pipes east of it, and a block over the loader beside its end (the
    // hill stands where a whole rectangle would reach south of the module).
    powerFromFloor(library, {CONVERTER_X, PRODUCTION_Y + 1, PIPE_Z}, {CONVERTER_X + 3, PRODUCTION_Y + 1, PIPE_Z}, player,
                   playerInventory);
    // The row above covers x 0 to 3 at z 44; this fifth block touches its last one and lies
    // straight above the loader at (3, 150, 43), which joins the loader to the generator's grid.
    placeValidated(library, "_base_floor_i", {CONVERTER_X + 3, PRODUCTION_Y + 1, ORE_BELT_Z}, 0);
    std::printf("host: the grid of 5 floor blocks over the converter's power module and the ore loader: laid\n");
    const bool filled = fillWithOre(library, storageInventory(library, storage), PRODUCTION_ORE);
    std::printf("host: the furnace's storage holds %d ore: %s\n", PRODUCTION_ORE, filled ? "yes" : "no");

    // Asked too early on purpose: the result is only printed, and the same request is repeated
    // once the mode is set.
    const ModularSwitch early = switchModular(library, furnace, true, player);
    std::printf("host: enabling the blast furnace without a mode: %s, code %u\n", early.done ? "yes" : "no",
                early.code);
    // Has to come before the second enabling of the furnace, which is refused while no mode is
    // set.
    const bool modeSet = library.get<native::BlastFurnaceSetModeFn>("blastFurnaceEntity_setModeTemplate")(
        furnace, templateId(TemplateKind::BlastFurnaceMode, "_base_bf_xenoferrite"), player);
    const ModularSwitch converterOn = switchModular(library, converter, true, player);
    const ModularSwitch furnaceOn = switchModular(library, furnace, true, player);
    std::printf("host: mode set: %s; converter enabled: %s (code %u); furnace enabled: %s (code %u)\n",
                modeSet ? "yes" : "no", converterOn.done ? "yes" : "no", converterOn.code,
                furnaceOn.done ? "yes" : "no", furnaceOn.code);

    const auto furnacePolling = library.get<native::BlastFurnacePollingFn>("blastFurnaceEntity_queryPollingData");
    const auto converterPolling =
        library.get<native::ResourceConverterPollingFn>("resourceConverterEntity_queryPollingData");
    const auto tankPolling = library.get<native::PollingRecordFn>("tankEntity_queryPollingData");
    // Reads into a fresh zeroed record at each call; it gives both the starting level and the
    // level at each report.
    const auto tankLitres = [&] {
        native::TankPollingRecord record{};
        tankPolling(tank, &record);
        return record.content_l;
    };
    // Takes the tank's level before the first tick runs, as the starting point for the litres per
    // minute.
    MinuteRate moltenRate(firstTick, static_cast<double>(tankLitres()));
    playTicks(library, firstTick, workingSeconds * 60, desync, paced, [&](uint64_t tick) {
        BlastFurnacePollingData record{};
        furnacePolling(furnace, &record);
        ResourceConverterPollingData conversion{};
        converterPolling(converter, &conversion);
        const float litres = tankLitres();
        std::printf("host:   furnace %.1f degrees, content %.2f of %.0f, hopper %d of %d ore, molten %.0f l in the "
                    "tank, %.0f l per minute; converter rate %.2f\n",
                    static_cast<double>(record.temperature) / DEGREES, static_cast<double>(record.amountContent),
                    static_cast<double>(record.amountContentMax), record.itemCounts[0], record.maxItemCounts[0],
                    static_cast<double>(litres), moltenRate.update(tick, static_cast<double>(litres)),
                    static_cast<double>(conversion.conversionRate) / 10000.0);
    });
    // Sixty ticks make a second: starting at tick 1000, 8 seconds end with 1480 as the next tick
    // to run.
    return firstTick + workingSeconds * 60;
}

// Needs the furnace still standing at FURNACE_AT, though not necessarily straight after the
// working half: ticks may have run in between, as long as firstTick continues from them.
uint64_t playBlastFurnaceShutdown(const NativeLibrary& library, uint64_t player, uint64_t firstTick, bool desync,
                                  bool paced, uint64_t shutdownSeconds) {
    const uint64_t furnace = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos")(
        FURNACE_AT.data(), templateId(TemplateKind::BuildableObject, "_base_blast_furnace"));
    const auto furnacePolling = library.get<native::BlastFurnacePollingFn>("blastFurnaceEntity_queryPollingData");
    const ModularSwitch off = switchModular(library, furnace, false, player);
    // Polled after the disabling and before any further tick, so that the totals describe the
    // shutdown at its start. With 0 seconds this is the only reading.
    BlastFurnacePollingData started{};
    furnacePolling(furnace, &started);
    // Raw slag comes in ten-thousandths of a litre. The total stays fixed as the base for the
    // drained column: 5,000,000 gives 500 l, and with 2,000,000 left the report shows 200 l inside
    // and 300 l drained.
    const double slagTotal = static_cast<double>(started.shutdown_slagBufferTotal) / 10000.0;
    std::printf("host: disabling the blast furnace: %s (code %u); it cools for %d ticks with %.0f l of slag to "
                "drain\n",
                off.done ? "yes" : "no", off.code, started.shutdownTimer_ticksTotal, slagTotal);
    playTicks(library, firstTick, shutdownSeconds * 60, desync, paced, [&](uint64_t) {
        BlastFurnacePollingData record{};
        furnacePolling(furnace, &record);
        const double slagIn = static_cast<double>(record.shutdown_slagBuffer) / 10000.0;
        std::printf("host:   shutdown: %s, %d of %d ticks left, slag in the furnace %.0f l, drained %.0f l, %.1f "
                    "degrees, enabled %u\n",
                    record.shutdownProcedureActive != 0 ? "running" : "over", record.shutdownTimer_ticksLeft,
                    record.shutdownTimer_ticksTotal, slagIn, slagTotal - slagIn,
                    static_cast<double>(record.temperature) / DEGREES, record.isEnabled);
    });
    return firstTick + shutdownSeconds * 60;
}

// Chains the halves through the returned tick: 8 working and 5 shutdown seconds answer firstTick +
// 480 + 300.
uint64_t playModularProduction(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                               uint64_t firstTick, bool desync, bool paced) {
    const uint64_t tick = playBlastFurnaceAtWork(library, player, playerInventory, firstTick, desync, paced,
                                                 BLAST_FURNACE_WORKING_SECONDS);
    return playBlastFurnaceShutdown(library, player, tick, desync, paced, BLAST_FURNACE_SHUTDOWN_SECONDS);
}

}  // namespace host
