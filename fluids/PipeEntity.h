#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "fluids/FluidBox.h"
#include "world/PerChunkSet.h"
#include "entities/KindProcs.h"

// A pipe's record: the common part only, whose "vec_fbm" carries its boxes.
struct PipeEntityData : BuildableEntityData {};

// The flow a pipe shows: direction code, speed and element of its animated box.
struct PipeFlowVisual {
    // 0 to 2 fluid arriving from +x, +y, +z, 3 to 5 leaving towards them, 6 no flow.
    uint8_t direction = 6;
    // 10000 = 1; between 0.2 and 2.
    int64_t speed_fpm = 0;
    uint64_t elementId = 0;
    uint32_t elementRunningIdx = NO_ELEMENT_RUNNING_IDX;
};

// A pipe segment: made only of fluid boxes, whose flows its network computes. The pipe
// itself shows the flow through its animated box on the managed side, sending it only
// when something visible changed. A template with the flow animation registers its pipes
// in their anchor chunk, whose rotating refresh sends the changes.
class PipeEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PIPE;
    using InertBuildableEntity::InertBuildableEntity;

    static constexpr uint8_t NO_FLOW = 6;

    void initializeNew(uint64_t) override { registerInChunk(); }
    void initFromSavegame(const BuildableEntityData&) override { registerInChunk(); }
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override { return 69; }
    // Only a template with a flow animation shows one.
    void sendClassVisibleEvents() override;
    void fillSavegameRecord(PipeEntityData& record) { populateBuildableEntityData(record); }

    // The flow of the animated box as its network last computed it; idle without the box.
    PipeFlowVisual computeFlowVisual();
    // Sends the flow animation when it changed visibly since the last sending, or when forced.
    void refreshFlowAnimationVisualsAndSendUpdateEvent(bool force);

    // The last flow event's values; they start at values that never occur, so that the
    // first refresh always sends. Not saved.
    uint64_t lastSentFlowElementId = ~0ULL;
    int32_t lastSentFlowDirection = -1;
    int64_t lastSentFlowSpeed_fpm = -1;

private:
    bool hasFlowAnimation() const;
    void registerInChunk();
};

// The pipes of each chunk, whose flow animations the tick refreshes one chunk at a time.
extern PerChunkSet<PipeEntity> pipesByChunk;
// Sends the flow animation of each of the chunk's pipes whose flow changed, in ascending id.
void refreshPipeFlows(const chunk_t& chunk);

extern const RecordOps PIPE_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs PIPE_KIND = kindRow<PipeEntity>({
    .record = &PIPE_RECORD,
    .sectionKey = {"vec_pipes", SectionPart::MAIN, 13},
    .loadRank = 11,
});
