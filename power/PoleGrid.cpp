#include "power/PoleGrid.h"

#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "power/EnergySystemManager.h"
#include "power/PoleGridManager.h"

PoleGrid::PoleGrid(PoleGridManager* firstMember) : id(makeEntityId(EntityIdTag::POLE_GRID)) {
    if (!poleGridRegistry.try_emplace(id, this).second) {
        fatalError(fmt::format("Ptr with id{} already exists!", id));
    }
    if (firstMember != nullptr) {
        map_gridMgrs[firstMember->owner.id] = firstMember;
    }
    if (energySystemManager != nullptr) {
        energySystemManager->map_poleGrids[id] = this;
    }
}

PoleGrid::~PoleGrid() {
    // A grid destroyed without deRegister must not stay among the manager's grids.
    if (energySystemManager != nullptr) {
        energySystemManager->map_poleGrids.erase(id);
    }
    if (poleGridRegistry.erase(id) == 0) {
        logError("Ptr with id {} does not exist!", id);
    }
}

void PoleGrid::deRegister() {
    map_gridMgrs.clear();
    if (energySystemManager != nullptr) {
        energySystemManager->map_poleGrids.erase(id);
    }
}
