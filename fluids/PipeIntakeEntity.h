#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "world/LiquidSystem.h"
#include "entities/KindProcs.h"

class IOFluidBox;
struct ElementTemplate;

struct PipeIntakeEntityData : BuildableEntityData {
    // 0 for none.
    uint64_t elementTemplateId = 0;
};

// What pipeIntakeEntity_queryPollingData hands the host.
struct PipeIntakePollingData {
    uint8_t header[6] = {};
};

// A pipe intake: watches the terrain liquid of its cell and produces that liquid's element
// into its IO box 0 at the box's rate, from where the box's own output transfer pushes it
// into the pipe. The terrain liquid is only read, never used up. Each change the liquid
// system reports sets the element anew (and empties the box when liquid is found).
class PipeIntakeEntity : public InertLockstepEntity, public LiquidObserver {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PIPE_INTAKE;
    using InertLockstepEntity::InertLockstepEntity;

    // Registers the watcher and evaluates the liquid at once.
    void initializeNew(uint64_t) override;
    // Registers the watcher; the saved element stands until the next change.
    void initFromSavegame(const BuildableEntityData& record) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    // The last cell with liquid decides the element; without any the element is none and
    // the box keeps its filter and content.
    void OnLiquidChanged(LiquidSystem* system) override;

    void populatePollingData(PipeIntakePollingData* record);
    void fillSavegameRecord(PipeIntakeEntityData& record);

    // Null until it registers with the liquid system.
    LiquidObserverHandle* liquidSystemRegistration = nullptr;
    // The element of the liquid found at the intake; none produces nothing.
    ElementTemplate* element = nullptr;

private:
    void registerObserver();
    IOFluidBox* productionBox();
};

extern const RecordOps PIPE_INTAKE_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs PIPE_INTAKE_KIND = kindRow<PipeIntakeEntity>({
    .record = &PIPE_INTAKE_RECORD,
    .sectionKey = {"vec_pipeIntakeData", SectionPart::MAIN, 51},
    .loadRank = 50,
});
