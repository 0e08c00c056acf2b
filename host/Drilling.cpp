/*
 * Sets up a gas pumpjack and, when asked, a fracking tower through the native library's exports,
 * then plays 480 ticks while printing how both get on. Placement comes first and yields a scene of
 * building ids; the play loop runs only if that scene is marked placed, otherwise the caller gets
 * its first tick back. The pumpjack's spot is searched for in the terrain, while the tower's is
 * fixed by the vein's coordinates. The gas rate isn't read from the pumpjack but worked out from
 * the falling amount in the reservoir.
 */
#include "host/Drilling.h"

#include <array>
#include <cstdio>

#include "foundation/ChunkConstants.h"
#include "host/BuildingExportTypes.h"
#include "host/EnergyExportTypes.h"
#include "host/FluidExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/MinuteRate.h"
#include "host/ModularExportTypes.h"
#include "host/Placement.h"
#include "host/ProductionExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

// Played at 60 ticks a second, so the scene runs 480 ticks.
constexpr uint64_t DRILLING_SECONDS = 8;
// The start reservoir's chunk and its gas rock's block byte.
constexpr int32_t RESERVOIR_CHUNK_X = 1;
// Chunks are 32 blocks wide, so chunk (1, -2) covers world x 32 to 63 and z -64 to -33.
constexpr int32_t RESERVOIR_CHUNK_Z = -2;
constexpr uint8_t GAS_ROCK_BLOCK = 8;
// The ore-vein miner's vein (host/OreVeinMining.cpp): its core column and the exterior block
// on top of the core.
constexpr int32_t VEIN_COLUMN_X = 17;
constexpr int32_t VEIN_COLUMN_Z = -20;
constexpr int32_t VEIN_TOP_EXTERIOR_Y = 191;
// The tower stands two cells above the exterior: its drill starts in the air between.
constexpr int32_t TOWER_Y = VEIN_TOP_EXTERIOR_Y + 2;
// Added to TOWER_Y to get the roof level: 191 + 2 puts the tower at 193, and its module and pipe
// stand at 195.
constexpr int32_t TOWER_HEIGHT = 2;
constexpr int32_t POWER_LINES = 2;
constexpr int32_t DRILLING_BIOMASS = 20;

#pragma pack(push, 1)
// Filled by the library through a raw pointer, so order, widths and the unused bytes are part of
// the contract. Under pack(1) drillDepth lies at offset 8, outputElementId at 16 and
// filterRunningIdx at 28, ending at 30; natural alignment would round the size up to 32.
struct PumpjackRecord {
    uint8_t header[6];
    uint8_t unused[2];
    int32_t drillDepth;
    int32_t currentState;
    uint64_t outputElementId;
    float output_l;
    uint16_t filterRunningIdx;
};
// The unused bytes hold the later fields at their offsets: amountPlacedDrills at 24, the state
// bytes from 28, usedMiningFluidLastTick at 32 and oreVeinTemplateId at 40. Removing one would
// shift everything after it.
struct FrackingTowerRecord {
    uint8_t header[6];
    uint8_t unused0[2];
    uint64_t powerModuleId;
    float input_l;
    uint16_t inputFilterRunningIdx;
    uint8_t unused1[2];
    int32_t amountPlacedDrills;
    uint8_t hasInputBox;
    uint8_t frackingTowerState;
    uint8_t drillState;
    uint8_t unused2;
    float usedMiningFluidLastTick;
    float miningFluidPerHour_l;
    uint64_t oreVeinTemplateId;
};
struct ReservoirInfoRecord {
    uint64_t id;
    uint64_t reservoirTypeId;
    // Fixed point with 10000 units to the litre: 25000 stands for 2.5 l. It is divided as a double
    // wherever it is shown, to keep the fraction.
    int64_t amount_fpm;
    uint32_t size[3];
    uint32_t min[3];
    uint8_t miningLayerHardness;
    uint8_t unused[7];
};
#pragma pack(pop)
// Stops the build when an edit changes a record's size, since the library would then write past
// the record or fill the wrong fields. Two fields swapped within the same size would still pass,
// so the order has to be kept by hand.
static_assert(sizeof(PumpjackRecord) == 30 && sizeof(FrackingTowerRecord) == 48 && sizeof(ReservoirInfoRecord) == 56);

