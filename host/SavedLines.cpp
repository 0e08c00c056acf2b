#include "host/SavedLines.h"

#include <cstdio>

#include "host/AssemblyLine.h"
#include "host/AssemblyLineMachines.h"
#include "host/Balancer.h"
#include "host/BeltConnections.h"
#include "host/BuildingExportTypes.h"
#include "host/ModularBuildings.h"
#include "host/ModularExportTypes.h"
#include "host/SampleContent.h"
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
                         bool paced) {
    placeBalancerLine(library, player, playerInventory);
    // Its chunk stays hidden: the loaded game shows none.
    placeBeltIntoFactory(library, false);
    const uint64_t line = playAssemblyLine(library, player, playerInventory, firstTick, false, paced);
    const uint64_t tick = playAssemblyLineMachines(library, player, playerInventory, line, false, paced);
    const uint64_t next = playModularBuildings(library, player, tick, false, paced);
    enableSavedFactory(library, player);
    placeSavedWorldFeatures(library, player, playerInventory);
    return next;
}

}  // namespace host
