#include "host/ConstructionDrones.h"

#include <array>
#include <cstdio>

#include "host/ConstructionExportTypes.h"
#include "host/ItemEvents.h"
#include "host/ItemExportTypes.h"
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
constexpr std::array<int32_t, 3> CONSTRUCTION_PORT_AT = {-50, 180, -40};
constexpr std::array<int32_t, 3> SUPPLY_PORT_AT = {-50, 180, -46};
// The rebuild ends well within this; the scene stops a second after it has.
constexpr uint64_t CONSTRUCTION_SECONDS = 20;

const char* const UI_STATES[] = {"flying home",  "docked",          "recharging",          "flying to the site",
                                 "building",     "waiting (rubble)", "waiting (material)", "disabled"};

const char* uiStateName(uint8_t state) {
    return state < sizeof(UI_STATES) / sizeof(UI_STATES[0]) ? UI_STATES[state] : "unknown";
}

int32_t constructionPlayerMessage = 0;

}  // namespace

uint64_t playConstructionDrones(const NativeLibrary& library, uint64_t player, uint64_t partnerInventory,
                                uint64_t firstTick, bool desync, bool paced) {
    const uint64_t factory = sampleModularFactory();
    const uint64_t warehouse = placeValidated(library, "_base_construction_warehouse_i", WAREHOUSE_AT, 0);
    const uint64_t port = placeValidated(library, "_base_construction_drone_port_i", CONSTRUCTION_PORT_AT, 0);
    const uint64_t supply = placeValidated(library, "_base_supply_drone_port_i", SUPPLY_PORT_AT, 0);
    std::printf("host: construction warehouse, construction drone port and supply drone port west of the modular "
                "factory: %s\n",
                warehouse != 0 && port != 0 && supply != 0 && factory != 0 ? "placed" : "not all placed");
    if (warehouse == 0 || port == 0 || supply == 0 || factory == 0) {
        return firstTick;
    }
    const auto addItem = library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition");
    const auto interact = library.get<native::ConstructionWarehouseInteractionFn>(
        "constructionWarehouseEntity_processInventoryInteractionEvent");
    const auto itemData = library.get<native::ConstructionWarehouseItemDataFn>("constructionWarehouseEntity_queryItemData");
    const auto portPolling =
        library.get<native::ConstructionDronePortPollingFn>("constructionDronePortEntity_queryPollingData");
    const auto warehousePolling =
        library.get<native::ConstructionWarehousePollingFn>("constructionWarehouseEntity_queryPollingData");
    const auto genericData = library.get<native::ModularGenericDataFn>("modularEntityBase_getGenericData");
    library.get<native::RegisterErrorMessageFn>("registerNativeErrorMessageCallback")(
        [](int32_t code) { constructionPlayerMessage = code; });

    const uint64_t plates = templateId(TemplateKind::Item, "_base_xenoferrite_plates");
    const uint64_t rods = templateId(TemplateKind::Item, "_base_technum_rods");
    const uint64_t rubble = templateId(TemplateKind::Item, "_base_rubble");
    const auto count = [&](uint64_t item, bool material) {
        int32_t held = -1;
        uint32_t capacity = 0;
        itemData(warehouse, item, material ? 1 : 0, &held, &capacity);
        return held;
    };
    const auto counts = [&] {
        std::printf("plates %d, rods %d, rubble %d", count(plates, true), count(rods, true), count(rubble, false));
    };

    const auto report = [&](uint64_t) {
        ConstructionDronePortPollingData record{};
        portPolling(port, &record);
        ConstructionWarehousePollingData stock{};
        warehousePolling(warehouse, &stock);
        std::printf("host:   construction drone: %s, site %s, progress %.3f, debt %.1f kJ; warehouse ",
                    uiStateName(record.uiState), record.targetId != 0 ? "linked" : "none", record.materialProgress,
                    static_cast<double>(record.energySpentOnConstruction_kj_fpm) / 10000.0);
        counts();
        std::printf(", recycling %.2f\n", stock.recyclingProgress);
    };
    // A second for the three to hold their take-off columns: the warehouse takes no items
    // before.
    playTicks(library, firstTick, 60, desync, paced, report);
    uint64_t tick = firstTick + 60;

    // The partner brings what the warehouse stocks; what it holds afterwards is as before.
    addItem(partnerInventory, plates, 40, 0);
    addItem(partnerInventory, rods, 20, 0);
    addItem(partnerInventory, rubble, 3, 0);
    for (const uint64_t item : {plates, rods, rubble}) {
        interact(warehouse, PARTNER, item, 9999, 1);
    }
    std::printf("host: the partner stocks the warehouse: ");
    counts();
    std::printf("\n");
    constructionPlayerMessage = 0;
    interact(warehouse, player, templateId(TemplateKind::Item, "_base_xenoferrite_gears"), 5, 0);
    std::printf("host: the player asks the warehouse for gears it does not hold: message %d\n", constructionPlayerMessage);

    startFactoryRebuild(library, factory);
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

}  // namespace host