// The last refusal the library told the player of.
int32_t lastDrillingMessage = 0;

using PumpjackPollingFn = bool (*)(uint64_t entityId, PumpjackRecord* record);
using FrackingTowerPollingFn = bool (*)(uint64_t entityId, FrackingTowerRecord* record);
using ReservoirListFn = uint32_t (*)(uint64_t chunkId, ReservoirInfoRecord* buffer, uint32_t capacity);
using ReservoirFn = uint8_t (*)(uint64_t chunkId, uint64_t reservoirId, ReservoirInfoRecord* info);

// The first column of the start reservoir's chunk (z, then x) whose top block is its gas rock
// and where a pumpjack fits on it: where the pumpjack stands on the reservoir.
bool findGasRockColumn(const NativeLibrary& library, std::array<int32_t, 3>& top) {
    // One byte per block, indexed x + z * 32 + y * 1024: x runs fastest, then z, and each level of
    // y is a full 32 by 32 layer.
    const uint8_t* terrain = library.get<native::TerrainPtrFn>("chunkManager_getTerrainPtr")(
        chunkIdOf(RESERVOIR_CHUNK_X, RESERVOIR_CHUNK_Z));
    if (terrain == nullptr) {
        return false;
    }
    const auto validate =
        library.get<native::ValidateConstructionFn>("buildingManager_validateConstruction_buildableEntityWrapper");
    const uint64_t pumpjack = templateId(TemplateKind::BuildableObject, "_base_pumpjack_i");
    // The identity quaternion, with w last.
    const float noRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int32_t z = 0; z < 32; ++z) {
        for (int32_t x = 0; x < 32; ++x) {
            // Walks down through air (block 0) to the column's top block. A column with nothing
            // above y 0 ends the walk at y 0 and is skipped by the test below, so y 0 itself is
            // not considered.
            int32_t y = 254;
            while (y >= 1 && terrain[x + z * 32 + y * 1024] == 0) {
                --y;
            }
            if (y < 1 || terrain[x + z * 32 + y * 1024] != GAS_ROCK_BLOCK) {
                continue;
            }
            // The spot tested is the block above the rock, in world coordinates. Local x 5, z 3
            // with rock at y 100 gives (37, 101, -61).
            const std::array<int32_t, 3> on = {RESERVOIR_CHUNK_X * 32 + x, y + 1, RESERVOIR_CHUNK_Z * 32 + z};
            uint8_t reason = 0;
            // This asks whether the pumpjack would fit without placing it; a column with the right
            // rock but no room just moves the search on to the next one.
            if (validate(on.data(), 0, noRotation, pumpjack, &reason, 0) == 1) {
                // Hands back the rock block itself, not the free block above it, so the caller has
                // to add one to y.
                top = {on[0], y, on[2]};
                return true;
            }
        }
    }
    return false;
}

// The fracking tower over the vein with its mining-fluid module on its roof and a pipe east
// of the module that the host keeps filled with water.
struct Tower {
    // An id of 0 means the building was not placed; the caller checks all three before it uses
    // them.
    uint64_t tower = 0;
    uint64_t module = 0;
    uint64_t pipe = 0;
};

// Without a tower there is no roof to build on, so its failure ends the work with all ids 0. A
// failed module or pipe doesn't stop the rest; it shows as a 0 in the result.
Tower placeTower(const NativeLibrary& library, uint64_t player) {
    Tower placed;
    placed.tower =
        placeValidated(library, "_base_fracking_tower", {VEIN_COLUMN_X, TOWER_Y, VEIN_COLUMN_Z}, 0);
    if (placed.tower == 0) {
        return placed;
    }
    placed.module = placeValidated(library, "_base_mining_fluid_module",
                                   {VEIN_COLUMN_X, TOWER_Y + TOWER_HEIGHT, VEIN_COLUMN_Z}, 0, 0);
    // One block east of the module on the same level, at (18, 195, -20) beside (17, 195, -20).
    placed.pipe = placeValidated(library, "_base_pipe_i", {VEIN_COLUMN_X + 1, TOWER_Y + TOWER_HEIGHT, VEIN_COLUMN_Z}, 0);
    uint16_t code = 0;
    int32_t values[4] = {};
    // The call needs places for its code and four values, though just the code is printed. A
    // refusal is reported but leaves the ids as they are, so the tower still counts as placed.
    const uint8_t enabled = library.get<native::ModularSetStateFn>("modularEntityBase_setState")(
        placed.tower, 1, player, &code, &values[0], &values[1], &values[2], &values[3]);
    if (enabled != 1) {
        std::printf("host:   the fracking tower did not switch on (code %u)\n", code);
    }
    return placed;
}

}  // namespace

