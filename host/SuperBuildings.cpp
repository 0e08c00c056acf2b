/*
 * Places a monument, a research lab and a radio tower, and walks the monument through its building
 * stages as a player would. placeSuperBuildings sets all three up and raises the lab at once,
 * while tendMonument moves the monument on by whatever its polled construction record allows.
 * playSuperBuildings tends it once before the ticks and again in each report; the two functions
 * for the saved game do the same without playing ticks. The polled records are read straight into
 * packed structs, whose layout must match what the library writes.
 */
#include "host/SuperBuildings.h"

#include <cstdio>

#include "host/BuildingExportTypes.h"
#include "host/EnergyExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/ModularExportTypes.h"
#include "host/Placement.h"
#include "host/ProductionExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

constexpr uint64_t SUPER_BUILDING_SECONDS = 5;
constexpr int32_t LAB_SCIENCE_PACKS = 8;
constexpr int32_t TOWER_BIOMASS = 10;
constexpr int32_t TOWER_POWER_LINES = 2;
// A stage's states as the construction record gives them.
constexpr int32_t COLLECTING = 0;
constexpr int32_t DELIVERED = 1;
// tendMonument acts on these three states and leaves a stage in any other one alone.
constexpr int32_t TIME_RUN_OUT = 3;

#pragma pack(push, 1)
// Filled by the library byte for byte, so order, widths and packing are fixed: the remaining time
// sits at byte 8, level at 32 and currentState at 36.
struct ConstructionRecord {
    uint8_t header[8];
    int64_t constructionTimeRemainingMs_fpm;
    uint64_t inventoryHash;
    uint64_t entityAddress;
    int32_t level;
    int32_t currentState;
};
// After the 8 header bytes come state at byte 8 and itemCount at byte 12.
struct LabRecord {
    uint8_t header[8];
    int32_t state;
    uint32_t itemCount;
};
// The header is 6 bytes here, not 8, which puts state at byte 6, powerPercent at 7 and
// powerModuleId at 8.
struct TowerRecord {
    uint8_t header[6];
    uint8_t state;
    uint8_t powerPercent;
    uint64_t powerModuleId;
};
#pragma pack(pop)
// Catches a changed width or lost packing when compiling. Two swapped fields of equal size would
// still pass.
static_assert(sizeof(ConstructionRecord) == 40 && sizeof(LabRecord) == 16 && sizeof(TowerRecord) == 16);

using ConstructionPollingFn = bool (*)(uint64_t entityId, ConstructionRecord* record);
using LabPollingFn = bool (*)(uint64_t entityId, LabRecord* record);
using TowerPollingFn = bool (*)(uint64_t entityId, TowerRecord* record);
using QuickInsertFn = void (*)(uint64_t entityId, uint64_t characterNameHash);
using StartOrFinishFn = void (*)(uint64_t entityId);

// The callback is a plain function pointer without captures, so its result has to live outside any
// function. Each message replaces the one before; 0 means none has come.
int32_t lastSuperBuildingMessage = 0;

struct SuperBuildingIds {
    uint64_t monument = 0;
    uint64_t lab = 0;
    uint64_t tower = 0;
};

// Positive x is east and positive z south, so the tower's pole at z -4 stands north of it.
std::array<int32_t, 3> offset(int32_t x, int32_t y, int32_t z) {
    return {SUPER_BUILDINGS_AT[0] + x, SUPER_BUILDINGS_AT[1] + y, SUPER_BUILDINGS_AT[2] + z};
}

// Asks for a fresh record every time. It starts zeroed, so a record the query does not fill reads
// as COLLECTING at level 0.
ConstructionRecord construction(const NativeLibrary& library, uint64_t building) {
    ConstructionRecord record{};
    library.get<ConstructionPollingFn>("superBuildingEntity_queryConstructionPollingData")(building, &record);
    return record;
}

// The items of the monument's next stage into the player, then quick-inserted.
void deliverMonumentStage(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t monument,
                          int32_t level) {
    const auto add = library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition");
    // The level is that of the last finished stage and is below 0 before the first. Level -1 gets
    // 20 plates, level 0 gets 10 gears, any higher one 5 gears.
    if (level < 0) {
        add(playerInventory, templateId(TemplateKind::Item, "_base_xenoferrite_plates"), 20, 0);
    } else {
        add(playerInventory, templateId(TemplateKind::Item, "_base_xenoferrite_gears"), level == 0 ? 10 : 5, 0);
    }
    // Takes the items from the player, so they must have been added just above.
    library.get<QuickInsertFn>("SuperBuildingQuickInsertEvent_processEvent")(monument, player);
}

