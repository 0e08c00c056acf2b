#include "fluids/PipeLoaderEntity.h"

#include "foundation/PollingManager.h"

uint8_t PipeLoaderEntity::computeStateCode() {
    if (isMissingFoundation != 0) {
        return 1;
    }
    if (relatedBuilding == nullptr) {
        return 2;
    }
    if (relatedPipeFluidBox == nullptr) {
        return 3;
    }
    return energyGridManager.getPowerSatisfactionFPM() > 0 ? 0 : 4;
}

void PipeLoaderEntity::refreshStateAndSendUpdateEvent(bool force) {
    const uint8_t state = computeStateCode();
    if (!force && state == lastSentState) {
        return;
    }
    PollingManager::pushPipeLoaderEvent(id, elementFilter.selectedTemplateId, state, isInput ? 1 : 0);
    lastSentState = state;
}
