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

PerChunkSet<PipeLoaderEntity> pipeLoadersByChunk{"chunk_t::registerPipeLoader: already in map",
                                                 "chunk_t::deRegisterPipeLoader: missing in map"};

void refreshPipeLoaderPanels(const chunk_t& chunk) {
    pipeLoadersByChunk.forEachIn(chunk,
                                 [](PipeLoaderEntity* loader) { loader->refreshStateAndSendUpdateEvent(false); });
}
