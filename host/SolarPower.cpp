/*
 * Builds two solar set-ups and shows how panel, battery and pole grid behave as the sun moves and
 * a line is cut. playSolarPower runs the full scene: placeSolarPower places, joins and stocks it,
 * then ticks are played at two sun angles with a report, and the panel's line is cut and joined
 * again. placeSolarPanelAndBattery and printSolarPanel serve a smaller set-up for the saved game,
 * found again by its anchors instead of by kept ids. Both share joinByLine and setSunAngle, which
 * also keeps the host's own copy of the angle.
 */
#include "host/SolarPower.h"

#include <array>
#include <cstdio>

#include "host/BuildingExportTypes.h"
#include "host/EnergyExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/Placement.h"
#include "host/ProductionExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

// In the air south-west of the origin, high enough that the ray towards the sun meets
// nothing: the machine line runs east, the pole, the panel and the battery stand south.
constexpr int32_t SOLAR_LINE_X = -60;
constexpr int32_t SOLAR_LINE_Y = 190;
constexpr int32_t SOLAR_LINE_Z = 100;
// At 60 ticks a second each angle lasts 600 ticks.
constexpr uint64_t SOLAR_SECONDS_PER_ANGLE = 10;
// Angles are fixed point, so 30 degrees go to the library as 300000.
constexpr int64_t SOLAR_DEGREE_FPM = 10000;
// Enough to keep the assembler at work through both sun angles.
constexpr int32_t SOLAR_PLATES = 400;
// One for each join the scene asks for: pole to panel, battery and assembler, and the panel once
// more after its line was cut.
constexpr int32_t SOLAR_LINE_ITEMS = 4;

// Steps are counted from the line's west end: 4 east and 3 south is (-56, 190, 103), where the
// scene's pole stands.
std::array<int32_t, 3> solarSiteAt(int32_t east, int32_t south) {
    return {SOLAR_LINE_X + east, SOLAR_LINE_Y, SOLAR_LINE_Z + south};
}

// Energy values carry the same factor of 10000 as the angles: 25000 becomes 2.5.
double kilojoules(int64_t fpmValue) { return static_cast<double>(fpmValue) / 10000.0; }

// Written by setSunAngle alone, and 0 until its first call.
int64_t currentSunAngle_fpm = 0;

// The player joins a and b by a power line from its items.
bool joinByLine(const NativeLibrary& library, uint64_t player, uint64_t a, uint64_t b) {
    // The event writes to both of these, so they must be valid addresses; the callers need just
    // the yes or no.
    int32_t kind = -1;
    uint64_t item = 0;
    return library.get<native::PoleConnectionFn>("poleConnectionEvent_processEvent")(
        player, templateId(TemplateKind::Item, "_base_power_line_i"), a, b, &kind, &item);
}

// Where the panel and the battery of the saved game stand: south of the solar scene's.
std::array<int32_t, 3> savedSolarSiteAt(int32_t east) {
    // Ten cells south puts this row at z 110, clear of the scene's panel and battery at z 106, so
    // that both set-ups can stand in one world. Placing and printing both go through here and so
    // agree on the cells.
    return solarSiteAt(east, 10);
}

}  // namespace

// Sets the angle in the library and in the host's copy. A direct call of the export would leave
// sunAngle() answering the old value.
void setSunAngle(const NativeLibrary& library, int64_t angle_fpm) {
    library.get<native::SetSunAngleFn>("setSunAngle")(angle_fpm);
    currentSunAngle_fpm = angle_fpm;
}

// Answers from the host's copy, without a call into the library.
int64_t sunAngle() {
    return currentSunAngle_fpm;
}

// Places the three buildings, joins them in a star around the pole, and sets the sun whether or
// not that worked. The pole must come first in neither case, but all three must stand before a
// line is tried.
uint64_t placeSolarPanelAndBattery(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    const uint64_t pole = placeValidated(library, "_base_power_pole_i", savedSolarSiteAt(3), 0);
    const uint64_t panel = placeValidated(library, "_base_solar_panel_i", savedSolarSiteAt(0), 0);
    const uint64_t battery = placeValidated(library, "_base_battery_i", savedSolarSiteAt(6), 0);
    const uint64_t lineItem = templateId(TemplateKind::Item, "_base_power_line_i");
    // Two items for the two joins below; they have to be in the inventory before joinByLine runs.
    library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition")(playerInventory, lineItem, 2, 0);
    const auto join = [&](uint64_t a, uint64_t b) { return joinByLine(library, player, a, b); };
    // The chain stops at the first failure: with a building missing no line is tried, and a
    // refused panel line leaves the battery unjoined.
    const bool placed = pole != 0 && panel != 0 && battery != 0 && join(pole, panel) && join(pole, battery);
    setSunAngle(library, 30 * SOLAR_DEGREE_FPM);
    std::printf("host: a solar panel and a battery on a pole at (%d, %d, %d), the sun at 30 degrees: %s\n",
                savedSolarSiteAt(0)[0], savedSolarSiteAt(0)[1], savedSolarSiteAt(0)[2],
                placed ? "placed and joined" : "not all placed");
    // The panel's id stands for the whole set-up, so a panel that was placed but not joined is
    // answered as 0 too.
    return placed ? panel : 0;
}

