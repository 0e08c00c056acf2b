/*
 * Plays and prints a scene in which drones rebuild a modular factory, and sets up a second such
 * site whose state can be asked for later. Both scenes go the same way: place the warehouse and
 * the two ports, power them, run sixty ticks, stock the warehouse, then start the rebuild. The
 * played scene keeps its ids in locals and reports each second through lambdas over the library's
 * polling calls; the saved one leaves its ids in a file-wide record that the state query reads. A
 * placement that fails comes back as id 0 and ends the scene before a tick is run.
 */
#include "host/ConstructionDrones.h"

#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "host/ConstructionExportTypes.h"
#include "host/EnergyExportTypes.h"
#include "host/ItemEvents.h"
#include "host/ItemExportTypes.h"
#include "host/LogisticsExportTypes.h"
#include "host/ManagedObjects.h"
#include "host/ModularBuildings.h"
#include "host/ModularConstruction.h"
#include "host/ModularExportTypes.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

// West of the modular factory, in the open air.
constexpr std::array<int32_t, 3> WAREHOUSE_AT = {-50, 180, -34};
// Only the z distance from the warehouse is used: -40 less -34 makes PORT_STEP_Z -6, which puts
// the construction port at z -40 and the supply port at z -46. A change of x or y here moves
// nothing.
constexpr std::array<int32_t, 3> CONSTRUCTION_PORT_AT = {-50, 180, -40};
// The rebuild ends well within this; the scene stops a second after it has.
constexpr uint64_t CONSTRUCTION_SECONDS = 20;

// Indexed by the port's uiState, so the order carries the meaning: 0 prints "flying home", 4
// "building", 7 "disabled".
const char* const UI_STATES[] = {"flying home",  "docked",          "recharging",          "flying to the site",
                                 "building",     "waiting (rubble)", "waiting (material)", "disabled"};

// A state of 8 or more answers "unknown" instead of reading past the table. The bound is taken
// from the table itself, so a name added at its end is covered.
const char* uiStateName(uint8_t state) {
    return state < sizeof(UI_STATES) / sizeof(UI_STATES[0]) ? UI_STATES[state] : "unknown";
}

// The last code from the native error callback. The lambda that writes it captures nothing, which
// lets it pass as a plain function pointer, so the code has to land in file-wide state.
int32_t constructionPlayerMessage = 0;

// The running indices of the port and the warehouse (host/SampleContent.cpp): their rows in
// the grid's demand.
constexpr size_t PORT_ROW = 120;
constexpr size_t WAREHOUSE_ROW = 121;
// The grid query gets bare pointers and no lengths, so these two sizes must cover all the rows it
// writes. PORT_ROW and WAREHOUSE_ROW index the same arrays and must stay below GRID_ROWS.
constexpr size_t GRID_ROWS = 256;
constexpr size_t PRODUCER_ROWS = 32;
// The drone's render state: docked, and whether its last drop went to a construction site.
constexpr uint16_t DRONE_DELIVERED_TO_SITE = 0x1;
constexpr uint16_t DRONE_DOCKED = 0x2;

// The saved construction site: a second modular factory in the air east of the base, its
// drones' buildings in the same row west of it as beside the played one.
constexpr std::array<int32_t, 3> SAVED_SITE_AT = {40, 200, 80};
// Added to SAVED_SITE_AT, these set the saved warehouse as far from its factory as the played one
// is from its own. Moving WAREHOUSE_AT therefore moves the warehouse in both scenes.
constexpr int32_t SITE_TO_WAREHOUSE_X = WAREHOUSE_AT[0] - MODULAR_FACTORY_AT[0];
constexpr int32_t SITE_TO_WAREHOUSE_Z = WAREHOUSE_AT[2] - MODULAR_FACTORY_AT[2];
// The construction port stands this far north of the warehouse, the supply port as far
// north of it.
constexpr int32_t PORT_STEP_Z = CONSTRUCTION_PORT_AT[2] - WAREHOUSE_AT[2];
// Twelve seconds of recycling.
constexpr int32_t SAVED_SITE_RUBBLE = 60;

// Entity ids as placement answers them; 0 stands for a building that was not placed.
struct ConstructionCluster {
    uint64_t warehouse = 0;
    uint64_t port = 0;
    uint64_t supply = 0;
};

