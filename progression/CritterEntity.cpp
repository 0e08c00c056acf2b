#include "progression/CritterEntity.h"

void CritterEntity::renderUpdate() const {
    if (managedObject.isAssigned()) {
        managedObject.updateRenderData(position, rotation, stateValue);
    }
}
