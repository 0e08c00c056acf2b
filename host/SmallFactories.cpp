/*
 * Stocks and runs three loader-fed machine lines and the base station's two furnaces, and prints
 * how fast each works. playSmallFactories looks the station up by its anchor, has placeFactoryLine
 * build the lines, and returns before any tick when one of them is missing. It then fills storages
 * and inventories, takes the counts that later sums start from, and hands playTicks a callback
 * that empties the furnaces, polls the machines and feeds one MinuteRate per figure. Stock and
 * starting counts must be in place before the first tick, because the rates run from firstTick.
 */
#include "host/SmallFactories.h"

#include <array>
#include <cstdio>

#include "host/BuildingExportTypes.h"
#include "host/ItemEvents.h"
#include "host/ItemExportTypes.h"
#include "host/MinuteRate.h"
#include "host/Placement.h"
#include "host/ProductionExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

// South of the furnace line, in the air; each line runs east.
constexpr int32_t FACTORY_LINES_X = -20;
constexpr int32_t FACTORY_LINES_Y = 175;
constexpr int32_t FACTORY_LINES_Z = 44;
constexpr int32_t FACTORY_LINE_SPACING = 3;
constexpr int32_t FACTORY_ORE = 40;
constexpr int32_t FACTORY_SPORES = 10;
constexpr int32_t FACTORY_MULCH = 50;
// Also the starting value from which the dissolver's intake is worked out, so the stock and that
// sum change together.
constexpr int32_t FACTORY_JUNK = 30;
constexpr int32_t STATION_ORE = 20;
// The station's anchor (host/Placement.cpp).
constexpr std::array<int32_t, 3> STATION_ANCHOR = {-2, 133, -2};

// One line: a storage, a loader onto a belt, a loader into the machine, and unless the
// machine only takes, a loader onto a second belt, a loader into a second storage.
struct FactoryLine {
    // An id of 0 means the building was not placed. On a line without output target stays 0 as
    // well, and there it is no failure.
    uint64_t source = 0;
    uint64_t machine = 0;
    uint64_t target = 0;
    bool placed = false;
};

// Places the parts from west to east, cells 0 to 4, and up to 8 with an output. A part that fails
// does not stop the ones after it; the caller learns of it from placed.
FactoryLine placeFactoryLine(const NativeLibrary& library, const char* machine, int32_t line, bool withOutput,
                             uint64_t player, uint64_t playerInventory) {
    const auto at = [&](int32_t east) {
        return std::array<int32_t, 3>{FACTORY_LINES_X + east, FACTORY_LINES_Y, FACTORY_LINES_Z + line * FACTORY_LINE_SPACING};
    };
    FactoryLine placed;
    placed.source = placeValidated(library, "_base_logistic_container_i", at(0), 0);
    bool all = placeValidated(library, "_base_loader_i", at(1), FACING_EAST, OUTPUT_LOADER) != 0;
    // The placement stands left of && all so that it runs even after an earlier failure; the other
    // way round, one refused part would skip the rest.
    all = placeValidated(library, "_base_conveyor_i", at(2), 0) != 0 && all;
    all = placeValidated(library, "_base_loader_i", at(3), FACING_WEST, INPUT_LOADER) != 0 && all;
    placed.machine = placeValidated(library, machine, at(4), 0);
    if (withOutput) {
        all = placeValidated(library, "_base_loader_i", at(5), FACING_EAST, OUTPUT_LOADER) != 0 && all;
        all = placeValidated(library, "_base_conveyor_i", at(6), 0) != 0 && all;
        all = placeValidated(library, "_base_loader_i", at(7), FACING_WEST, INPUT_LOADER) != 0 && all;
        placed.target = placeValidated(library, "_base_logistic_container_i", at(8), 0);
    }
    // The target counts only on a line that has one, or the dissolver's line could not pass. Power
    // is set up afterwards and has no part in this result.
    placed.placed = all && placed.source != 0 && placed.machine != 0 && (!withOutput || placed.target != 0);
    // The loaders' grid over them, the machine's under it with its generator beside the line.
    const auto shifted = [](std::array<int32_t, 3> cell, int32_t up, int32_t south) {
        return std::array<int32_t, 3>{cell[0], cell[1] + up, cell[2] + south};
    };
    // The upper grid spans the loaders, from step 1 to step 7, or to step 3 when the line ends at
    // the machine.
    powerFromFloor(library, shifted(at(1), 1, 0), shifted(at(withOutput ? 7 : 3), 1, 0), player, playerInventory);
    powerFromFloor(library, shifted(at(4), -1, 1), shifted(at(4), -1, 0), player, playerInventory);
    std::printf("host: %s line at (%d, %d, %d) east: %016llx, %s\n", machine, at(0)[0], at(0)[1], at(0)[2],
                static_cast<unsigned long long>(placed.machine), placed.placed ? "placed" : "not all placed");
    return placed;
}

}  // namespace

