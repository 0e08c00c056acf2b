#pragma once
#include <array>
#include <cstdint>

#include "belts/AL_SplitterEntity.h"
#include "belts/AL_StationParts.h"
#include "belts/BeltLineTemplates.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "power/PowerConsumers.h"

// The savegame record of a merger ("vec_assemblyLines_merger").
struct AL_MergerEntityData : BuildableEntityData {
    RailLineTemplateData railLineTemplateData_input01;
    RailLineTemplateData railLineTemplateData_input02;
    RailLineTemplateData railLineTemplateData_input03;
    RailLineTemplateData railLineTemplateData_input01_internal;
    RailLineTemplateData railLineTemplateData_input02_internal;
    RailLineTemplateData railLineTemplateData_input03_internal;
    RailLineTemplateData railLineTemplateData_output;
    std::array<int32_t, 3> priorityByLane{};
    std::array<int32_t, 3> nextLaneByPriority{};
};

// Joins up to three assembly lines into one. Each input lane ends in an internal lane,
// three times as fast, that leads into the output (a link of the merger's own kind); one
// item at a time, chosen by lane priority as the splitter chooses its lanes, is lifted from
// the end of its input lane onto its internal lane once no internal lane holds one.
class AL_MergerEntity : public WithPowerConsumerManager<InertLockstepEntity, 2> {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AL_MERGER;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    // The input lanes, the internal lanes and the output, each with its segment; the
    // internal lanes linked into the output.
    void initializeNew(uint64_t additionalData01) override;
    // Reads an AL_MergerEntityData; its segments must be restored already.
    void initFromSavegame(const BuildableEntityData& record) override;
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    void fillSavegameRecord(AL_MergerEntityData& record);
    void queryPollingData(AL_LanePollingData& data);
    // Input lane 0 to 2, or its internal lane; another index is logged and answers null.
    RailLineTemplate* _getLaneByIdx(int32_t laneIdx, bool internal);

    RailLineTemplate railLineTemplate_output{this};
    RailLineTemplate railLineTemplate_input01{this};
    RailLineTemplate railLineTemplate_input02{this};
    RailLineTemplate railLineTemplate_input03{this};
    RailLineTemplate railLineTemplate_input01_internal{this};
    RailLineTemplate railLineTemplate_input02_internal{this};
    RailLineTemplate railLineTemplate_input03_internal{this};
    AlLanePriorities lanes;

private:
    // The seven pieces in the order of the record, the output last.
    std::array<RailLineTemplate*, 7> pieces();
};

extern const RecordOps AL_MERGER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs AL_MERGER_KIND = kindRow<AL_MergerEntity>({
    .record = &AL_MERGER_RECORD,
    .sectionKey = {"vec_assemblyLines_merger", SectionPart::MAIN, 39},
    .loadRank = 41,
});
