#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "entities/SavedFields.h"
#include "foundation/FixedPoint.h"
#include "templates/BuildingTypeSpecificData.h"

struct ItemTemplate;

namespace SuperBuildingState {
// Collecting the items of level `level` + 1.
constexpr int32_t COLLECTING = 0;
// Every item of the next level delivered.
constexpr int32_t DELIVERED = 1;
// The stage's construction time runs.
constexpr int32_t CONSTRUCTING = 2;
// The stage's time has run out; the start-or-finish event finishes it.
constexpr int32_t TIME_RUN_OUT = 3;
// The last level stands.
constexpr int32_t FINISHED = 4;
}  // namespace SuperBuildingState

// What the super buildings' record holds apart from the building: the level and the
// remaining time, which a load checks before the building is made.
struct SuperBuildingRecordOwn {
    int32_t level = 0;
    int64_t constructionTimeRemainingMs_fpm = 0;
};

// A super building's members saved as they stand, among the record's keys in their order.
struct SuperBuildingSaved {
    int32_t currentState = SuperBuildingState::COLLECTING;
    // Delivered items toward the next level by item template id.
    std::map<uint64_t, uint32_t> map_inventory;

    using Fields = SavedFields<
        RecordField<"level", &SuperBuildingRecordOwn::level, int32_t>,
        Field<"currentState", &SuperBuildingSaved::currentState, int32_t>,
        RecordField<"constructionTimeRemainingMs_fpm", &SuperBuildingRecordOwn::constructionTimeRemainingMs_fpm,
                    int64_t>,
        Field<"map_inventory", &SuperBuildingSaved::map_inventory, std::map<uint64_t, uint32_t>>>;
};

// The common record of the super buildings ("SuperBuildingData").
struct SuperBuildingData : BuildableEntityData, SuperBuildingRecordOwn, SuperBuildingSaved {
    // The record's own loader states, one pair; it hides the common record's list, which
    // a super building leaves empty.
    std::vector<LoaderStateData> vec_lfb;
};

struct GenericSuperBuildingEntityData : SuperBuildingData {};

// What the static-method callback hears from the super buildings.
namespace SuperBuildingStaticMethod {
// A demolition dropped refunded items at the building.
constexpr int32_t REFUND_DROPPED = 4;
// A research lab finished a stage or was demolished.
constexpr int32_t RESEARCH_LAB_CHANGED = 5;
}  // namespace SuperBuildingStaticMethod

#pragma pack(push, 1)
// What superBuildingEntity_queryConstructionPollingData writes (40 bytes; bytes 2, 3, 6
// and 7 are left as they were).
struct SuperBuildingConstructionPollingData {
    uint8_t header[8] = {};
    int64_t constructionTimeRemainingMs_fpm = 0;
    uint64_t inventoryHash = 0;
    // The building's address, the handle superBuildingEntity_tryGetInventoryEntry takes.
    uint64_t entityAddress = 0;
    int32_t level = 0;
    int32_t currentState = 0;
};
#pragma pack(pop)
static_assert(sizeof(SuperBuildingConstructionPollingData) == 40, "the host reads a 40-byte record");

// The base of the buildings that are built in construction stages (the research lab and
// the generic super building). For each level in turn the players deliver its items (by
// hand or through input loaders), start the stage's timer and, once it has run out, finish
// the stage; after the last level the building stands. Level -1 is a new building's: it
// collects level 0's items. A level outside the template's list (a template without levels,
// a save of other content) is never read: its deliveries and start do nothing, logged.
class SuperBuildingEntity : public InertLockstepEntity, public SuperBuildingSaved {
public:
    using InertLockstepEntity::InertLockstepEntity;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    void initializeNew(uint64_t additionalData01) override;
    // From a SuperBuildingData; a record without its loader-state pair gets both states
    // off (logged).
    void initFromSavegame(const BuildableEntityData& record) override;
    void toSavegame(SuperBuildingData& record);
    void fillSavegameRecord(GenericSuperBuildingEntityData& record) { toSavegame(record); }
    // Refuses a level a finished stage could not raise and a remaining time the tick could
    // take below the 64-bit range. Delivered items naming no item template are kept (and
    // hashed); a refund passes over them.
    static bool acceptsSavegameRecord(const SuperBuildingData& record);
    // With the template's refund switch, the finished levels' items and the delivered ones
    // go to the character, what does not fit (all of it without a character) is dropped
    // at the building. A demolition into an inventory (an upgrade) refunds no levels.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;
    // Counts the stage time down while a stage is constructing.
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    // --- the added operations ---
    // In state 3: the next level stands; the building collects for the one after it or is
    // finished, and the host hears of it.
    virtual void onConstructionStageFinished();
    virtual bool loader_isInputByDefault() { return true; }
    virtual bool loader_canRemoveItem(ItemTemplate*) { return false; }
    virtual ItemTemplate* loader_getRemovableItem() { return nullptr; }
    virtual void loader_removeItem(ItemTemplate*) {}
    // One item of the next level's requirements that is still missing.
    virtual bool loader_tryAddItem(ItemTemplate* itemTemplate);

    // --- the player's events (the exports check the id) ---
    // At most a stack of the item from the character toward the next level.
    void addResources(uint64_t characterNameHash, uint64_t itemTemplateId);
    // At most a stack of delivered items back to the character.
    void removeResources(uint64_t characterNameHash, uint64_t itemTemplateId);
    // Every missing item of the next level the character holds.
    void quickInsert(uint64_t characterNameHash);
    // Starts the stage's timer once everything is delivered, or finishes a stage whose
    // time has run out.
    void startOrFinishConstruction();

    // The last level stands (level >= levels - 1).
    bool isConstructionFinished() const;
    void populateConstructionPollingData(SuperBuildingConstructionPollingData* record) const;
    // The fold of the delivered items in ascending item id.
    uint64_t inventoryHash() const;
    // The delivered count of the item, 0 when none.
    uint32_t deliveredCount(uint64_t itemTemplateId) const;
    // The living super building at the address the host was handed for it, or null: host
    // pointers are checked before they are followed.
    static SuperBuildingEntity* findByAddress(uint64_t address);

    // Beside its state and delivered items, saved as they stand (SuperBuildingSaved): its
    // level, -1 before the first stage.
    int32_t level = -1;
    // 10000 to the millisecond.
    fpm constructionTimeRemainingMs_fpm = 0;
    LoaderInterface_Building<SuperBuildingEntity> loaderInterface{this};

protected:
    // The level `level` + 1 of the template, or null (logged with the caller's name) when
    // the list has none such.
    const BuildingTypeSpecificData::SuperBuildingLevel* nextLevel(const char* caller) const;
    // State 1 when every requirement of the next level is delivered, else 0; the input
    // loaders take items only while some are missing. Only in states 0 and 1.
    void refreshCurrentStateBasedOnInventoryContent();
    // The demolition's common steps: the loaders let go, then the base's.
    void tearDown(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp);
    // The refund of the level items (the template's switch): into the character as far as
    // it fits beside the building's own refund, the rest dropped.
    void refundLevelItems(Character* character);
};
