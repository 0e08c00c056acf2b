#include "progression/CritterEntity.h"

#include "buildings/BuildingManager.h"

void CritterEntity::renderUpdate() const {
    if (managedObject.isAssigned()) {
        managedObject.updateRenderData(position, rotation, stateValue);
    }
}

void CritterEntity::sendVisibleEvents(uint8_t) {
    if (managedObject.isAssigned()) {
        return;
    }
    managedObject = buildingManager->managedRenderingSystem.registerRenderedGO(id, templateIndex, templateId);
    renderUpdate();
}

void CritterEntity::sendInvisibleEvents(uint8_t) {
    if (managedObject.isAssigned()) {
        buildingManager->managedRenderingSystem.deRegisterRenderedGO(managedObject);
    }
}
