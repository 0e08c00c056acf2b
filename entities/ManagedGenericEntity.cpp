#include "entities/ManagedGenericEntity.h"

#include "entities/BuildingRegistry.h"
#include "entities/StrutManager.h"
#include "templates/BuildableObjectTemplate.h"

void ManagedGenericEntity::onSurroundingsChanged() {
    if (ownerType != 2) {
        return;
    }
    const auto owner = buildingRegistry.find(relatedEntityId);
    if (owner == buildingRegistry.end() || !owner->second->buildableObjectTemplate->hasStrutManager ||
        !owner->second->sm) {
        return;
    }
    owner->second->sm.component()->onSurroundingsChanged();
}
