#include "fluids/FluidBox.h"

#include "buildings/PollingManager.h"

void FluidBox::sendUpdateEvent() const {
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::FLUID_BOX, ownerId, boxIdx, contentRunningIdx, 0);
}
