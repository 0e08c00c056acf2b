#pragma once
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"
#include "foundation/FixedPoint.h"
#include "foundation/Geometry.h"
#include "power/EnergyGridManager.h"
#include "world/PerChunkSet.h"

// What a loader's record holds in a form of its own: the two flags as booleans, the
// building and the conveyor by id (bound once every building exists) and the filter.
struct LoaderRecordOwn {
    bool isInput = true;
    uint64_t relatedBuildingEntityId = 0;
    uint64_t relatedBeltEntityId = 0;
    bool isFirstRefresh = true;
    // A record read without it has filter 0, none, not fixed.
    ItemFilterData filterInterfaceData;
};

// A loader's members saved as they stand, among the record's keys in their order. It
// starts a cache line: in a loader, what every tick reads follows it on that line.
struct alignas(64) LoaderSaved {
    // Work left before the next move (10000 = one tick at full power).
    fpm tickProgress = 0;
    // 1 no conveyor at the belt position, 2 conveyor across, 3 conveyor along.
    uint8_t loaderType = 1;

    using Fields = SavedFields<
        RecordField<"isInput", &LoaderRecordOwn::isInput, bool>,
        Field<"tickProgress", &LoaderSaved::tickProgress, int64_t>,
        RecordField<"relatedBuildingEntityId", &LoaderRecordOwn::relatedBuildingEntityId, uint64_t>,
        RecordField<"relatedBeltEntityId", &LoaderRecordOwn::relatedBeltEntityId, uint64_t>,
        Field<"loaderType", &LoaderSaved::loaderType, uint8_t>,
        RecordField<"isFirstRefresh", &LoaderRecordOwn::isFirstRefresh, bool>,
        RecordField<"filterInterfaceData", &LoaderRecordOwn::filterInterfaceData, ItemFilterData>>;
};

// The savegame record of a loader: the common record, then its own state.
struct LoaderEntityData : BuildableEntityData, LoaderRecordOwn, LoaderSaved {};

