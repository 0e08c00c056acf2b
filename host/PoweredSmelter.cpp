/*
 * Builds a smelter line powered over poles by a biomass burner, runs it for a minute and prints
 * the grid's figures and the plate rate. placePoweredSmelter does the set-up in a fixed order:
 * buildings, power for the loaders, lines between the poles, then ore, recipe and fuel. It hands
 * the ids over in a scene, and playPoweredSmelter runs ticks only if that scene is marked placed.
 * During the run a callback reads the grid and the burner, and the plates counted in the output
 * storage feed the rate.
 */
#include "host/PoweredSmelter.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "host/EnergyExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/MinuteRate.h"
#include "host/Placement.h"
#include "host/ProductionExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

// In the air north of the furnace line; the line runs east, the burner and the poles
// stand south of the smelter.
constexpr int32_t SMELTER_LINE_X = -20;
constexpr int32_t SMELTER_LINE_Y = 185;
constexpr int32_t SMELTER_LINE_Z = 60;
// Four cells south of the line, at z 64; the burner shares this row with the two poles.
constexpr int32_t SMELTER_POLES_Z = SMELTER_LINE_Z + 4;
constexpr uint64_t SMELTER_SECONDS = 60;
constexpr int32_t SMELTER_ORE = 40;
constexpr int32_t SMELTER_BIOMASS = 50;
// One item for each of the three lines: burner to pole, pole to pole, pole to smelter.
constexpr int32_t SMELTER_LINE_ITEMS = 3;

// Turns an offset along the line into a world position, with z defaulting to the line's own row.
// The burner's smelterLineAt(14, SMELTER_POLES_Z), for example, gives (-6, 185, 64).
std::array<int32_t, 3> smelterLineAt(int32_t blocksEast, int32_t z = SMELTER_LINE_Z) {
    return {SMELTER_LINE_X + blocksEast, SMELTER_LINE_Y, z};
}

// The pole grid's statistics of the last tick.
struct PoleGridStatistics {
    // The four arrays are handed to the library as bare pointers without a length, so their size
    // of 256 is part of the contract with the export and must not shrink on this side alone.
    std::array<int32_t, 256> enabled{};
    std::array<int32_t, 256> disabled{};
    std::array<int64_t, 256> requestedPerType{};
    std::array<int64_t, 256> producedPerType{};
    int64_t requested = 0;
    int64_t drawn = 0;
    int64_t batteryDelta = 0;
    int64_t satisfaction = 0;
    int64_t batteryCapacity = 0;
    int64_t batteryCharge = 0;
    int64_t maxOutput = 0;
    int64_t produced = 0;
};

}  // namespace

// Returns an empty scene, with placed false and the ids 0, as soon as a building is missing.
// Nothing already standing is taken down in that case.
PoweredSmelterScene placePoweredSmelter(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    const MachineLine line = placeMachineLine(library, "_base_smelter_i", smelterLineAt(0));
    const uint64_t smelter = line.machine;
    const uint64_t burner = placeValidated(library, "_base_burner_generator_i", smelterLineAt(14, SMELTER_POLES_Z), 0);
    const std::array<uint64_t, 2> poles = {
        placeValidated(library, "_base_power_pole_i", smelterLineAt(10, SMELTER_POLES_Z), 0),
        placeValidated(library, "_base_power_pole_i", smelterLineAt(4, SMELTER_POLES_Z), 0)};
    const bool placed = line.placed && burner != 0 && poles[0] != 0 && poles[1] != 0;
    std::printf("host: powered smelter at (%d, %d, %d) east: storage, loader, belt, loader, smelter %016llx, loader, "
                "belt, loader, storage; a biomass burner and two poles to the south: %s\n",
                SMELTER_LINE_X, SMELTER_LINE_Y, SMELTER_LINE_Z, static_cast<unsigned long long>(smelter),
                placed ? "placed" : "not all placed");
    if (!placed) {
        return {};
    }
    // The smelter draws from the pole grid, its loaders from a floor over them.
    powerFromFloor(library, {SMELTER_LINE_X + 1, SMELTER_LINE_Y + 1, SMELTER_LINE_Z},
                   {SMELTER_LINE_X + 7, SMELTER_LINE_Y + 1, SMELTER_LINE_Z}, player, playerInventory);
    const uint64_t lineItem = templateId(TemplateKind::Item, "_base_power_line_i");
    library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition")(playerInventory, lineItem,
                                                                              SMELTER_LINE_ITEMS, 0);
    const auto connect = library.get<native::PoleConnectionFn>("poleConnectionEvent_processEvent");
    // The chain runs from the burner at x -6 over the poles at x -10 and x -16 to the smelter. The
    // entries must stay in step with the names below, which are picked by the same index.
    const std::array<std::array<uint64_t, 2>, 3> lines = {{{burner, poles[0]}, {poles[0], poles[1]}, {poles[1], smelter}}};
    const char* names[3] = {"burner-pole", "pole-pole", "pole-smelter"};
    for (size_t i = 0; i < lines.size(); ++i) {
        int32_t kind = -1;
        uint64_t item = 0;
        const bool joined = connect(player, lineItem, lines[i][0], lines[i][1], &kind, &item);
        std::printf("host:   line %s: %s (kind %d)\n", names[i], joined ? "joined" : "refused", kind);
    }
    const auto gridOf = library.get<native::PoleGridIdByEntityIdFn>("energySystem_getPoleGridIdByEntityId");
    // Read only after the lines are joined, since joining can change a grid's id. The value is
    // kept in the scene and later selects the grid whose statistics are printed.
    const uint64_t grid = gridOf(smelter);
    std::printf("host:   pole grid of the burner %llu, of the smelter %llu\n",
                static_cast<unsigned long long>(gridOf(burner)), static_cast<unsigned long long>(grid));

    const uint64_t ore = templateId(TemplateKind::Item, "_base_ore_xenoferrite");
    const uint64_t biomass = templateId(TemplateKind::Item, "_base_biomass");
    const bool filled = fillWithItems(library, storageInventory(library, line.inputStorage), ore, SMELTER_ORE);
    const bool recipeSet = library.get<native::ProducerSetTaskFn>("producerEntity_setTask")(
        smelter, templateId(TemplateKind::CraftingRecipe, "_base_xf_plates_furnace"), player);
    // The biomass has to be in the player's inventory before the quick insert, which is told only
    // the building and the character, not an item or a count.
    const bool fuelled = fillWithItems(library, playerInventory, biomass, SMELTER_BIOMASS);
    library.get<native::BuildingCharacterEventFn>("buildableEntity_quickInsertHandler")(burner, player);
    std::printf("host: %d ore stored, 2000 ms recipe set: %s, %d biomass quick-inserted into the burner: %s\n",
                SMELTER_ORE, recipeSet ? "yes" : "no", SMELTER_BIOMASS, filled && fuelled ? "yes" : "no");
    // Placed speaks for the buildings alone: a refused line, recipe or fill is printed above but
    // does not clear it.
    return {line, burner, grid, true};
}