// Any missing building yields a default scene with placed false. Buildings that did go up before
// the failure stay in the world, as nothing here takes them down.
DrillingScene placeDrilling(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, bool withTower) {
    std::array<int32_t, 3> gasRock{};
    if (!findGasRockColumn(library, gasRock)) {
        std::printf("host: drilling: no free gas rock on top of chunk (%d, %d)\n", RESERVOIR_CHUNK_X,
                    RESERVOIR_CHUNK_Z);
        return {};
    }
    // The search returned the rock, so the pumpjack goes one block higher, the very spot that was
    // validated.
    const std::array<int32_t, 3> pumpjackAt = {gasRock[0], gasRock[1] + 1, gasRock[2]};
    const uint64_t pumpjack = placeValidated(library, "_base_pumpjack_i", pumpjackAt, 0);
    // The pole and the burner stand in the air above the pumpjack, clear of the trees.
    const std::array<int32_t, 3> poleAt = {pumpjackAt[0] + 2, pumpjackAt[1] + 6, pumpjackAt[2]};
    const uint64_t pole = placeValidated(library, "_base_power_pole_i", poleAt, 0);
    const uint64_t burner = placeValidated(library, "_base_burner_generator_i", {poleAt[0] + 3, poleAt[1], poleAt[2]}, 0);
    const Tower tower = withTower ? placeTower(library, player) : Tower{};
    // Without the tower its three ids are 0 by design, so they count only when withTower is set.
    const bool placed = pumpjack != 0 && pole != 0 && burner != 0 &&
                        (!withTower || (tower.tower != 0 && tower.module != 0 && tower.pipe != 0));
    std::printf("host: pumpjack %016llx on the start reservoir's gas rock at (%d, %d, %d) with a pole and a biomass "
                "burner; fracking tower %016llx over the ore vein at (%d, %d, %d) with a mining-fluid module and a "
                "water pipe: %s\n",
                static_cast<unsigned long long>(pumpjack), pumpjackAt[0], pumpjackAt[1], pumpjackAt[2],
                static_cast<unsigned long long>(tower.tower), VEIN_COLUMN_X, TOWER_Y, VEIN_COLUMN_Z,
                placed ? "placed" : "not all placed");
    if (!placed) {
        return {};
    }
    const uint64_t lineItem = templateId(TemplateKind::Item, "_base_power_line_i");
    // One line item for each of the two connections made below, put in the player's inventory
    // before the first connection is tried.
    library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition")(playerInventory, lineItem, POWER_LINES,
                                                                              0);
    // The lambda captures nothing, so it can be passed as a plain function pointer; that is why
    // the code it receives goes into a variable outside the function.
    library.get<native::RegisterErrorMessageFn>("registerNativeErrorMessageCallback")(
        [](int32_t code) { lastDrillingMessage = code; });
    const auto connect = library.get<native::PoleConnectionFn>("poleConnectionEvent_processEvent");
    // Power runs from the burner to the pole and from there to the pumpjack, so both lines are
    // needed to join the pumpjack to the burner.
    const std::array<std::array<uint64_t, 2>, POWER_LINES> lines = {{{burner, pole}, {pole, pumpjack}}};
    bool joined = true;
    for (const auto& line : lines) {
        int32_t kind = -1;
        uint64_t item = 0;
        const bool made = connect(player, lineItem, line[0], line[1], &kind, &item);
        if (!made) {
            std::printf("host:   power line refused (kind %d, message %d)\n", kind, lastDrillingMessage);
        }
        // The connection has already been tried by now, so a refused first line doesn't keep the
        // second from being attempted; one refusal is enough to make the result false.
        joined = made && joined;
    }
    // The biomass goes to the player's inventory first, and the quick insert below acts for that
    // player on the burner, so the two steps must stay in this order.
    const bool fuelled =
        fillWithItems(library, playerInventory, templateId(TemplateKind::Item, "_base_biomass"), DRILLING_BIOMASS);
    library.get<native::BuildingCharacterEventFn>("buildableEntity_quickInsertHandler")(burner, player);
    std::printf("host:   burner, pole and pumpjack joined by power lines: %s; biomass in the burner: %s\n",
                joined ? "yes" : "no", fuelled ? "yes" : "no");
    if (withTower) {
        library.get<native::DebugFillPipeFn>("DebugFillPipeEvent_processEvent")(
            tower.pipe, templateId(TemplateKind::Element, "_base_water"));
    }
    // Placed speaks for the buildings alone: a refused power line or missing biomass is printed
    // above but doesn't change it.
    return {pumpjack, tower.tower, tower.pipe, true};
}

