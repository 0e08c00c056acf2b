#include "belts/LoaderEntity.h"

#include "foundation/PollingManager.h"

uint8_t LoaderEntity::computePanelState() const {
    if (templateFlag) {
        return 1;
    }
    if (connectedBuilding == nullptr) {
        return 2;
    }
    if (connectedBelt == nullptr) {
        return 3;
    }
    return powered ? 0 : 4;
}

void LoaderEntity::refreshStateAndSendUpdateEvent(bool force) {
    const uint8_t state = computePanelState();
    if (sent_ && state == sentState_ && !force) {
        return;
    }
    sent_ = true;
    sentState_ = state;
    PollingManager::pushLoaderEvent(id, filterItemId, loaderType, state, isInput ? 1 : 0);
}

void ConveyorBalancerEntity::sendUpdateEvent(bool flag) {
    PollingManager::pushBalancerEvent(id, inputPriority, outputPriority, flag ? 1 : 0);
}