// Set by placeSavedConstructionDrones and read by savedConstructionState. The ids are 0 until
// then, and a partial placement is kept here too.
ConstructionCluster savedCluster;

// All three placements are tried even after one has failed, in the order written, since a braced
// list is evaluated from left to right. Nothing is taken back on a failure; the callers check the
// ids.
ConstructionCluster placeConstructionCluster(const NativeLibrary& library, std::array<int32_t, 3> warehouseAt) {
    // Counts in building steps, not cells: from a warehouse at z -34, north(2) is -34 + 2 * -6 =
    // -46.
    const auto north = [&warehouseAt](int32_t steps) {
        return std::array<int32_t, 3>{warehouseAt[0], warehouseAt[1], warehouseAt[2] + steps * PORT_STEP_Z};
    };
    return {placeValidated(library, "_base_construction_warehouse_i", warehouseAt, 0),
            placeValidated(library, "_base_construction_drone_port_i", north(1), 0),
            placeValidated(library, "_base_supply_drone_port_i", north(2), 0)};
}

// Under the warehouse and the construction port: their grid, its generator west of them.
void powerConstructionCluster(const NativeLibrary& library, std::array<int32_t, 3> warehouseAt,
                              uint64_t partnerInventory) {
    // Both corners lie one layer below the buildings. For the played warehouse at (-50, 180, -34)
    // they are (-52, 179, -41) and (-49, 179, -33), so one floor reaches from the warehouse to the
    // construction port; the supply port's place at z -46 is beyond it.
    powerFromFloor(library, {warehouseAt[0] - 2, warehouseAt[1] - 1, warehouseAt[2] + PORT_STEP_Z - 1},
                   {warehouseAt[0] + 1, warehouseAt[1] - 1, warehouseAt[2] + 1}, PARTNER, partnerInventory);
}

// The partner brings what the warehouse stocks; what it holds afterwards is as before.
void stockConstructionWarehouse(const NativeLibrary& library, uint64_t warehouse, uint64_t partnerInventory,
                                int32_t rubbleCount) {
    const auto addItem = library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition");
    const auto interact = library.get<native::ConstructionWarehouseInteractionFn>(
        "constructionWarehouseEntity_processInventoryInteractionEvent");
    const uint64_t plates = templateId(TemplateKind::Item, "_base_xenoferrite_plates");
    const uint64_t rods = templateId(TemplateKind::Item, "_base_technum_rods");
    const uint64_t rubble = templateId(TemplateKind::Item, "_base_rubble");
    // The partner has to hold the items before the deposits below can hand them over.
    addItem(partnerInventory, plates, 40, 0);
    addItem(partnerInventory, rods, 20, 0);
    addItem(partnerInventory, rubble, rubbleCount, 0);
    for (const uint64_t item : {plates, rods, rubble}) {
        // The last argument 1 deposits. The amount 9999 is more than was just added, so it sets no
        // limit of its own: the 40 plates are offered in one call, and the rods and the rubble
        // likewise.
        interact(warehouse, PARTNER, item, 9999, 1);
    }
}

using EnergyGridUIFn = bool (*)(uint64_t energySystemId, uint16_t* enabledBuildings, uint16_t* disabledBuildings,
                                int64_t* producedPerProducerType, int64_t* producedPerTick,
                                int64_t* requestedPerBuildingType, int64_t* maxOutputPerTick,
                                int64_t* requestedPerTick, int64_t* satisfaction);

