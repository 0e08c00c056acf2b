#pragma once
#include <cstdint>

#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/EnergyGridManager.h"
#include "world/PerChunkSet.h"

class FluidBox;
class IPipeLoaderInterface_Building;

// Moves fluid between a pipe and the building beside it, on energy-grid power, and shows
// its state.
class PipeLoaderEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PIPE_LOADER;
    using InertLockstepEntity::InertLockstepEntity;

    EnergyGridManager* getEGM() override { return &energyGridManager; }
    bool hasElementTemplateFilterInterface() override { return true; }
    TemplateFilterInterface* getElementTemplateFilterInterface(int32_t) override { return &elementFilter; }
    void sendClassVisibleEvents() override { refreshStateAndSendUpdateEvent(true); }

    // 1 missing foundation, 2 no building, 3 no pipe, 4 no power, else 0 working.
    uint8_t computeStateCode();
    // Sends the state when it changed since the last sending, or when forced.
    void refreshStateAndSendUpdateEvent(bool force);

    bool isInput = false;
    IPipeLoaderInterface_Building* relatedBuilding = nullptr;
    FluidBox* relatedPipeFluidBox = nullptr;
    // Until the first building connection, which gives it the building's direction.
    bool isFirstRefresh = true;
    EnergyGridManager energyGridManager;
    TemplateFilterInterface elementFilter;
    // The last event's state; -1000 never occurs, so the first refresh always sends.
    // Not saved.
    int32_t lastSentState = -1000;
};

// The pipe loaders of each chunk, whose panels the tick refreshes one chunk at a time.
extern PerChunkSet<PipeLoaderEntity> pipeLoadersByChunk;
// Sends the panel of each of the chunk's pipe loaders whose state changed, in ascending id.
void refreshPipeLoaderPanels(const chunk_t& chunk);
