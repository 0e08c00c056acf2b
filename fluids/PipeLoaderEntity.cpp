#include "fluids/PipeLoaderEntity.h"

#include "foundation/PollingManager.h"

uint8_t PipeLoaderEntity::computeStateCode() const {
    if (ownFlag) {
        return 1;
    }
    if (connectedBuilding == nullptr) {
        return 2;
    }
    if (connectedPipe == nullptr) {
        return 3;
    }
    return connectedSideIdle ? 4 : 0;
}

void PipeLoaderEntity::refreshStateAndSendUpdateEvent(bool force) {
    const uint8_t state = computeStateCode();
    if (sent_ && state == sentState_ && !force) {
        return;
    }
    sent_ = true;
    sentState_ = state;
    PollingManager::pushPipeLoaderEvent(id, filterElementId, state, isInput ? 1 : 0);
}
