#include "fluids/PipeEntity.h"

#include <cstdlib>

#include "foundation/PollingManager.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

// A speed change below this is not worth an event.
constexpr int64_t VISIBLE_SPEED_CHANGE_FPM = 1000;

}  // namespace

void PipeEntity::sendClassVisibleEvents() {
    if (buildableObjectTemplate->typeSpecificData.pipeData.hasFlowAnimation) {
        refreshFlowAnimationVisualsAndSendUpdateEvent(true);
    }
}

void PipeEntity::refreshFlowAnimationVisualsAndSendUpdateEvent(bool force) {
    const bool unchanged = flowDirection == lastSentFlowDirection &&
                           std::llabs(flowSpeed_fpm - lastSentFlowSpeed_fpm) < VISIBLE_SPEED_CHANGE_FPM &&
                           flowElementId == lastSentFlowElementId;
    if (!force && unchanged) {
        return;
    }
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::PIPE_FLOW, id, flowDirection,
                                              static_cast<uint64_t>(flowSpeed_fpm), flowElementRunningIdx);
    lastSentFlowElementId = flowElementId;
    lastSentFlowDirection = flowDirection;
    lastSentFlowSpeed_fpm = flowSpeed_fpm;
}

PerChunkSet<PipeEntity> pipesByChunk{"chunk_t::registerPipe: already in map", "chunk_t::deRegisterPipe: missing in map"};

void refreshPipeFlows(const chunk_t& chunk) {
    pipesByChunk.forEachIn(chunk, [](PipeEntity* pipe) { pipe->refreshFlowAnimationVisualsAndSendUpdateEvent(false); });
}