// One step of the player at the monument: finish a stage whose time has run, deliver what the
// next one needs, start it; printed.
void tendMonument(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t monument) {
    // The three checks are separate ifs, and the record is read again after each act, so one call
    // can pass through several states. A stage whose time has run out is finished, and if the
    // monument then collects, its items are delivered and the next stage is started, all in the
    // same call.
    const auto startOrFinish = library.get<StartOrFinishFn>("SuperBuildingStartOrFinishConstructionEvent_processEvent");
    ConstructionRecord record = construction(library, monument);
    if (record.currentState == TIME_RUN_OUT) {
        // The same event finishes a stage here and starts one below; the state the monument is in
        // decides which.
        startOrFinish(monument);
        record = construction(library, monument);
        std::printf("host:   monument: stage finished, level %d\n", record.level);
    }
    if (record.currentState == COLLECTING) {
        deliverMonumentStage(library, player, playerInventory, monument, record.level);
        record = construction(library, monument);
        // Names the stage being supplied, one above the level reached: at level -1 it prints level
        // 0's items.
        std::printf("host:   monument: level %d's items quick-inserted, state %d\n", record.level + 1,
                    record.currentState);
    }
    // Reached in the same call when the delivery was complete. If items are still missing the
    // state is not DELIVERED, and nothing is started.
    if (record.currentState == DELIVERED) {
        startOrFinish(monument);
        record = construction(library, monument);
        std::printf("host:   monument: stage started, state %d, level %d\n", record.currentState, record.level);
    }
}

// The monument, the lab with its loader line (its two stages raised at once) and the tower
// with its module, pole and burner, switched on; printed.
SuperBuildingIds placeSuperBuildings(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    // Registered before the first placement, so a message raised by any step of the set-up is kept
    // for the summary line.
    library.get<native::RegisterErrorMessageFn>("registerNativeErrorMessageCallback")(
        [](int32_t code) { lastSuperBuildingMessage = code; });
    SuperBuildingIds ids;
    ids.monument = placeValidated(library, "_base_monument", offset(0, 0, 0), 0);
    // The lab's line runs east, south of the monument: storage, loader, belt, loader, lab.
    const uint64_t storage = placeValidated(library, "_base_logistic_container_i", offset(0, 0, 6), 0);
    placeValidated(library, "_base_loader_i", offset(1, 0, 6), FACING_EAST, OUTPUT_LOADER);
    placeValidated(library, "_base_conveyor_i", offset(2, 0, 6), 0);
    placeValidated(library, "_base_loader_i", offset(3, 0, 6), FACING_WEST, INPUT_LOADER);
    ids.lab = placeValidated(library, "_base_research_lab", offset(4, 0, 6), 0);
    powerFromFloor(library, offset(1, 1, 6), offset(3, 1, 6), player, playerInventory);
    // The packs go into the storage and not the lab, so that the loaders and the belt have
    // something to carry.
    const bool stocked = fillWithItems(library, storageInventory(library, storage),
                                       templateId(TemplateKind::Item, "_base_science_pack_i"), LAB_SCIENCE_PACKS);
    const auto add = library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition");
    const auto quickInsert = library.get<QuickInsertFn>("SuperBuildingQuickInsertEvent_processEvent");
    const auto startOrFinish = library.get<StartOrFinishFn>("SuperBuildingStartOrFinishConstructionEvent_processEvent");
    // Each round delivers 5 plates and makes one startOrFinish call, with no ticks in between. The
    // monument, in contrast, needs a call to start and another to finish once its time has run.
    for (int stage = 0; stage < 2; ++stage) {
        add(playerInventory, templateId(TemplateKind::Item, "_base_xenoferrite_plates"), 5, 0);
        quickInsert(ids.lab, player);
        startOrFinish(ids.lab);
    }
    // Read after both rounds, so the summary shows the level they led to.
    const ConstructionRecord lab = construction(library, ids.lab);

    // The tower east of the monument, its power module on its roof; the pole and the burner
    // north of it.
    ids.tower = placeValidated(library, "_base_radio_tower", offset(8, 0, 0), 0);
    const uint64_t module = placeValidated(library, "_base_radio_module", offset(8, 3, 0), 0, 0);
    const uint64_t pole = placeValidated(library, "_base_power_pole_i", offset(8, 3, -4), 0);
    const uint64_t burner = placeValidated(library, "_base_burner_generator_i", offset(11, 3, -4), 0);
    const uint64_t lineItem = templateId(TemplateKind::Item, "_base_power_line_i");
    // One item for each of the two lines below, burner to pole and pole to module.
    add(playerInventory, lineItem, TOWER_POWER_LINES, 0);
    const auto connect = library.get<native::PoleConnectionFn>("poleConnectionEvent_processEvent");
    bool joined = true;
    for (const auto& line : {std::array<uint64_t, 2>{burner, pole}, std::array<uint64_t, 2>{pole, module}}) {
        int32_t kind = -1;
        uint64_t item = 0;
        // connect stands before && joined so that the second line is tried even when the first was
        // refused.
        joined = connect(player, lineItem, line[0], line[1], &kind, &item) && joined;
    }
    const bool fuelled =
        fillWithItems(library, playerInventory, templateId(TemplateKind::Item, "_base_biomass"), TOWER_BIOMASS);
    // The biomass has to be with the player first; this moves it on into the burner.
    library.get<native::BuildingCharacterEventFn>("buildableEntity_quickInsertHandler")(burner, player);
    uint16_t code = 0;
    int32_t values[4] = {};
    // Comes after the module, the lines and the fuel, so the tower has its power source when it is
    // switched on. An answer of 1 counts as success; code and values are filled by the call, and
    // only code is printed.
    const uint8_t enabled = library.get<native::ModularSetStateFn>("modularEntityBase_setState")(
        ids.tower, 1, player, &code, &values[0], &values[1], &values[2], &values[3]);
    std::printf("host: super buildings at (%d, %d, %d): monument %016llx; research lab %016llx at level %d, state %d, "
                "fed by a loader from a storage of %d science packs (%s); radio tower %016llx joined to a burner "
                "through a pole: %s, biomass: %s, switched on: %s (code %u, message %d)\n",
                SUPER_BUILDINGS_AT[0], SUPER_BUILDINGS_AT[1], SUPER_BUILDINGS_AT[2],
                static_cast<unsigned long long>(ids.monument), static_cast<unsigned long long>(ids.lab), lab.level,
                lab.currentState, LAB_SCIENCE_PACKS, stocked ? "stocked" : "not stocked",
                static_cast<unsigned long long>(ids.tower), joined ? "yes" : "no", fuelled ? "yes" : "no",
                enabled == 1 ? "yes" : "no", code, lastSuperBuildingMessage);
    return ids;
}

}  // namespace

