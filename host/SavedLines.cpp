#include "host/SavedLines.h"

#include <cstdio>

#include "host/AssemblyLine.h"
#include "host/AssemblyLineMachines.h"
#include "host/Balancer.h"
#include "host/BeltConnections.h"
#include "host/BuildingExportTypes.h"
#include "host/Critters.h"
#include "host/Elevators.h"
#include "host/FreightElevators.h"
#include "host/Logistics.h"
#include "host/ModularBuildings.h"
#include "host/ModularExportTypes.h"
#include "host/Research.h"
#include "host/SampleContent.h"
#include "host/SavedPowerAndFluids.h"
#include "host/SavedProduction.h"
#include "host/SkyPlatform.h"
#include "host/SkyPlatformExportTypes.h"
#include "host/SolarPower.h"
#include "host/SuperBuildings.h"
#include "host/Trains.h"
#include "host/Walkways.h"
#include "host/WorldFeatures.h"

namespace host {
namespace {

// The modular run leaves its factory disabled; the save holds it enabled.
void enableSavedFactory(const NativeLibrary& library, uint64_t player) {
    const auto findByAnchor = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos");
    const auto setState = library.get<native::ModularSetStateFn>("modularEntityBase_setState");
    const uint64_t factory =
        findByAnchor(MODULAR_FACTORY_AT.data(), templateId(TemplateKind::BuildableObject, "_base_modular_factory"));
    uint16_t code = 0;
    int32_t values[4] = {};
    const uint8_t enabled = setState(factory, 1, player, &code, &values[0], &values[1], &values[2], &values[3]);
    std::printf("host: the saved modular factory enabled again: %s\n", enabled == 1 ? "yes" : "no");
}

}  // namespace

uint64_t placeSavedLines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                         bool paced, HostSaveData& saved) {
    placeBalancerLine(library, player, playerInventory);
    // Its monument's first stage runs while the scenes below play.
    placeSavedSuperBuildings(library, player, playerInventory);
    // Its chunk stays hidden: the loaded game shows none.
    placeBeltIntoFactory(library, false);
    const uint64_t line = playAssemblyLine(library, player, playerInventory, firstTick, false, paced);
    const uint64_t tick = playAssemblyLineMachines(library, player, playerInventory, line, false, paced);
    const uint64_t modular = playModularBuildings(library, player, tick, false, paced);
    enableSavedFactory(library, player);
    placeSolarPanelAndBattery(library, player, playerInventory);
    placeResearchStation(library, player, playerInventory, RESEARCH_LINE_AT);
    registerResearch(library, saved, "_base_research_basics", 0);
    // The sky trade needs the first research done, as the managed side knows it.
    library.get<native::EnsureResearchedFn>("researchManager_ensureResearchedRTExistsInNative")(
        templateId(TemplateKind::Research, "_base_research_basics"), 1);
    placeSalesWarehouses(library, player, playerInventory, SALES_WAREHOUSES_AT);
    startSkyTrade(library);
    const uint64_t trains = playTrains(library, modular, false, paced);
    const uint64_t next = playElevators(library, trains, false, paced, true);
    // Its containers are under way both ways by the save.
    placeFreightElevator(library, player, playerInventory);
    placeSavedWalkways(library, player);
    // Its buddy roams on through the save and the load.
    const uint64_t kennel = placeBuddyKennel(library, next);
    std::printf("host: the saved buddy kennel %016llx, critter simulation enabled around it\n",
                static_cast<unsigned long long>(kennel));
    placeSavedWorldFeatures(library, player, playerInventory);
    placeSavedPowerAndFluids(library, player, playerInventory);
    // Part way: a producer crafting, drones in flight, minecarts under way to and from the
    // ore-vein miner and the minecart depot.
    const uint64_t produced =
        playSavedProduction(library, player, playerInventory, saved.partnerInventory, next, paced);
    // Last: the ships are timed for a save 120 ticks after them.
    const uint64_t shipped =
        placeSavedLogistics(library, player, playerInventory, saved.partnerInventory, produced, paced);
    // Without a tick, which would move the ships: the furnace cools through the save.
    shutDownSavedBlastFurnace(library, player, shipped);
    // Its 2-second stage is under way at the save.
    startSavedMonumentStage(library, player, playerInventory);
    return shipped;
}

}  // namespace host