// A one-block building between a conveyor and another building that moves items one at a
// time: an input loader from the belt into the building, an output loader out of it onto
// the belt; a filter loader only its filter's item. At full power it moves one item every
// loaderTicksPerItem ticks (slower in proportion to the power satisfaction) and sleeps
// whenever it cannot move anything: without its building or its belt, while the building
// does not take (input) or offer (output) items, and while a filter loader has no filter.
// Its panel shows its state.
class alignas(64) LoaderEntity : public InertLockstepEntity, public ConnectedLoader, public LoaderSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::LOADER;
    // Its placement rule: 0 when it fits, else the reason (buildings/PlacementRules.h).
    static uint8_t validatePlacement(const PlacementQuery& query);
    // Once a load has made every building: binds each loader to the building and the conveyor
    // its record names.
    static void afterLoad(const KindProcs& kind, LoadedRecords records);
    using InertLockstepEntity::InertLockstepEntity;

    EnergyGridManager* getEGM() override { return &energyGridManager; }
    // Only a filter loader (the template's flag) has a filter.
    bool hasItemTemplateFilterInterface() override;
    TemplateFilterInterface* getItemTemplateFilterInterface(int32_t filterIdx) override;
    // Shows the new filter and sleeps or wakes by it.
    void onItemTemplateFilterChanged(int32_t filterIdx) override;
    // Its connection blocks, its idle demand, its chunk's loader set and its direction:
    // additionalData01 0 input, 2 output, any other value automatic.
    void initializeNew(uint64_t additionalData01) override;
    // Reads a LoaderEntityData; its building and conveyor are bound by
    // finalizeAfterSavegameLoad.
    void initFromSavegame(const BuildableEntityData& record) override;
    // Leaves its chunk, its building and its belt (the conveyor's feeders link again
    // afterwards, follow-up kind 2).
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    // Interaction kind 0 turns the direction around.
    void interactableObjectCallback(uint32_t interactionKind, Character* character,
                                    uint64_t characterNameHash) override;
    uint64_t calculateHash_entitySpecific() override;
    void onSurroundingsChanged() override;
    void onSurroundingsChanged_sendUpdates() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    void sendClassVisibleEvents() override { refreshStateAndSendUpdateEvent(true); }
    // Its own state, its template, its grid's energy system, its belt and its building.
    void prefetchTick() const override;
    bool asksAheadForTick() const override { return true; }

    // --- as its building sees it ---
    uint64_t connectedLoaderId() const override { return id; }
    uint8_t connectedLoaderIsInput() const override { return isInput; }
    void buildingLoaderStatesChanged() override { refreshSimulationState(); }
    void buildingReleasedLoader() override;

    // The belt's block (the template's belt offset) and the building's block (one behind
    // the loader).
    void refreshConnectionPositions();
    // Connects to the building at its building block unless connected: the building must
    // take loaders at the loader's height and at its position. The first connection gives
    // an automatic loader the building's direction.
    void refreshBuildingConnection();
    // Binds to the conveyor at its belt block unless bound; the loader type follows.
    void refreshBeltConnection();
    // Awake (sleep bit 4) while it has a building in the state its direction needs, a belt
    // and, for a filter loader, a filter.
    void refreshSimulationState();
    // Sends the panel event when the state or the loader type changed since the last
    // one, or when forced.
    void refreshStateAndSendUpdateEvent(bool force);
    void sendUpdateEventIfVisible(bool force);
    // The host's configuration: the direction and, for a filter loader, the filtered item
    // (0 or an unknown id: none). A configuration that changes nothing sends nothing.
    void setConfig(bool input, uint64_t filterItemTemplateId);
    // A new direction sleeps or wakes the loader and shows it when its chunk is visible;
    // the same direction changes nothing.
    void setDirection(bool input);
    // Binds the building and the conveyor the record names; a name that is gone (or that
    // names no conveyor) is logged and left unbound.
    void finalizeAfterSavegameLoad(const LoaderEntityData& record);
    void fillSavegameRecord(LoaderEntityData& record);
    // 1 missing foundation, 2 no building, 3 no belt, 4 no power, else 0 working.
    uint8_t computePanelState();
    bool isFilterLoader() const;

    // What every tick reads, on the line the progress and the type (LoaderSaved) start:
    // the flags fill the type's padding, then the belt, the building and the grid links
    // the consumer keeps at its start. A move's other reads and writes are on the next.
    // 1 input (belt to building), 0 output. Beside the progress and the type it saves as
    // they stand (LoaderSaved).
    uint8_t isInput = 1;
    // Until the first building connection, which gives an automatic loader its direction.
    uint8_t isFirstRefresh = 1;
    ILoaderInterface_Belt* relatedBelt = nullptr;
    LoaderInterfacePtr relatedBuilding;
    EnergyGridManager energyGridManager;
    // What loaderEntity_getLastItemMovedInfo reports; not saved.
    uint16_t lastItemMovedRunningIdx = 0xFFFF;
    uint64_t lastItemMovedTickId = 0;
    Int3 beltConnectionPos;
    Int3 buildingConnectionPos;
    TemplateFilterInterface filterInterface;
    // The last panel event's values; they start at values that never occur, so that the
    // first refresh always sends. Not saved.
    int32_t lastSentState = -1000;
    uint8_t lastSentLoaderType = 255;

private:
    // One item across when the building and the belt allow it; false when none moved.
    bool tryMove(uint64_t tick, ItemTemplate* filter);
    // A move: the working demand, the pace and what the last move reports.
    void finishMove(uint64_t tick, const ItemTemplate& itemTemplate, const char* runningIdxError);
    fpm idleDemandPerTick() const;
    bool isVisible() const;
};

// The loaders of each chunk, whose panels the tick refreshes one chunk at a time.
extern PerChunkSet<LoaderEntity> loadersByChunk;
// Sends the panel of each of the chunk's loaders whose state changed, in ascending id.
void refreshLoaderPanels(const chunk_t& chunk);

extern const RecordOps LOADER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs LOADER_KIND = kindRow<LoaderEntity>({
    .record = &LOADER_RECORD,
    .sectionKey = {"vec_loaders", SectionPart::MAIN, 7},
    .loadRank = 8,
    .validatePlacement = &LoaderEntity::validatePlacement,
    .afterLoad = &LoaderEntity::afterLoad,
});