// When the scene isn't placed, no tick runs and firstTick comes back unchanged, so the caller's
// tick count stays right.
uint64_t playDrilling(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                      bool desync, bool paced) {
    const DrillingScene scene = placeDrilling(library, player, playerInventory, true);
    if (!scene.placed) {
        return firstTick;
    }
    const uint64_t pumpjack = scene.pumpjack;

    const uint64_t reservoirChunk = chunkIdOf(RESERVOIR_CHUNK_X, RESERVOIR_CHUNK_Z);
    ReservoirInfoRecord reservoir{};
    // Room for one record, so the first reservoir listed for the chunk is the one followed; its id
    // is what the later queries ask for.
    library.get<ReservoirListFn>("chunks_populateReservoirData")(reservoirChunk, &reservoir, 1);
    const auto reservoirData = library.get<ReservoirFn>("chunks_getReservoirData");
    const auto pumpjackPolling = library.get<PumpjackPollingFn>("pumpjackEntity_queryPollingData");
    const auto towerPolling = library.get<FrackingTowerPollingFn>("frackingTowerEntity_queryPollingData");
    const auto fillPipe = library.get<native::DebugFillPipeFn>("DebugFillPipeEvent_processEvent");
    const uint64_t water = templateId(TemplateKind::Element, "_base_water");
    // The amount is negated so that gas leaving the reservoir makes the counter rise: a fall from
    // 5000000 to 4990000 moves it from -500 to -499, one litre pumped. The starting amount is
    // given so that the first rate measures the change since then, not from zero.
    MinuteRate gasRate(firstTick, static_cast<double>(-reservoir.amount_fpm) / 10000.0);
    playTicks(library, firstTick, DRILLING_SECONDS * 60, desync, paced, [&](uint64_t tick) {
        PumpjackRecord pumped{};
        pumpjackPolling(pumpjack, &pumped);
        // Refreshes the same record that the rate and the printed amount below read, so this must
        // come before both.
        reservoirData(reservoirChunk, reservoir.id, &reservoir);
        // What the reservoir lost is what the pumpjack took.
        const double perMinute = gasRate.update(tick, static_cast<double>(-reservoir.amount_fpm) / 10000.0);
        FrackingTowerRecord drilled{};
        towerPolling(scene.tower, &drilled);
        std::printf("host:   pumpjack: state %d, drill depth %d, gas %.1f l per minute, reservoir %.1f l; fracking "
                    "tower: state %u, drill state %u, %d cells drilled, water %.1f l, mining fluid %.3f l last tick\n",
                    pumped.currentState, pumped.drillDepth, perMinute,
                    static_cast<double>(reservoir.amount_fpm) / 10000.0, drilled.frackingTowerState, drilled.drillState,
                    drilled.amountPlacedDrills, static_cast<double>(drilled.input_l),
                    static_cast<double>(drilled.usedMiningFluidLastTick));
        // Refilled after the printout, so the tower has water to draw on during the ticks up to
        // the next report.
        fillPipe(scene.pipe, water);
    });
    // Must match the tick count given to playTicks: starting at 1000, the next free tick is 1480.
    return firstTick + DRILLING_SECONDS * 60;
}

}  // namespace host
