#include "belts/ConveyorBalancerEntity.h"

#include "foundation/PollingManager.h"

ILoaderInterface_Belt* ConveyorBalancerEntity::getLI_B(int32_t beltIdx) {
    if (beltIdx < 0 || beltIdx >= static_cast<int32_t>(beltLoaderInterfaces.size())) {
        return nullptr;
    }
    return &beltLoaderInterfaces[static_cast<size_t>(beltIdx)];
}

void ConveyorBalancerEntity::sendUpdateEvent(bool flag) {
    PollingManager::pushBalancerEvent(id, inputPriority, outputPriority, flag ? 1 : 0);
}
