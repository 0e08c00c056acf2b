#pragma once
#include <cstdint>

#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "foundation/FixedPoint.h"
#include "foundation/Geometry.h"
#include "power/EnergyGridManager.h"
#include "world/PerChunkSet.h"

class ILoaderInterface_Belt;
class ILoaderInterface_Building;

// Moves items one at a time between a belt and the building beside it, at a fixed pace on
// energy-grid power, and shows its state on its panel.
class LoaderEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::LOADER;
    using InertLockstepEntity::InertLockstepEntity;

    EnergyGridManager* getEGM() override { return &energyGridManager; }
    // Only a filter loader (the template's flag) has a filter.
    bool hasItemTemplateFilterInterface() override;
    TemplateFilterInterface* getItemTemplateFilterInterface(int32_t filterIdx) override;
    void sendClassVisibleEvents() override { refreshStateAndSendUpdateEvent(true); }

    // The host's initial configuration of a placed loader: its direction and, for a filter
    // loader, the filtered item (0 none).
    void setConfig(bool input, uint64_t filterItemTemplateId);
    // 1 missing foundation, 2 no building, 3 no belt, 4 no power, else 0 working.
    uint8_t computePanelState();
    // Sends the panel event when the state or the loader type changed since the last
    // one, or when forced.
    void refreshStateAndSendUpdateEvent(bool force);

    // 1 input (belt to building), 0 output.
    uint8_t isInput = 1;
    // Work left before the next move (10000 = one tick at full power).
    fpm tickProgress = 0;
    ILoaderInterface_Building* relatedBuilding = nullptr;
    ILoaderInterface_Belt* relatedBelt = nullptr;
    // 1 no conveyor at the belt position, 2 conveyor across, 3 conveyor along.
    uint8_t loaderType = 1;
    // Until the first building connection, which gives an automatic loader its direction.
    uint8_t isFirstRefresh = 1;
    // What loaderEntity_getLastItemMovedInfo reports; not saved.
    uint64_t lastItemMovedTickId = 0;
    uint16_t lastItemMovedRunningIdx = 0xFFFF;
    Int3 beltConnectionPos;
    Int3 buildingConnectionPos;
    EnergyGridManager energyGridManager;
    TemplateFilterInterface filterInterface;
    // The last panel event's values; they start at values that never occur, so that the
    // first refresh always sends. Not saved.
    int32_t lastSentState = -1000;
    uint8_t lastSentLoaderType = 255;
};

// The loaders of each chunk, whose panels the tick refreshes one chunk at a time.
extern PerChunkSet<LoaderEntity> loadersByChunk;
// Sends the panel of each of the chunk's loaders whose state changed, in ascending id.
void refreshLoaderPanels(const chunk_t& chunk);
