#include "fluids/PipeEntity.h"

#include "foundation/PollingManager.h"

void PipeEntity::refreshFlowAnimationVisualsAndSendUpdateEvent(bool force) {
    const bool changed = !sent_ || flowDirection != sentDirection_ || flowSpeed_fpm != sentSpeed_fpm_ ||
                         flowElementRunningIdx != sentElementRunningIdx_;
    if (!changed && !force) {
        return;
    }
    sent_ = true;
    sentDirection_ = flowDirection;
    sentSpeed_fpm_ = flowSpeed_fpm;
    sentElementRunningIdx_ = flowElementRunningIdx;
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::PIPE_FLOW, id, flowDirection,
                                              static_cast<uint64_t>(flowSpeed_fpm), flowElementRunningIdx);
}