// Each of the port's drones as the game draws it: docked, or in flight where it is.
std::string supplyDrones(const NativeLibrary& library, uint64_t port) {
    // Keyed by the drone's index, so the text lists the drones in that order, whatever order the
    // objects are visited in.
    std::map<int32_t, std::string> drones;
    forEachManagedObject(library, [&](uint64_t owner, uint64_t, const ManagedGameObjectRenderData& drone) {
        if (owner != port) {
            return;
        }
        char text[96];
        // The low byte holds the flags and the bits above it the drone's index: 0x0102 is drone 1
        // docked, 0x0201 is drone 2 in flight after a drop at the site. Docked is tested first, so
        // a docked drone's last drop is not told.
        if ((drone.stateValue & DRONE_DOCKED) != 0) {
            std::snprintf(text, sizeof(text), "docked");
        } else {
            std::snprintf(text, sizeof(text), "flying at (%.1f, %.1f, %.1f)%s", static_cast<double>(drone.position.x),
                          static_cast<double>(drone.position.y), static_cast<double>(drone.position.z),
                          (drone.stateValue & DRONE_DELIVERED_TO_SITE) != 0 ? " from the site" : "");
        }
        drones[drone.stateValue >> 8] = text;
    });
    std::string lines;
    for (const auto& [idx, text] : drones) {
        lines += (lines.empty() ? "" : ", ") + std::to_string(idx) + " " + text;
    }
    return lines.empty() ? "none" : lines;
}

// What the grid behind the building asks for the port's and the warehouse's rows, kJ a
// second, and its satisfaction.
std::string gridDemand(const NativeLibrary& library, uint64_t building) {
    // The building only leads to its grid; the figures read below are the grid's, not the
    // building's own.
    const uint64_t system =
        library.get<native::EnergySystemIdByEntityIdFn>("energySystem_getEnergySystemIdByEntityId")(building);
    std::array<uint16_t, GRID_ROWS> enabled{};
    std::array<uint16_t, GRID_ROWS> disabled{};
    std::array<int64_t, PRODUCER_ROWS> produced{};
    std::array<int64_t, GRID_ROWS> requested{};
    int64_t producedPerTick = 0;
    int64_t maxOutput = 0;
    int64_t requestedPerTick = 0;
    int64_t satisfaction = 0;
    if (!library.get<EnergyGridUIFn>("energySystem_getUIDataForEnergyGrid")(
            system, enabled.data(), disabled.data(), produced.data(), &producedPerTick, requested.data(), &maxOutput,
            &requestedPerTick, &satisfaction)) {
        return "no grid";
    }
    char text[128];
    // Demand comes per tick in ten-thousandths of a kJ, so times 60 and over 10000 gives kJ a
    // second: 5000 prints as 30. Satisfaction has the same scale without the ticks, 10000 printing
    // as 1.00.
    std::snprintf(text, sizeof(text), "port %.0f kJ/s, warehouse %.0f kJ/s, satisfaction %.2f",
                  static_cast<double>(requested[PORT_ROW]) * 60.0 / 10000.0,
                  static_cast<double>(requested[WAREHOUSE_ROW]) * 60.0 / 10000.0,
                  static_cast<double>(satisfaction) / 10000.0);
    return text;
}

}  // namespace

