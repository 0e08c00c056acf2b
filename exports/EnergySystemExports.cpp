#include "exports/EnergySystemExports.h"

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "power/EnergyGridManager.h"
#include "power/EnergySystemManager.h"
#include "templates/BuildableObjectTemplate.h"

uint64_t energySystem_getEnergySystemIdByEntityId(uint64_t entityId) {
    BuildableEntity* entity = buildingForExport("energySystem_getEnergySystemIdByEntityId", entityId);
    if (entity == nullptr || !entity->buildableObjectTemplate->hasEnergyGridManager) {
        return 0;
    }
    const auto* consumer = dynamic_cast<const EnergyGridManager*>(entity->getEGM());
    return consumer != nullptr ? consumer->attachedEnergySystemId() : 0;
}

bool energySystem_validateEnergySystemId(uint64_t energySystemId) {
    if (buildingManagerForExport("energySystem_validateEnergySystemId") == nullptr || energySystemManager == nullptr) {
        return false;
    }
    return energySystemManager->map_energySystems.find(energySystemId) != energySystemManager->map_energySystems.end();
}