// Looks the buildings up by cell and template, so it needs no ids from the run that placed them
// and works after a load.
void printSolarPanel(const NativeLibrary& library) {
    const auto findByAnchor = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos");
    const uint64_t panel =
        findByAnchor(savedSolarSiteAt(0).data(), templateId(TemplateKind::BuildableObject, "_base_solar_panel_i"));
    const uint64_t battery =
        findByAnchor(savedSolarSiteAt(6).data(), templateId(TemplateKind::BuildableObject, "_base_battery_i"));
    // Zeroed so that a query that fails leaves zeros to print, not stray memory.
    SolarPanelPollingData sun{};
    BatteryPollingData charge{};
    // If the panel's query fails the battery's is not made; its values then stay 0 and the line
    // ends in (unknown).
    const bool known = library.get<native::SolarPanelPollingFn>("solarPanelEntity_queryPollingData")(panel, &sun) &&
                       library.get<native::BatteryPollingFn>("batteryEntity_queryPollingData")(battery, &charge);
    std::printf("host: the solar panel gives %.4f kJ/s (%s), the battery holds %.2f of %.2f kJ%s\n",
                kilojoules(sun.totalOutputPerSecond_fpm), sun.isPathToSunBlocked != 0 ? "shaded" : "in the sun",
                kilojoules(charge.battery_storedCharge_kj), kilojoules(charge.battery_capacity_kj),
                known ? "" : " (unknown)");
}

// The pole is the centre of the grid and every line starts from it. Missing buildings end the
// set-up early; refused lines, missing stock or a refused recipe are printed but do not change the
// scene's placed flag.
SolarPowerScene placeSolarPower(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    const MachineLine line = placeMachineLine(library, "_base_pole_assembler_i", solarSiteAt(0, 0));
    const uint64_t assembler = line.machine;
    const uint64_t pole = placeValidated(library, "_base_power_pole_i", solarSiteAt(4, 3), 0);
    const uint64_t panel = placeValidated(library, "_base_solar_panel_i", solarSiteAt(1, 6), 0);
    const uint64_t battery = placeValidated(library, "_base_battery_i", solarSiteAt(7, 6), 0);
    const bool placed = line.placed && pole != 0 && panel != 0 && battery != 0;
    std::printf("host: solar power at (%d, %d, %d): an assembler line east, a pole, a solar panel and a battery to the "
                "south: %s\n",
                SOLAR_LINE_X, SOLAR_LINE_Y, SOLAR_LINE_Z, placed ? "placed" : "not all placed");
    if (!placed) {
        // An empty scene has placed false and ids of 0, even if some of the buildings do stand.
        return {};
    }
    // The assembler draws from the pole grid, its loaders from a floor over them.
    powerFromFloor(library, {SOLAR_LINE_X + 1, SOLAR_LINE_Y + 1, SOLAR_LINE_Z},
                   {SOLAR_LINE_X + 7, SOLAR_LINE_Y + 1, SOLAR_LINE_Z}, player, playerInventory);
    const uint64_t lineItem = templateId(TemplateKind::Item, "_base_power_line_i");
    library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition")(playerInventory, lineItem,
                                                                              SOLAR_LINE_ITEMS, 0);
    const auto join = [&](uint64_t a, uint64_t b) { return joinByLine(library, player, a, b); };
    // Tried in this order and given up at the first refusal, so "refused" can mean that later
    // lines were never tried.
    const bool joined = join(pole, panel) && join(pole, battery) && join(pole, assembler);
    const auto gridOf = library.get<native::PoleGridIdByEntityIdFn>("energySystem_getPoleGridIdByEntityId");
    // Read after the joins, as joining can change which grid a building belongs to. The pole's
    // grid is the one the others are compared with, and the one playSolarPower asks for
    // statistics.
    const uint64_t grid = gridOf(pole);
    std::printf("host:   lines pole-panel, pole-battery, pole-assembler: %s; one pole grid: %s\n",
                joined ? "joined" : "refused",
                gridOf(panel) == grid && gridOf(battery) == grid && gridOf(assembler) == grid ? "yes" : "no");

    const uint64_t plates = templateId(TemplateKind::Item, "_base_xenoferrite_plates");
    const bool filled = fillWithItems(library, storageInventory(library, line.inputStorage), plates, SOLAR_PLATES);
    // Without a recipe the assembler would have nothing to make from the plates and would not load
    // the grid with work.
    const bool recipeSet = library.get<native::ProducerSetTaskFn>("producerEntity_setTask")(
        assembler, templateId(TemplateKind::CraftingRecipe, "_base_xf_gears"), player);
    std::printf("host: %d plates stored: %s, gear recipe set: %s\n", SOLAR_PLATES, filled ? "yes" : "no",
                recipeSet ? "yes" : "no");
    return {pole, panel, battery, grid, true};
}

