#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "fluids/FluidBox.h"
#include "world/PerChunkSet.h"

// A pipe segment: made only of fluid boxes, whose flows its network computes. The pipe
// itself shows the flow through its animated box on the managed side.
class PipeEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PIPE;
    using InertBuildableEntity::InertBuildableEntity;

    // 0 to 2 fluid arriving from +x, +y, +z, 3 to 5 leaving towards them, 6 no flow.
    static constexpr uint8_t NO_FLOW = 6;

    // Only a template with a flow animation shows one.
    void sendClassVisibleEvents() override;

    // Sends the flow animation when it changed since the last sending, or when forced.
    void refreshFlowAnimationVisualsAndSendUpdateEvent(bool force);

    // The flow as the pipe's network last computed it.
    uint8_t flowDirection = NO_FLOW;
    // 10000 = 1; between 0.2 and 2.
    int64_t flowSpeed_fpm = 0;
    uint64_t flowElementId = 0;
    uint32_t flowElementRunningIdx = NO_ELEMENT_RUNNING_IDX;

    // The last flow event's values; they start at values that never occur, so that the
    // first refresh always sends. Not saved.
    uint64_t lastSentFlowElementId = ~0ULL;
    int32_t lastSentFlowDirection = -1;
    int64_t lastSentFlowSpeed_fpm = -1;
};

// The pipes of each chunk, whose flow animations the tick refreshes one chunk at a time.
extern PerChunkSet<PipeEntity> pipesByChunk;
// Sends the flow animation of each of the chunk's pipes whose flow changed, in ascending id.
void refreshPipeFlows(const chunk_t& chunk);
