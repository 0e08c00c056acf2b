#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "foundation/FixedPoint.h"
#include "items/ItemBufferSlot.h"
#include "power/PowerConsumers.h"
#include "items/ItemBufferSlotData.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

struct ItemBufferMap;

#pragma pack(push, 1)
// What researchEntity_queryPollingData writes (28 bytes; byte 7 is left as it was).
struct ResearchEntityPollingData {
    uint8_t header[6] = {};
    uint8_t currentState = 0;
    uint8_t unused = 0;
    uint16_t researchEntityCount = 0;
    uint16_t researchEntitiesActiveThisTick = 0;
    // The research buildings' summed power satisfaction this tick, in percent.
    int32_t powerSatisfactionPercentSum = 0;
    // Each slot's buffered progress; 200 is one science item.
    std::array<uint8_t, 12> bufferedScienceProgress{};
};
#pragma pack(pop)
static_assert(sizeof(ResearchEntityPollingData) == 28, "the host reads 28-byte records");

namespace ResearchEntityState {
constexpr uint8_t NO_ACTIVE_RESEARCH = 0;
constexpr uint8_t NO_POWER = 1;
constexpr uint8_t SCIENCE_ITEM_NOT_TAKEN = 2;
constexpr uint8_t WAITING_FOR_SCIENCE_ITEMS = 3;
constexpr uint8_t RESEARCHING = 4;
}  // namespace ResearchEntityState

// A research building's members saved as they stand: its state, its record's last key.
struct ResearchSaved {
    uint8_t currentState = ResearchEntityState::NO_ACTIVE_RESEARCH;

    using Fields = SavedFields<Field<"currentState", &ResearchSaved::currentState, uint8_t>>;
};

// A research building's savegame record (an entry of "vec_researchEntities"); the common
// record's vec_lfb holds its two loader states. Its slots and buffered progress are lists
// the building checks on a load.
struct ResearchEntityData : BuildableEntityData, ResearchSaved {
    ItemBufferData itemBufferData_scienceItems;
    std::vector<int64_t> vec_bufferedScienceProgress_fpm;
};

// A research building: slot i holds science item i of its template; every tick it takes an
// item into its buffer where the buffer runs low and gives the active research a step of
// progress, scaled by its power satisfaction, from the buffers of the science items the
// research requires. A slot is locked to its science item once a recipe making the item is
// unlocked (checked at every completion); until then it carries flags 0x81.
class ResearchEntity : public WithPowerConsumerManager<InertLockstepEntity, 4>, public ResearchSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::RESEARCH;
    static constexpr size_t SCIENCE_SLOT_COUNT = 12;
    static constexpr uint8_t LOCKED_TO_NOTHING_FLAGS = 0x81;
    // Loaders stop at this many items in a slot.
    static constexpr uint16_t LOADED_ITEM_LIMIT = 3;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    void initializeNew(uint64_t additionalData01) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(ResearchEntityData& record);
    // Refuses buffered progress below 0, which no research building leaves.
    static bool acceptsSavegameRecord(const ResearchEntityData& record);
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    void populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) override;
    ItemBufferSlot* getItemBufferSlotById(uint32_t slotId) override;
    bool eventHandler_quickInsert(Character* character) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    // The record and, for a non-null array, min(count, 12) slot entries.
    void populatePollingData(ResearchEntityPollingData* record, ItemBufferPollingData* entries, int32_t count);

    // --- loaders ---
    // Its loaders bring science items and take nothing away.
    bool loader_canRemoveItem(ItemTemplate*) { return false; }
    ItemTemplate* loader_getRemovableItem() { return nullptr; }
    void loader_removeItem(ItemTemplate*) {}
    // One item into the first slot of its science item that holds at most 2 and takes it.
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() { return true; }

    std::array<ItemBufferSlot, SCIENCE_SLOT_COUNT> scienceItemSlots{};
    // Progress taken out of slot i's items and not yet given; one item is worth
    // SCIENCE_PROGRESS_PER_ITEM_FPM.
    std::array<fpm, SCIENCE_SLOT_COUNT> bufferedScienceProgress_fpm{};
    // The research manager's completion counter when the slot locks were last checked;
    // never a real one at first, so that the first tick checks them. Not saved.
    int32_t lastSeenCompletedResearchCounter = 2147483647;
    LoaderInterface_Building<ResearchEntity> loaderInterface{this};

private:
    // The template's science items that have a slot: at most 12.
    size_t usedScienceItemCount() const;
    void lockUnlockedScienceSlots();
    ItemBufferMap itemBufferMap();
};

extern const RecordOps RESEARCH_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs RESEARCH_KIND = kindRow<ResearchEntity>({
    .record = &RESEARCH_RECORD,
    .sectionKey = {"vec_researchEntities", SectionPart::MAIN, 43},
    .loadRank = 44,
});