// Runs one second before the rebuild, up to CONSTRUCTION_SECONDS during it and one after. From
// tick 0 the answer is thus at most 60 + 1200 + 60 = 1320, and 660 when the rebuild is seen
// finished after nine seconds. When a building is missing it answers firstTick, and those that did
// fit stay placed.
uint64_t playConstructionDrones(const NativeLibrary& library, uint64_t player, uint64_t partnerInventory,
                                uint64_t firstTick, bool desync, bool paced) {
    const uint64_t factory = sampleModularFactory();
    const ConstructionCluster cluster = placeConstructionCluster(library, WAREHOUSE_AT);
    const uint64_t warehouse = cluster.warehouse;
    const uint64_t port = cluster.port;
    const uint64_t supply = cluster.supply;
    std::printf("host: construction warehouse, construction drone port and supply drone port west of the modular "
                "factory: %s\n",
                warehouse != 0 && port != 0 && supply != 0 && factory != 0 ? "placed" : "not all placed");
    if (warehouse == 0 || port == 0 || supply == 0 || factory == 0) {
        return firstTick;
    }
    powerConstructionCluster(library, WAREHOUSE_AT, partnerInventory);
    const auto interact = library.get<native::ConstructionWarehouseInteractionFn>(
        "constructionWarehouseEntity_processInventoryInteractionEvent");
    const auto itemData = library.get<native::ConstructionWarehouseItemDataFn>("constructionWarehouseEntity_queryItemData");
    const auto portPolling =
        library.get<native::ConstructionDronePortPollingFn>("constructionDronePortEntity_queryPollingData");
    const auto warehousePolling =
        library.get<native::ConstructionWarehousePollingFn>("constructionWarehouseEntity_queryPollingData");
    const auto genericData = library.get<native::ModularGenericDataFn>("modularEntityBase_getGenericData");
    // Nothing here takes this callback back at the end, so it must touch file-wide state only; a
    // captured local would be gone when a later message came.
    library.get<native::RegisterErrorMessageFn>("registerNativeErrorMessageCallback")(
        [](int32_t code) { constructionPlayerMessage = code; });

    const uint64_t plates = templateId(TemplateKind::Item, "_base_xenoferrite_plates");
    const uint64_t rods = templateId(TemplateKind::Item, "_base_technum_rods");
    const uint64_t rubble = templateId(TemplateKind::Item, "_base_rubble");
    // Answers -1 when the query leaves the count unwritten, which tells that case from an empty
    // stock. The flag follows the item's kind: 1 for plates and rods, 0 for rubble.
    const auto count = [&](uint64_t item, bool material) {
        int32_t held = -1;
        uint32_t capacity = 0;
        itemData(warehouse, item, material ? 1 : 0, &held, &capacity);
        return held;
    };
    const auto counts = [&] {
        std::printf("plates %d, rods %d, rubble %d", count(plates, true), count(rods, true), count(rubble, false));
    };

    // The plates and rods the site has taken in, of those it needs.
    const auto progress = library.get<native::ModularProgressFn>("modularEntityBase_getConstructionProgress");
    const auto delivered = [&] {
        std::array<uint64_t, 8> items{};
        std::array<int32_t, 8> totals{};
        std::array<int32_t, 8> processed{};
        std::array<int64_t, 8> built{};
        progress(factory, items.data(), totals.data(), processed.data(), built.data(), 8);
        std::array<int32_t, 2> sums{};
        // The arrays start zeroed, so an id of 0 marks the end of a list shorter than eight. With
        // 10 of 40 plates and 5 of 20 rods taken in, sums ends as {15, 60}.
        for (size_t i = 0; i < items.size() && items[i] != 0; ++i) {
            if (items[i] == plates || items[i] == rods) {
                sums[0] += processed[i];
                sums[1] += totals[i];
            }
        }
        return sums;
    };
    const auto report = [&](uint64_t) {
        ConstructionDronePortPollingData record{};
        portPolling(port, &record);
        ConstructionWarehousePollingData stock{};
        warehousePolling(warehouse, &stock);
        // The debt is held in ten-thousandths of a kJ: 25000 prints as 2.5.
        std::printf("host:   construction drone: %s, site %s, progress %.3f, debt %.1f kJ; warehouse ",
                    uiStateName(record.uiState), record.targetId != 0 ? "linked" : "none", record.materialProgress,
                    static_cast<double>(record.energySpentOnConstruction_kj_fpm) / 10000.0);
        // Prints its part without a line break, so it has to stand between the two calls that
        // begin and end this line.
        counts();
        std::printf(", recycling %.2f\n", stock.recyclingProgress);
        const std::array<int32_t, 2> site = delivered();
        std::printf("host:   supply drones: %s; the site took in %d of %d plates and rods; grid: %s\n",
                    supplyDrones(library, supply).c_str(), site[0], site[1], gridDemand(library, warehouse).c_str());
    };
    // A second for the three to hold their take-off columns: the warehouse takes no items
    // before.
    playTicks(library, firstTick, 60, desync, paced, report);
    uint64_t tick = firstTick + 60;

    stockConstructionWarehouse(library, warehouse, partnerInventory, 3);
    std::printf("host: the partner stocks the warehouse: ");
    counts();
    std::printf("\n");
    // Cleared so that the code printed below belongs to this request; 0 then means that no message
    // came.
    constructionPlayerMessage = 0;
    // The last argument 0 takes items out, where the partner's deposits pass 1.
    interact(warehouse, player, templateId(TemplateKind::Item, "_base_xenoferrite_gears"), 5, 0);
    std::printf("host: the player asks the warehouse for gears it does not hold: message %d\n", constructionPlayerMessage);

    startFactoryRebuild(library, factory);
    // Starts at 1 so that the loop runs at least one second. The query overwrites it after each
    // second, and the first value other than 1 ends the loop early.
    uint8_t underConstruction = 1;
    uint8_t enabled = 0;
    uint8_t canBeEnabled = 0;
    uint8_t dismantle = 0;
    uint32_t ports = 0;
    for (uint64_t second = 0; second < CONSTRUCTION_SECONDS && underConstruction == 1; ++second) {
        playTicks(library, tick, 60, desync, paced, report);
        tick += 60;
        genericData(factory, &underConstruction, &enabled, &canBeEnabled, &dismantle, &ports);
    }
    std::printf("host: the factory after its rebuild: under construction %u, drone ports %u, can be enabled %u\n",
                underConstruction, ports, canBeEnabled);
    playTicks(library, tick, 60, desync, paced, report);
    return tick + 60;
}