uint64_t playSmallFactories(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                            uint64_t partnerInventory, uint64_t firstTick, bool desync, bool paced,
                            uint64_t seconds) {
    // The station is not placed here; an id of 0 ends the run in the check below.
    const uint64_t station = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos")(
        STATION_ANCHOR.data(), templateId(TemplateKind::BuildableObject, "_base_baseStation01"));
    const FactoryLine smelter = placeFactoryLine(library, "_base_auto_smelter", 0, true, player, playerInventory);
    const FactoryLine greenhouse = placeFactoryLine(library, "_base_greenhouse", 1, true, player, playerInventory);
    const FactoryLine dissolver = placeFactoryLine(library, "_base_item_dissolver", 2, false, player, playerInventory);
    // No tick has run yet, so the caller gets its own firstTick back and can go on from there.
    // Parts already placed stay where they are.
    if (station == 0 || !smelter.placed || !greenhouse.placed || !dissolver.placed) {
        std::printf("host: the small factories are not all in place\n");
        return firstTick;
    }
    const uint64_t ore = templateId(TemplateKind::Item, "_base_ore_xenoferrite");
    const uint64_t technum = templateId(TemplateKind::Item, "_base_ore_technum");
    const uint64_t plates = templateId(TemplateKind::Item, "_base_xenoferrite_plates");
    const uint64_t rods = templateId(TemplateKind::Item, "_base_technum_rods");
    const uint64_t spore = templateId(TemplateKind::Item, "_base_spore");
    const uint64_t mulch = templateId(TemplateKind::Item, "_base_mulch");
    bool filled = fillWithItems(library, storageInventory(library, smelter.source), ore, FACTORY_ORE);
    filled = fillWithItems(library, storageInventory(library, greenhouse.source), spore, FACTORY_SPORES) && filled;
    filled = fillWithItems(library, storageInventory(library, dissolver.source), technum, FACTORY_JUNK) && filled;
    // The partner brings the greenhouse its mulch by hand.
    filled = fillWithItems(library, partnerInventory, mulch, FACTORY_MULCH) && filled;
    // The mulch has to be in the partner's inventory before this call, which is made in the
    // partner's name and takes it from there.
    library.get<native::BuildingCharacterEventFn>("buildableEntity_quickInsertHandler")(greenhouse.machine, PARTNER);
    // The player puts ore into both furnaces of the base station.
    filled = fillWithItems(library, playerInventory, ore, STATION_ORE) && filled;
    filled = fillWithItems(library, playerInventory, technum, STATION_ORE) && filled;
    const auto interact = library.get<native::BaseStationInteractionFn>("baseStationEntity_processFurnaceInteraction");
    // The third argument picks the furnace, the fourth is 1 to put the given item in and 0 to take
    // out; the callback below uses the 0 form without an item.
    interact(player, station, 0, 1, ore);
    interact(player, station, 1, 1, technum);
    std::printf("host: small factories stocked: %s\n", filled ? "yes" : "no");

    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    const auto autoPolling = library.get<native::AutoProducerPollingFn>("autoProducerEntity_queryPollingData");
    const auto greenhousePolling = library.get<native::GreenhousePollingFn>("greenhouseEntity_queryPollingData");
    const auto dissolverPolling = library.get<native::DissolverPollingFn>("dissolverEntity_queryPollingData");
    const auto stationPolling = library.get<native::BaseStationFurnacePollingFn>("baseStationEntity_queryFurnacePollingData");
    // The smelter and greenhouse are measured at their target storage, the dissolver at its source
    // because it gives nothing back. For the greenhouse this matters twice, as spores are both its
    // input and its product.
    const uint64_t plateStore = storageInventory(library, smelter.target);
    const uint64_t sporeStore = storageInventory(library, greenhouse.target);
    const uint64_t junkStore = storageInventory(library, dissolver.source);
    // The player may already hold plates or rods, so these counts are subtracted later and only
    // the gain is credited to the furnaces.
    const uint64_t stationPlatesBefore = count(playerInventory, plates, 0);
    const uint64_t stationRodsBefore = count(playerInventory, rods, 0);
    uint64_t stationTaken = 0;
    MinuteRate stationRate(firstTick);
    MinuteRate smelterRate(firstTick);
    MinuteRate greenhouseRate(firstTick);
    MinuteRate dissolverRate(firstTick);
    // Sixty ticks make a second. The callback captures by reference, so stationTaken still holds
    // the last sum when the closing line is printed.
    playTicks(library, firstTick, seconds * 60, desync, paced, [&](uint64_t tick) {
        // The player empties both furnaces every second.
        interact(player, station, 0, 0, 0);
        interact(player, station, 1, 0, 0);
        // With 5 plates and 2 rods before, and 9 and 4 now, this gives 9 - 5 + 4 - 2 = 6. It is a
        // running total, not the take of one second, as MinuteRate is fed totals.
        stationTaken = count(playerInventory, plates, 0) - stationPlatesBefore + count(playerInventory, rods, 0) -
                       stationRodsBefore;
        std::array<BaseStationFurnacePollingData, 2> furnaces{};
        stationPolling(station, furnaces.data(), 2);
        AutoProducerPollingData smelted{};
        // The 9 passed below is this array's length; change both together. The slots are not
        // printed, only errorState is.
        std::array<ItemBufferPollingData, 9> smelterSlots{};
        autoPolling(smelter.machine, &smelted, smelterSlots.data(), 9, nullptr, 0);
        GreenhousePollingData grown{};
        // The greenhouse's two buffer lists are not wanted here, so each is given as null with a
        // length of 0.
        greenhousePolling(greenhouse.machine, &grown, nullptr, 0, nullptr, 0);
        DissolverPollingData dissolved{};
        dissolverPolling(dissolver.machine, &dissolved);
        // What left the storage: on the belt, waiting in the slot or destroyed.
        const uint64_t takenIn = static_cast<uint64_t>(FACTORY_JUNK) - count(junkStore, technum, 0);
        std::printf("host:   base station %.1f/min (furnace ticks left %d, %d); auto smelter %.1f/min, errorState %u; "
                    "greenhouse %.1f/min, errorState %u; dissolver took %.1f/min, state %u\n",
                    stationRate.update(tick, static_cast<double>(stationTaken)), furnaces[0].ticksLeftForCurrentAction,
                    furnaces[1].ticksLeftForCurrentAction, smelterRate.update(tick, count(plateStore, plates, 0)),
                    smelted.errorState, greenhouseRate.update(tick, count(sporeStore, spore, 0)), grown.errorState,
                    dissolverRate.update(tick, static_cast<double>(takenIn)), dissolved.state);
    });
    std::printf("host: in %llu seconds the base station gave %llu items, the auto smelter %u plates, the greenhouse "
                "%u spores\n",
                static_cast<unsigned long long>(seconds), static_cast<unsigned long long>(stationTaken),
                count(plateStore, plates, 0), count(sporeStore, spore, 0));
    // Twenty seconds from tick 1000 end at 1000 + 20 * 60 = 2200, the next tick to run.
    return firstTick + seconds * 60;
}

}  // namespace host
