#pragma once
#include <cstdint>

#include "entities/InertBuildableEntity.h"
#include "fluids/FluidBox.h"

// A pipe segment. Its flow animation follows the flow its network computes.
class PipeEntity : public InertBuildableEntity {
public:
    using InertBuildableEntity::InertBuildableEntity;

    // 0 to 2 positive x, y, z, 3 to 5 negative, 6 no flow.
    static constexpr uint8_t NO_FLOW = 6;

    // Sends the flow animation on a change since the last sending, or when forced.
    void refreshFlowAnimationVisualsAndSendUpdateEvent(bool force);

    // Set by the pipe's network.
    uint8_t flowDirection = NO_FLOW;
    // 10000 = 1; between 0.2 and 2 while flowing.
    int64_t flowSpeed_fpm = 0;
    uint32_t flowElementRunningIdx = NO_ELEMENT_RUNNING_IDX;

private:
    bool sent_ = false;
    uint8_t sentDirection_ = NO_FLOW;
    int64_t sentSpeed_fpm_ = 0;
    uint32_t sentElementRunningIdx_ = NO_ELEMENT_RUNNING_IDX;
};