uint64_t placeSavedConstructionDrones(const NativeLibrary& library, uint64_t partnerInventory, uint64_t firstTick,
                                      bool paced) {
    const auto offset = [](int32_t x, int32_t y, int32_t z) {
        return std::array<int32_t, 3>{SAVED_SITE_AT[0] + x, SAVED_SITE_AT[1] + y, SAVED_SITE_AT[2] + z};
    };
    // Placed with its modules and never enabled: the rebuild may start at once.
    const uint64_t factory = placeValidated(library, "_base_modular_factory", SAVED_SITE_AT, 0);
    bool all = factory != 0 && placeValidated(library, "_base_factory_module", offset(0, 3, 0), 0, 0) != 0;
    // The call stands left of the && so that this module is tried even when an earlier placement
    // failed; the other way round, the short circuit would skip it.
    all = placeValidated(library, "_base_fabricator_module", offset(3, 3, 3), 0, 1) != 0 && all;
    const std::array<int32_t, 3> warehouseAt = offset(SITE_TO_WAREHOUSE_X, 0, SITE_TO_WAREHOUSE_Z);
    savedCluster = placeConstructionCluster(library, warehouseAt);
    all = all && savedCluster.warehouse != 0 && savedCluster.port != 0 && savedCluster.supply != 0;
    std::printf("host: the saved construction site: a modular factory with its modules, a warehouse, a construction "
                "drone port and a supply drone port beside it: %s\n",
                all ? "placed" : "not all placed");
    if (!all) {
        return firstTick;
    }
    powerConstructionCluster(library, warehouseAt, partnerInventory);
    // A second for the take-off columns, as in the played scene.
    playTicks(library, firstTick, 60, false, paced);
    stockConstructionWarehouse(library, savedCluster.warehouse, partnerInventory, SAVED_SITE_RUBBLE);
    startFactoryRebuild(library, factory);
    // No tick has run since the rebuild was started, so its first progress falls in the tick
    // answered here at the earliest.
    return firstTick + 60;
}

// Runs no tick and changes nothing on the site. It depends on the ids in savedCluster, so
// placeSavedConstructionDrones has to come first in the same process.
std::string savedConstructionState(const NativeLibrary& library) {
    ConstructionDronePortPollingData builder{};
    library.get<native::ConstructionDronePortPollingFn>("constructionDronePortEntity_queryPollingData")(
        savedCluster.port, &builder);
    TransportDronePortPollingData carriers{};
    library.get<native::TransportDronePortPollingFn>("transportDronePortEntity_queryPollingData")(savedCluster.supply,
                                                                                                &carriers);
    // Stays -1, and prints as "-1 of 60", when the query writes no count. The 0 passed below asks
    // for rubble as something other than material, as the played scene does.
    int32_t rubble = -1;
    uint32_t capacity = 0;
    library.get<native::ConstructionWarehouseItemDataFn>("constructionWarehouseEntity_queryItemData")(
        savedCluster.warehouse, templateId(TemplateKind::Item, "_base_rubble"), 0, &rubble, &capacity);
    char text[160];
    std::snprintf(text, sizeof(text), "construction drone %s, site %s, %d of %d rubble left, %u supply drones busy",
                  uiStateName(builder.uiState), builder.targetId != 0 ? "linked" : "none", rubble, SAVED_SITE_RUBBLE,
                  static_cast<unsigned>(carriers.busyDrones));
    return text;
}

}  // namespace host
