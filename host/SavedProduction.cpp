#include "host/SavedProduction.h"

#include <array>
#include <cstdio>

#include "host/BuildingExportTypes.h"
#include "host/FluidMachines.h"
#include "host/MinecartDepots.h"
#include "host/Mining.h"
#include "host/ModularProduction.h"
#include "host/OreVeinMining.h"
#include "host/Production.h"
#include "host/SampleContent.h"
#include "host/SmallFactories.h"

namespace host {
namespace {

// The fluid machines' tank, which the resource converter draws its water from.
constexpr std::array<int32_t, 3> WATER_TANK_AT = {-3, 150, 44};
// The drone miner looks for surface ore this many chunks around the origin.
constexpr int32_t SAVED_DRONE_MINER_RADIUS = 2;
// Each scene runs this long before the next one starts; all of them work on meanwhile.
constexpr uint64_t SAVED_FURNACE_LINE_SECONDS = 2;
constexpr uint64_t SAVED_SMALL_FACTORY_SECONDS = 2;
constexpr uint64_t SAVED_DRONE_MINER_SECONDS = 3;
constexpr uint64_t SAVED_ORE_VEIN_MINING_SECONDS = 5;
constexpr uint64_t SAVED_BLAST_FURNACE_SECONDS = 5;

}  // namespace

uint64_t playSavedProduction(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                             uint64_t partnerInventory, uint64_t firstTick, bool paced) {
    uint64_t tick = firstTick;
    const uint64_t tank = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos")(
        WATER_TANK_AT.data(), templateId(TemplateKind::BuildableObject, "_base_tank_i"));
    if (tank == 0) {
        tick = playFluidMachines(library, player, playerInventory, tick, false, paced);
    }
    tick = playProduction(library, player, partnerInventory, tick, false, paced, SAVED_FURNACE_LINE_SECONDS);
    tick = playSmallFactories(library, player, playerInventory, partnerInventory, tick, false, paced,
                              SAVED_SMALL_FACTORY_SECONDS);
    tick = playMining(library, SAVED_DRONE_MINER_RADIUS, player, playerInventory, tick, false, paced,
                      SAVED_DRONE_MINER_SECONDS);
    // Switched on here, its first minecarts run both ways at the save 120 ticks after the
    // logistics: they set out some 1,000 ticks after the depot starts up.
    playMinecartDepots(library, player, playerInventory, tick, false, paced, 0);
    // At work until the saved lines disable it just before the save's ticks.
    tick = playBlastFurnaceAtWork(library, player, playerInventory, tick, false, paced, SAVED_BLAST_FURNACE_SECONDS);
    // Last, so that its minecarts are still shipping the shell's ore at the save.
    return playOreVeinMining(library, player, playerInventory, tick, false, paced, SAVED_ORE_VEIN_MINING_SECONDS);
}

void shutDownSavedBlastFurnace(const NativeLibrary& library, uint64_t player, uint64_t tick) {
    playBlastFurnaceShutdown(library, player, tick, false, false, 0);
}

}  // namespace host
