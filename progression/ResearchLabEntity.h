#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "items/QuorInventory.h"
#include "items/QuorInventoryData.h"
#include "progression/SuperBuildingEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

// A research lab's members saved as they stand: its state, 4 from the first tick after
// the construction finished.
struct ResearchLabSaved {
    int32_t state = 0;

    using Fields = SavedFields<Field<"state", &ResearchLabSaved::state, int32_t>>;
};

// A research lab's record (an entry of "vec_researchLabs"); its inventory's record the
// lab checks on a load.
struct ResearchLabEntityData : SuperBuildingData, ResearchLabSaved {
    QuorInventoryData inventoryData;
};

#pragma pack(push, 1)
// What researchLabEntity_queryPollingData writes (16 bytes; bytes 2, 3, 6 and 7 are left
// as they were).
struct ResearchLabPollingData {
    uint8_t header[8] = {};
    int32_t state = 0;
    uint32_t itemCount = 0;
};
#pragma pack(pop)
static_assert(sizeof(ResearchLabPollingData) == 16, "the host reads a 16-byte lab record");

// A research lab: a super building that, once its stages are finished, stores science
// packs of its template's kind in a one-slot inventory of its own (registered under an
// inventory id, tag 0x02), filled by input loaders and the item events. The tick lists
// labs but never walks them: their tickUpdate, which the list keeps, is only ever called
// directly, so in play a lab's timed stage stays constructing and its state stays 0.
class ResearchLabEntity : public SuperBuildingEntity, public ResearchLabSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::RESEARCH_LAB;
    // Its placement rule: 0 when it fits, else the reason (buildings/PlacementRules.h).
    static uint8_t validatePlacement(const PlacementQuery& query);
    using SuperBuildingEntity::SuperBuildingEntity;

    // Index 0: the inventory.
    bool getInventoryAccessors(int32_t accessorIdx, uint64_t* inventoryId, QuorInventory** found) override;
    void initializeNew(uint64_t additionalData01) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(ResearchLabEntityData& record);
    // The super building's checks and the inventory's: at most one slot.
    static bool acceptsSavegameRecord(const ResearchLabEntityData& record);
    // The building's items, then the inventory's.
    bool populateDemolitionItems(ItemSet& items) override;
    // The super building's demolition, then the host hears of it.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    void onConstructionStageFinished() override;
    // Once finished: one science pack into the inventory while it has room.
    bool loader_tryAddItem(ItemTemplate* itemTemplate) override;

    void populatePollingData(ResearchLabPollingData* record) const;

    QuorInventory inventory;

private:
    void registerInventory();
};

extern const RecordOps RESEARCH_LAB_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs RESEARCH_LAB_KIND = kindRow<ResearchLabEntity>({
    .record = &RESEARCH_LAB_RECORD,
    .sectionKey = {"vec_researchLabs", SectionPart::MAIN, 21},
    .loadRank = 22,
    .validatePlacement = &ResearchLabEntity::validatePlacement,
});
