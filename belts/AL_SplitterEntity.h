#pragma once
#include <array>
#include <cstdint>

#include "belts/AL_StationParts.h"
#include "belts/BeltLineTemplates.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "power/PowerConsumers.h"

// The savegame record of a splitter ("vec_assemblyLines_splitter").
struct AL_SplitterEntityData : BuildableEntityData {
    RailLineTemplateData railLineTemplateData_input;
    RailLineTemplateData railLineTemplateData_output01;
    RailLineTemplateData railLineTemplateData_output02;
    RailLineTemplateData railLineTemplateData_output03;
    std::array<int32_t, 3> priorityByLane{};
    std::array<int32_t, 3> nextLaneByPriority{};
};

// Spreads one assembly line over three lanes: the input's front item, once it stops at
// the end of its piece, is lifted onto an empty lane of the highest priority that has one,
// the lanes of a priority taking turns; with every lane busy the input backs up. The lanes
// run three times as fast as the input.
class AL_SplitterEntity : public WithPowerConsumerManager<InertLockstepEntity, 2> {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AL_SPLITTER;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    // The three lanes, then the input, each with its segment.
    void initializeNew(uint64_t additionalData01) override;
    // Reads an AL_SplitterEntityData; its segments must be restored already.
    void initFromSavegame(const BuildableEntityData& record) override;
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    void fillSavegameRecord(AL_SplitterEntityData& record);
    void queryPollingData(AL_LanePollingData& data);
    // The lane's piece (0 to 2).
    RailLineTemplate& lane(int32_t laneIdx);

    RailLineTemplate railLineTemplate_input{this};
    RailLineTemplate railLineTemplate_output01{this};
    RailLineTemplate railLineTemplate_output02{this};
    RailLineTemplate railLineTemplate_output03{this};
    AlLanePriorities lanes;
};

extern const RecordOps AL_SPLITTER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs AL_SPLITTER_KIND = kindRow<AL_SplitterEntity>({
    .record = &AL_SPLITTER_RECORD,
    .sectionKey = {"vec_assemblyLines_splitter", SectionPart::MAIN, 40},
    .loadRank = 40,
});