// Answers the tick after the last one: five seconds from tick 0 give 300.
uint64_t playSuperBuildings(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                            uint64_t firstTick, bool desync, bool paced) {
    const SuperBuildingIds ids = placeSuperBuildings(library, player, playerInventory);
    // Delivers and starts the first stage before any tick, so that its time already runs in the
    // first second.
    tendMonument(library, player, playerInventory, ids.monument);
    const auto labPolling = library.get<LabPollingFn>("researchLabEntity_queryPollingData");
    const auto towerPolling = library.get<TowerPollingFn>("radioTowerEntity_queryPollingData");
    playTicks(library, firstTick, SUPER_BUILDING_SECONDS * 60, desync, paced, [&](uint64_t) {
        // Polled and printed before the monument is tended, so the line shows the state the ticks
        // led to and not the player's next step.
        const ConstructionRecord monument = construction(library, ids.monument);
        LabRecord lab{};
        labPolling(ids.lab, &lab);
        TowerRecord tower{};
        towerPolling(ids.tower, &tower);
        std::printf("host:   monument: level %d, state %d, %lld ms left; research lab: %u science packs; radio "
                    "tower: state %u, %u %% power\n",
                    monument.level, monument.currentState,
                    static_cast<long long>(monument.constructionTimeRemainingMs_fpm / 10000), lab.itemCount,
                    tower.state, tower.powerPercent);
        tendMonument(library, player, playerInventory, ids.monument);
    });
    return firstTick + SUPER_BUILDING_SECONDS * 60;
}

// Same set-up as playSuperBuildings but no ticks are played, so the monument is left as the first
// tending leaves it.
void placeSavedSuperBuildings(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    const SuperBuildingIds ids = placeSuperBuildings(library, player, playerInventory);
    tendMonument(library, player, playerInventory, ids.monument);
}

void startSavedMonumentStage(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    // Found by its anchor and template, because the ids from the placing run are not kept.
    const uint64_t monument = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos")(
        SUPER_BUILDINGS_AT.data(), templateId(TemplateKind::BuildableObject, "_base_monument"));
    tendMonument(library, player, playerInventory, monument);
    // Read again after tending, so the line shows the stage as it now stands.
    const ConstructionRecord record = construction(library, monument);
    std::printf("host: the saved monument at level %d, state %d, %lld ms left\n", record.level, record.currentState,
                static_cast<long long>(record.constructionTimeRemainingMs_fpm / 10000));
}

}  // namespace host