uint64_t playPoweredSmelter(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                            uint64_t firstTick, bool desync, bool paced) {
    const PoweredSmelterScene scene = placePoweredSmelter(library, player, playerInventory);
    if (!scene.placed) {
        return firstTick;
    }
    const MachineLine& line = scene.line;
    const uint64_t burner = scene.burner;
    const uint64_t grid = scene.grid;
    const uint64_t plates = templateId(TemplateKind::Item, "_base_xenoferrite_plates");

    const auto gridStatistics = library.get<native::PoleGridUIDataFn>("energySystem_getUIDataForPoleGrid");
    const auto burnerPolling = library.get<native::BurnerGeneratorPollingFn>("burnerGeneratorEntity_queryPollingData");
    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    const uint64_t plateInventory = storageInventory(library, line.outputStorage);
    PoleGridStatistics statistics;
    // Clears the statistics before asking, so that figures from an earlier second cannot pass for
    // current ones when the grid is unknown. The answer tells whether the library knew the grid.
    const auto readGrid = [&] {
        statistics = {};
        return gridStatistics(grid, statistics.enabled.data(), statistics.disabled.data(),
                              statistics.requestedPerType.data(), statistics.producedPerType.data(),
                              &statistics.requested, &statistics.drawn, &statistics.batteryDelta,
                              &statistics.satisfaction, &statistics.batteryCapacity, &statistics.batteryCharge,
                              &statistics.maxOutput, &statistics.produced);
    };
    // Starts at the first tick and is then given the running total of stored plates, not the gain
    // since the last report.
    MinuteRate plateRate(firstTick);
    playTicks(library, firstTick, SMELTER_SECONDS * 60, desync, paced, [&](uint64_t tick) {
        const bool known = readGrid();
        BurnerGeneratorPollingData record{};
        burnerPolling(burner, &record);
        FuelManagerSolidPollingData fuel{};
        // The fuel data sits inside the record as a raw block. Copying it out avoids reading it
        // through a pointer of another type; the block must hold at least sizeof(fuel) bytes.
        std::memcpy(&fuel, record.solidFuelBlock, sizeof(fuel));
        // Energy arrives as whole numbers in ten-thousandths of a kJ, so a drawn value of 25000
        // prints as 2.5 kJ. Satisfaction is printed as it comes, without scaling.
        std::printf("host:   smelter: plates stored %u, grid %s satisfaction %lld, drawn %.1f kJ; burner: biomass %u, "
                    "stored %.1f kJ, used %.1f kJ\n",
                    count(plateInventory, plates, 0), known ? "known," : "unknown,",
                    static_cast<long long>(statistics.satisfaction), static_cast<double>(statistics.drawn) / 10000.0,
                    fuel.fuel.itemCount, static_cast<double>(fuel.preGeneratedKJ_fpm) / 10000.0,
                    static_cast<double>(record.energyUsedThisTick) / 10000.0);
        plateRate.update(tick, count(plateInventory, plates, 0));
    });
    // Reads the grid once more after the last tick, so that the summary's satisfaction belongs to
    // the end of the run, as the plate count below does.
    readGrid();
    const uint32_t made = count(plateInventory, plates, 0);
    std::printf("host: the powered smelter made %u plates in %llu seconds: %.1f plates per minute at satisfaction "
                "%lld\n",
                made, static_cast<unsigned long long>(SMELTER_SECONDS), plateRate.perMinute(),
                static_cast<long long>(statistics.satisfaction));
    // 60 seconds at 60 ticks each, so 3600 ticks past the first; this must match the count given
    // to playTicks, or the next play would start at the wrong tick.
    return firstTick + SMELTER_SECONDS * 60;
}

}  // namespace host