// Plays 600 ticks at each angle, then cuts and rejoins the line and plays 60 more: 1260 in all. A
// scene that is not complete plays none and answers firstTick.
uint64_t playSolarPower(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                        bool desync, bool paced) {
    const SolarPowerScene scene = placeSolarPower(library, player, playerInventory);
    if (!scene.placed) {
        return firstTick;
    }
    const uint64_t pole = scene.pole;
    const uint64_t panel = scene.panel;
    const uint64_t battery = scene.battery;
    const uint64_t grid = scene.grid;
    const uint64_t lineItem = templateId(TemplateKind::Item, "_base_power_line_i");
    const auto join = [&](uint64_t a, uint64_t b) { return joinByLine(library, player, a, b); };
    const auto gridOf = library.get<native::PoleGridIdByEntityIdFn>("energySystem_getPoleGridIdByEntityId");

    const auto panelPolling = library.get<native::SolarPanelPollingFn>("solarPanelEntity_queryPollingData");
    const auto batteryPolling = library.get<native::BatteryPollingFn>("batteryEntity_queryPollingData");
    const auto gridStatistics = library.get<native::PoleGridUIDataFn>("energySystem_getUIDataForPoleGrid");
    // Run by playTicks during each angle. The tick is not needed, since the values are printed as
    // they are and not as rates.
    const auto report = [&](uint64_t) {
        SolarPanelPollingData sun{};
        BatteryPollingData charge{};
        // The statistics call takes these arrays as bare pointers without a length, so they must
        // be large enough for all it writes. Of its results only values[3] is printed.
        std::array<int32_t, 256> enabled{};
        std::array<int32_t, 256> disabled{};
        std::array<int64_t, 256> requestedPerType{};
        std::array<int64_t, 256> producedPerType{};
        std::array<int64_t, 8> values{};
        // The three queries run in order and stop at the first that fails; what was not filled
        // prints as 0 and is marked (unknown).
        const bool known = panelPolling(panel, &sun) && batteryPolling(battery, &charge) &&
                           gridStatistics(grid, enabled.data(), disabled.data(), requestedPerType.data(),
                                          producedPerType.data(), &values[0], &values[1], &values[2], &values[3],
                                          &values[4], &values[5], &values[6], &values[7]);
        std::printf("host:   panel %.4f kJ/s (%s), battery %.2f of %.2f kJ, grid satisfaction %lld%s\n",
                    kilojoules(sun.totalOutputPerSecond_fpm), sun.isPathToSunBlocked != 0 ? "shaded" : "in the sun",
                    kilojoules(charge.battery_storedCharge_kj), kilojoules(charge.battery_capacity_kj),
                    static_cast<long long>(values[3]), known ? "" : " (unknown)");
    };
    uint64_t tick = firstTick;
    for (const int64_t degrees : {30, 90}) {
        // Set before the ticks, so that the whole round runs under the new angle.
        setSunAngle(library, degrees * SOLAR_DEGREE_FPM);
        std::printf("host: the sun at %lld degrees\n", static_cast<long long>(degrees));
        playTicks(library, tick, SOLAR_SECONDS_PER_ANGLE * 60, desync, paced, report);
        // Carries the tick on, so the second angle starts where the first ended: from 0, at 600.
        tick += SOLAR_SECONDS_PER_ANGLE * 60;
    }

    const auto disconnect = library.get<native::PoleDisconnectionFn>("poleDisconnectionEvent_processEvent");
    // Only the panel's line goes; the battery and the assembler stay joined to the pole. The two
    // grid ids printed next show whether the ends were split.
    const bool cut = disconnect(player, lineItem, pole, panel);
    std::printf("host: line pole-panel cut: %s; pole grid of the pole %llu, of the panel %llu\n", cut ? "yes" : "no",
                static_cast<unsigned long long>(gridOf(pole)), static_cast<unsigned long long>(gridOf(panel)));
    // Uses the same two ends as the line that was cut, so the ids printed after it can be held
    // against those before.
    const bool rejoined = join(pole, panel);
    std::printf("host: line pole-panel joined again: %s; pole grid of the pole %llu, of the panel %llu\n",
                rejoined ? "yes" : "no", static_cast<unsigned long long>(gridOf(pole)),
                static_cast<unsigned long long>(gridOf(panel)));
    // One more second with the line back, played without a report.
    playTicks(library, tick, 60, desync, paced);
    return tick + 60;
}

}  // namespace host
