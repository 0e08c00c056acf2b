#pragma once
#include <cstdint>

#include "entities/BuildableEntity.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/EnergyGridManager.h"
#include "world/PerChunkSet.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

class FluidBox;
class IPipeLoaderInterface_Building;

// A pipe loader's element filter as saved.
struct ElementFilterData {
    int32_t filterIdx = 0;
    // 0 for none.
    uint64_t elementTemplateId = 0;
    bool isFixed = false;
};

// What a pipe loader's record holds in a form of its own: what it is connected to, by id
// (written for the reader's sake: a load connects again through the surroundings
// refresh), and its element filter, checked against the templates on a load.
struct PipeLoaderRecordOwn {
    uint64_t relatedEntityId = 0;
    uint64_t relatedFluidBoxParentEntityId = 0;
    uint32_t relatedFluidBoxTemplateDataIdx = 0;
    ElementFilterData elementFilterData;
};

// A pipe loader's members saved as they stand, among the record's keys in their order.
struct PipeLoaderSaved {
    bool isInput = false;
    // Until the first refresh that finds no building connected yet: the building's default
    // direction applies on that refresh only.
    bool isFirstRefresh = true;

    using Fields = SavedFields<
        Field<"isInput", &PipeLoaderSaved::isInput, bool>,
        RecordField<"relatedEntityId", &PipeLoaderRecordOwn::relatedEntityId, uint64_t>,
        RecordField<"relatedFluidBoxParentEntityId", &PipeLoaderRecordOwn::relatedFluidBoxParentEntityId, uint64_t>,
        RecordField<"relatedFluidBoxTemplateDataIdx", &PipeLoaderRecordOwn::relatedFluidBoxTemplateDataIdx,
                    uint32_t>,
        RecordField<"elementFilterData", &PipeLoaderRecordOwn::elementFilterData, ElementFilterData>,
        Field<"isFirstRefresh", &PipeLoaderSaved::isFirstRefresh, bool>>;
};

// A pipe loader's record.
struct PipeLoaderEntityData : BuildableEntityData, PipeLoaderRecordOwn, PipeLoaderSaved {};

// A pipe loader: stands between a pipe and a building that offers the pipe-loader
// interface, with a direction and an element filter the player sets, on energy-grid
// power. It finds the building at its template's building cell (at the building's loader
// height) and the pipe's box at its pipe cell, and shows its state (working, missing
// foundation, no building, no pipe, no power). No building moves fluid through it yet.
class PipeLoaderEntity : public InertLockstepEntity, public PipeLoaderSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PIPE_LOADER;
    using InertLockstepEntity::InertLockstepEntity;

    EnergyGridManager* getEGM() override { return &energyGridManager; }
    bool hasElementTemplateFilterInterface() override { return true; }
    TemplateFilterInterface* getElementTemplateFilterInterface(int32_t) override { return &elementFilter; }
    void onElementTemplateFilterChanged(int32_t filterIdx) override;
    void sendClassVisibleEvents() override { refreshStateAndSendUpdateEvent(true); }

    // The standing power demand and the chunk's registration.
    void initializeNew(uint64_t) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    // With 0 the direction turns round; other kinds do nothing.
    void interactableObjectCallback(uint32_t interactionKind, Character* character,
                                    uint64_t characterNameHash) override;
    uint64_t calculateHash_entitySpecific() override;
    // Connects the building (once) and the pipe's box (anew each time).
    void onSurroundingsChanged() override;
    void onSurroundingsChanged_sendUpdates() override { sendStateEventIfVisible(false); }

    // 1 missing foundation, 2 no building, 3 no pipe, 4 no power, else 0 working.
    uint8_t computeStateCode();
    // Sends the state when it changed since the last sending, or when forced.
    void refreshStateAndSendUpdateEvent(bool force);
    // The direction and the filter's element (0 or unknown: none); what is already so
    // sends nothing.
    void setConfig(bool input, uint64_t elementTemplateId);
    // In the simulation container only with a building that agrees, a pipe and a filter.
    void refreshSleepState();
    void sendStateEventIfVisible(bool force);
    void fillSavegameRecord(PipeLoaderEntityData& record);

    // Beside its direction and first-refresh mark, saved as they stand (PipeLoaderSaved).
    IPipeLoaderInterface_Building* relatedBuilding = nullptr;
    FluidBox* relatedPipeFluidBox = nullptr;
    EnergyGridManager energyGridManager;
    TemplateFilterInterface elementFilter;
    int32_t filterIdx = 0;
    // The last event's state; -1000 never occurs, so the first refresh always sends.
    // Not saved.
    int32_t lastSentState = -1000;

private:
    void connectBuilding();
    void connectPipeBox();
};

// The pipe loaders of each chunk, whose panels the tick refreshes one chunk at a time.
extern PerChunkSet<PipeLoaderEntity> pipeLoadersByChunk;
// Sends the panel of each of the chunk's pipe loaders whose state changed, in ascending id.
void refreshPipeLoaderPanels(const chunk_t& chunk);

extern const RecordOps PIPE_LOADER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs PIPE_LOADER_KIND = kindRow<PipeLoaderEntity>({
    .record = &PIPE_LOADER_RECORD,
    .sectionKey = {"vec_pipeLoaders", SectionPart::MAIN, 8},
    .loadRank = 13,
});
