#include "exports/EnergySystemExports.h"

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "power/EnergyGridManager.h"
#include "power/EnergySystemManager.h"
#include "power/PoleGrid.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "power/TransformerEntity.h"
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

uint64_t energySystem_getPoleGridIdByEntityId(uint64_t entityId) {
    BuildableEntity* entity = buildingForExport("energySystem_getPoleGridIdByEntityId", entityId);
    if (entity == nullptr || !entity->buildableObjectTemplate->hasPoleGridManager) {
        return 0;
    }
    const PoleGridManager* consumer = PoleGridManager::of(entity->getPGM());
    return consumer != nullptr ? consumer->poleGrid.id : 0;
}

bool energySystem_validatePoleGridId(uint64_t poleGridId) {
    if (buildingManagerForExport("energySystem_validatePoleGridId") == nullptr || energySystemManager == nullptr) {
        return false;
    }
    return energySystemManager->map_poleGrids.find(poleGridId) != energySystemManager->map_poleGrids.end();
}

void energySystem_processRestartShortCircuitedTransformersEvent(uint64_t transformerEntityId) {
    if (buildingManagerForExport("energySystem_processRestartShortCircuitedTransformersEvent") != nullptr &&
        energySystemManager != nullptr) {
        energySystemManager->restartShortCircuitedTransformers(transformerEntityId);
    }
}

namespace {

// A building of the id that uses a pole grid, or null.
BuildableEntity* poleEventBuilding(const char* exportName, uint64_t entityId) {
    BuildableEntity* entity = buildingForExport(exportName, entityId);
    return entity != nullptr && entity->buildableObjectTemplate->hasPoleGridManager && entity->getPGM() != nullptr
               ? entity
               : nullptr;
}

}  // namespace

bool poleConnectionEvent_processEvent(uint64_t characterNameHash, uint64_t itemTemplateId, uint64_t entityId1,
                                      uint64_t entityId2, int32_t* outKind, uint64_t* outItemTemplateId) {
    const char* name = "poleConnectionEvent_processEvent";
    if (!pointersGiven(name, {outKind, outItemTemplateId}, "out value")) {
        return false;
    }
    *outKind = 0;
    ItemTemplate* item = itemTemplateFor(name, itemTemplateId);
    Character* character = item != nullptr ? characterForExport(name, characterNameHash) : nullptr;
    if (character == nullptr || entityId1 == entityId2) {
        return false;
    }
    BuildableEntity* b1 = poleEventBuilding(name, entityId1);
    BuildableEntity* b2 = poleEventBuilding(name, entityId2);
    if (b1 == nullptr || b2 == nullptr) {
        return false;
    }
    return PoleGridManager::connectByPlayer(*character, *item, *b1, *b2, outKind, outItemTemplateId);
}

bool poleDisconnectionEvent_processEvent(uint64_t characterNameHash, uint64_t itemTemplateId, uint64_t entityId1,
                                         uint64_t entityId2) {
    const char* name = "poleDisconnectionEvent_processEvent";
    BuildableEntity* b1 = poleEventBuilding(name, entityId1);
    BuildableEntity* b2 = poleEventBuilding(name, entityId2);
    if (b1 == nullptr || b2 == nullptr) {
        return false;
    }
    ItemTemplate* item = itemTemplateFor(name, itemTemplateId);
    Character* character = item != nullptr ? characterForExport(name, characterNameHash) : nullptr;
    return character != nullptr && PoleGridManager::disconnectByPlayer(*character, *item, *b1, *b2);
}

bool poleDisconnectionEventByEntityId_processEvent(uint64_t characterNameHash, uint64_t itemTemplateId,
                                                   uint64_t powerLineId) {
    BuildingManager* manager = buildingManagerForExport("poleDisconnectionEventByEntityId_processEvent");
    if (manager == nullptr) {
        return false;
    }
    const auto found = manager->map_powerLines.find(powerLineId);
    if (found == manager->map_powerLines.end() || found->second->firstEnd == nullptr ||
        found->second->secondEnd == nullptr) {
        return false;
    }
    return poleDisconnectionEvent_processEvent(characterNameHash, itemTemplateId, found->second->firstEnd->id,
                                               found->second->secondEnd->id);
}

bool transformerEntity_queryPollingData(uint64_t transformerEntityId, TransformerPollingData* record) {
    const char* name = "transformerEntity_queryPollingData";
    auto* transformer = buildingOfKindForExport<TransformerEntity>(name, transformerEntityId);
    if (transformer == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    transformer->populatePollingData(record);
    return true;
}

void transformerEntity_processDismissShortCircuitEvent(uint64_t transformerEntityId) {
    const char* name = "transformerEntity_processDismissShortCircuitEvent";
    auto* transformer = buildingOfKindForExport<TransformerEntity>(name, transformerEntityId);
    if (transformer == nullptr) {
        logWarning("transformerEntity_processDismissShortCircuitEvent: invalid transformerEntityId: {}",
                   transformerEntityId);
        return;
    }
    transformer->showShortCircuitMessage = false;
}
