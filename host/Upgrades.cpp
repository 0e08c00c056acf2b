/*
 * Registers a second conveyor tier, slopes, a shed and a debris rock, then plays two scenes with
 * them: a belt upgraded in place and a group of sheds blown up. Registration works through the
 * tables in order of dependence: items, then the buildings that name them, then the conveyor pairs
 * that name buildings. The play finds its templates by identifier, so it needs that registration
 * done. Its two scenes share the tick counter, and each ends with the hash that playTicks returns.
 */
#include "host/Upgrades.h"

#include <array>
#include <cstdio>

#include "host/BuildingExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/TemplateExportTypes.h"
#include "host/TickLoop.h"
#include "host/UpgradeExportTypes.h"

namespace host {
namespace {

// The second conveyor tier runs twice as fast as the first.
constexpr uint32_t TIER_I_SPEED = 4;
constexpr uint32_t TIER_II_SPEED = 8;
constexpr int32_t BELT_PIECES = 30;
// Fewer than the belt's 30 pieces, so at one item a piece the preview is asked about a stock that
// cannot cover the whole belt.
constexpr int32_t TIER_II_ITEMS_GIVEN = 20;
// South of the assembly line, in the air: nothing stands there.
constexpr int32_t UPGRADE_BELT_X = -15;
constexpr int32_t UPGRADE_BELT_Y = 150;
constexpr int32_t UPGRADE_BELT_Z = 60;
// The sheds: four in a square at the corner the blast hits, one beyond its reach.
constexpr int32_t SHED_X = 20;
constexpr int32_t SHED_Y = 150;
constexpr int32_t SHED_Z = 70;
// Counted from the centre (22, 150, 72), this reaches into each of the four close sheds, while the
// fifth begins at x 30, 8 blocks away.
constexpr uint32_t BLAST_RADIUS = 3;

// Items and buildings are numbered separately, so one identifier can have two different indices:
// the first slope is item 41 but building 40.
struct UpgradeItem {
    const char* identifier;
    const char* name;
    int32_t runningIdx;
    // 1: the item places building variants by index.
    int32_t variants;
};

const UpgradeItem UPGRADE_ITEMS[] = {
    {"_base_conveyor_ii", "Conveyor II", 40, 0},
    {"_base_conveyor_slope_i", "Conveyor slope", 41, 1},
    {"_base_conveyor_slope_ii", "Conveyor slope II", 42, 1},
    {"_base_shed", "Shed", 43, 0},
};

// A null item marks a building that no item places. It is registered with item 0, and no item is
// pointed at it.
struct UpgradeBuilding {
    const char* identifier;
    const char* name;
    const char* item;
    int32_t typeCode;
    std::array<int32_t, 3> size;
    bool dynamite;
    bool debris;
    int32_t runningIdx;
};

// 4 conveyor, 8 generic building, 13 world decor.
const UpgradeBuilding UPGRADE_BUILDINGS[] = {
    {"_base_conveyor_slope_i", "Conveyor slope", "_base_conveyor_slope_i", 4, {2, 2, 1}, false, false, 40},
    {"_base_conveyor_ii", "Conveyor II", "_base_conveyor_ii", 4, {1, 1, 1}, false, false, 41},
    {"_base_conveyor_slope_ii", "Conveyor slope II", "_base_conveyor_slope_ii", 4, {2, 2, 1}, false, false, 42},
    {"_base_shed", "Shed", "_base_shed", 8, {2, 2, 2}, true, true, 43},
    {"_base_debris_rock", "Debris", nullptr, 13, {1, 1, 1}, true, false, 44},
};

// Each conveyor with its twin of the other kind.
struct ConveyorTwin {
    const char* conveyor;
    const char* twin;
    bool slope;
    uint32_t speed;
};

// Each pair is listed from both sides, so that each half names the other, and both halves have the
// same speed. The flat first-tier conveyor is not in UPGRADE_BUILDINGS, but this is where it gets
// its slope twin.
const ConveyorTwin CONVEYOR_TWINS[] = {
    {"_base_conveyor_i", "_base_conveyor_slope_i", false, TIER_I_SPEED},
    {"_base_conveyor_slope_i", "_base_conveyor_i", true, TIER_I_SPEED},
    {"_base_conveyor_ii", "_base_conveyor_slope_ii", false, TIER_II_SPEED},
    {"_base_conveyor_slope_ii", "_base_conveyor_ii", true, TIER_II_SPEED},
};


}  // namespace

// Each template is registered and then finalized before the next one starts. The summary is added
// to, not reset: 4 items and 5 buildings more.
void registerUpgradeContent(const NativeLibrary& library, ContentSummary& summary) {
    const auto registerItem = library.get<native::RegisterItemTemplateFn>("templateManager_registerItemTemplate");
    const auto finalizeItem = library.get<native::FinalizeTemplateFn>("templateManager_finalizeItemTemplate");
    const auto registerBuilding =
        library.get<native::RegisterBuildableObjectTemplateFn>("templateManager_registerBuildableObjectTemplate");
    const auto finalizeBuilding =
        library.get<native::FinalizeTemplateFn>("templateManager_finalizeBuildableObjectTemplate");
    const auto setBuilding = library.get<native::SetBuildableObjectTemplateFn>("templateManager_setBuildableObjectTemplate");
    const uint32_t noItemOffset[3] = {0, 0, 0};
    for (const UpgradeItem& item : UPGRADE_ITEMS) {
        registerItem(itemId(item.identifier), item.identifier, 0, item.name, item.name, "", 100, item.variants,
                     0, item.runningIdx, 0, 0, 0, noItemOffset, static_cast<uint32_t>(item.runningIdx), 0, 0, 0);
        finalizeItem(itemId(item.identifier));
        ++summary.items;
    }
    const int32_t noOffset[3] = {0, 0, 0};
    for (const UpgradeBuilding& building : UPGRADE_BUILDINGS) {
        const uint64_t botId = buildingId(building.identifier);
        // Items are referred to by an id made from the identifier, so the string here must match
        // the one in UPGRADE_ITEMS exactly.
        const uint64_t buildingItem = building.item == nullptr ? 0 : itemId(building.item);
        registerBuilding(botId, building.identifier, 0, building.name, buildingItem, building.typeCode, 0, 0, 1,
                         building.size.data(), 0, 0, 3, 0, building.dynamite ? 1 : 0, building.debris ? 1 : 0, 0, 0, 0,
                         0, 0, 0, 0, noOffset, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, building.runningIdx, 0, 0, 0, 0,
                         255, 255, 255, buildingCategory(building.typeCode));
        finalizeBuilding(botId);
        ++summary.buildings;
        if (building.item != nullptr) {
            // Links the item back to its building as variant 0. For an item without variants this
            // is the only link.
            setBuilding(buildingItem, botId, 0);
        }
    }
    // A slope item places the rising slope (variant 0) and the falling one (variant 1).
    for (const char* slope : {"_base_conveyor_slope_i", "_base_conveyor_slope_ii"}) {
        // Both variants lead to the same building template; only the index tells rising from
        // falling.
        setBuilding(itemId(slope), buildingId(slope), 1);
    }
    const auto setConveyor = library.get<native::BotConveyorFn>("templateManager_botTypeSpecific_conveyor");
    // Runs after the building loop because twins name each other: done inside it, the first of a
    // pair would name a building not registered yet.
    for (const ConveyorTwin& conveyor : CONVEYOR_TWINS) {
        setConveyor(buildingId(conveyor.conveyor), conveyor.slope ? 1 : 0, buildingId(conveyor.twin),
                    conveyor.speed);
    }
    // The rock is marked as debris and nothing else: no visual when blown up, no need of plantable
    // ground, no growth and no item.
    library.get<native::BotWorldDecorFn>("templateManager_botTypeSpecific_worldDecor")(
        buildingId("_base_debris_rock"), 1, 0, 0, 0, 0.0f, 0);
}

// Runs three stretches of 60 ticks, so a full play answers firstTick + 180.
uint64_t playUpgradesAndDynamite(const NativeLibrary& library, uint64_t player, uint64_t inventory,
                                 uint64_t firstTick, bool desync, bool paced) {
    std::array<uint64_t, BELT_PIECES> belt{};
    int32_t placed = 0;
    for (int32_t i = 0; i < BELT_PIECES; ++i) {
        belt[static_cast<size_t>(i)] =
            placeValidated(library, "_base_conveyor_i", {UPGRADE_BELT_X + i, UPGRADE_BELT_Y, UPGRADE_BELT_Z}, 0);
        // An id of 0 means the piece was not placed.
        placed += belt[static_cast<size_t>(i)] != 0 ? 1 : 0;
    }
    std::printf("host: a belt of %d conveyors at (%d, %d, %d) east\n", placed, UPGRADE_BELT_X, UPGRADE_BELT_Y,
                UPGRADE_BELT_Z);
    // A gap would split the belt and make the upgrade's counts meaningless. No tick has been
    // played yet, so firstTick is still the next one to run.
    if (placed != BELT_PIECES) {
        return firstTick;
    }
    // The pieces join into long segments over the next ticks.
    uint64_t tick = firstTick;
    playTicks(library, tick, 60, desync, paced);
    tick += 60;

    const uint64_t tierII = itemId("_base_conveyor_ii");
    const uint64_t tierI = itemId("_base_conveyor_i");
    fillWithItems(library, inventory, tierII, TIER_II_ITEMS_GIVEN);
    // Index 15 of 30, at x 0, so there is belt on both sides of the clicked piece for the upgrade
    // to spread along.
    const uint64_t clicked = belt[BELT_PIECES / 2];
    // The handler answers through pointers to these. They start at 0, and the order in the call
    // matters: total and missing take the non-fixed counts, slopes and slopesMissing the fixed
    // ones.
    uint8_t hasItems = 0;
    uint8_t enough = 0;
    int32_t total = 0;
    int32_t slopes = 0;
    int32_t missing = 0;
    int32_t slopesMissing = 0;
    library.get<native::ConveyorSystemUpgradeHandlerFn>("buildingManager_conveyorSystemUpgradeHandler")(
        clicked, 0, buildingId("_base_conveyor_ii"), &hasItems, &total, &slopes, &missing, &slopesMissing,
        &enough);
    std::printf("host: upgrade preview with %d Conveyor II: has items %u, %d conveyors and %d slopes, %d and %d "
                "missing, enough %u\n",
                TIER_II_ITEMS_GIVEN, hasItems, total, slopes, missing, slopesMissing, enough);

    // Uses the same piece and the same mode 0 as the preview, so the two printed lines describe
    // one upgrade before and after.
    library.get<native::ProcessUpgradeEventFn>("buildingManager_processUpgradeEvent")(player, tierII, 0, clicked, 0);
    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    // Counted before another tick is played, so the line shows what the event itself did to the
    // inventory.
    std::printf("host: upgraded the run around the middle: the player holds %u Conveyor II and %u Conveyor\n",
                count(inventory, tierII, 0), count(inventory, tierI, 0));
    const uint64_t hash = playTicks(library, tick, 60, desync, paced);
    tick += 60;
    std::printf("host: hash after the upgrade %016llx\n", static_cast<unsigned long long>(hash));

    // Four sheds at the corner the blast hits, one beyond its reach.
    const std::array<std::array<int32_t, 3>, 5> shedsAt = {{{SHED_X, SHED_Y, SHED_Z},
                                                            {SHED_X + 2, SHED_Y, SHED_Z},
                                                            {SHED_X, SHED_Y, SHED_Z + 2},
                                                            {SHED_X + 2, SHED_Y, SHED_Z + 2},
                                                            {SHED_X + 10, SHED_Y, SHED_Z}}};
    std::array<uint64_t, 5> sheds{};
    for (size_t i = 0; i < sheds.size(); ++i) {
        sheds[i] = placeValidated(library, "_base_shed", shedsAt[i], 0);
    }
    // The four close sheds fill x 20 to 23 and z 70 to 73. This block is the fourth one's anchor
    // and touches the point where all four meet.
    const int32_t centre[3] = {SHED_X + 2, SHED_Y, SHED_Z + 2};
    uint8_t blastVector[12] = {};
    // The blast is processed between the start and finalize steps, and the checks below wait for
    // finalize but not for a tick.
    library.get<native::DynamiteStepFn>("buildingManager_startDynamiteExplosion")();
    library.get<native::ProcessDynamiteExplosionFn>("buildingManager_processDynamiteExplosion")(centre, BLAST_RADIUS,
                                                                                                1, blastVector);
    library.get<native::DynamiteStepFn>("buildingManager_finalizeDynamiteExplosion")();
    const auto exists = library.get<native::EntityExistsFn>("buildingManager_doesEntityExist");
    int32_t removed = 0;
    for (const uint64_t shed : sheds) {
        // A shed that was not placed has id 0 and does not count as removed. With all five placed
        // and the four close ones gone, the line reads 4 of 5.
        removed += shed != 0 && exists(shed) == 0 ? 1 : 0;
    }
    // The debris lies on the ground below the sheds' columns.
    const auto findAt = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos");
    int32_t debris = 0;
    // Searches the 4 x 4 columns of the four close sheds, not the fifth's, from the sheds' height
    // down to y 1, since the ground's height is not known here. A rock is a single block, so it is
    // found at one position and counted once. That makes 16 * 150 = 2400 lookups.
    for (int32_t x = SHED_X; x < SHED_X + 4; ++x) {
        for (int32_t z = SHED_Z; z < SHED_Z + 4; ++z) {
            for (int32_t y = SHED_Y; y > 0; --y) {
                const int32_t at[3] = {x, y, z};
                debris += findAt(at, buildingId("_base_debris_rock")) != 0 ? 1 : 0;
            }
        }
    }
    std::printf("host: dynamite at (%d, %d, %d) radius %u removed %d of %zu sheds and left %d debris\n", centre[0],
                centre[1], centre[2], BLAST_RADIUS, removed, sheds.size(), debris);
    const uint64_t after = playTicks(library, tick, 60, desync, paced);
    std::printf("host: hash after the blast %016llx\n", static_cast<unsigned long long>(after));
    return tick + 60;
}

}  // namespace host
