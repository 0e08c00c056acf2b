#include "fluids/FluidBox.h"

#include "foundation/PollingManager.h"

void FluidBox::sendUpdateEvent() const {
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::FLUID_BOX, ownerId, boxIdx, contentRunningIdx, 0);
}
