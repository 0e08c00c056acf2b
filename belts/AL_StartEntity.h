#pragma once
#include <cstdint>
#include <vector>

#include "belts/BeltLineTemplates.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"
#include "foundation/FixedPoint.h"
#include "foundation/Prefetch.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemBufferSlotData.h"
#include "power/PowerConsumers.h"

struct AssemblyLineObjectTemplate;
struct ItemTemplate;

// What a start station's record holds in a form of its own: the rail piece, the object
// template by id and the slot as a list of one.
struct AL_StartRecordOwn {
    RailLineTemplateData railLineTemplateData;
    // 0 for none.
    uint64_t configuredAlotId = 0;
    // At most one entry.
    std::vector<ItemBufferSlotData> itemBufferData_input;
};

// A start station's members saved as they stand, among the record's keys in their order;
// the slot's list follows them, written as an item buffer (belts/BeltRecords.h).
struct AL_StartSaved {
    fpm preChargedPower_kj = 0;

    using Fields = SavedFields<
        RecordField<"railLineTemplateData", &AL_StartRecordOwn::railLineTemplateData, RailLineTemplateData>,
        RecordField<"configuredAlotId", &AL_StartRecordOwn::configuredAlotId, uint64_t>,
        Field<"preChargedPower_kj", &AL_StartSaved::preChargedPower_kj, int64_t>>;
};

// The savegame record of a start station ("vec_assemblyLines_startEntities").
struct AL_StartEntityData : BuildableEntityData, AL_StartRecordOwn, AL_StartSaved {};

// What alStartEntity_queryPollingData writes (32 bytes).
#pragma pack(push, 1)
struct AL_StartEntityPollingData {
    // The common header: enabled, missing foundation, energy grid, power lines, and the two
    // power states.
    uint8_t header[6] = {};
    uint8_t unused[2] = {};
    uint64_t configuredAlotId = 0;
    int64_t preChargedPower_kj = 0;
    ItemBufferPollingData slot;
};
#pragma pack(pop)
static_assert(sizeof(AL_StartEntityPollingData) == 32, "the host reads 32-byte records");

// The head of an assembly line: configured with an object template, it collects the
// template's start item in its one slot (from the belts that feed it, up to 3, or from a
// player's quick insert), pre-charges up to twice the energy of one item, and whenever it
// holds an item, has the energy and its rail has 1125 free units at the back, turns the item
// into a new assembly-line item there. Without object template its slot is closed.
class AL_StartEntity : public WithPowerConsumerManager<InertLockstepEntity, 2>, public AL_StartSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AL_START;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    // Only with an object template: the player's start items into the slot.
    bool eventHandler_quickInsert(Character* character) override;
    // A player cannot take from the station.
    bool eventHandler_quickTake(Character*, bool*) override { return false; }
    // Its rail piece (output from the template's offsets, no input) and segment; the slot
    // closed.
    void initializeNew(uint64_t additionalData01) override;
    // Reads an AL_StartEntityData; its segment must be restored already.
    void initFromSavegame(const BuildableEntityData& record) override;
    // The building, the parts of the items on its rail, then the slot's items.
    bool populateDemolitionItems(ItemSet& items) override;
    // Its items go, its segment is unlinked and destroyed.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    void populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) override;
    ItemBufferSlot* getItemBufferSlotById(uint32_t bufferId) override;
    // The rail piece's hash plus the slot and the stored energy; not the object template.
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    // The player's choice of object template (null: none). Items in the slot go to the
    // character first; when they do not fit, message 1005 and nothing changes.
    void setAlot(Character& character, AssemblyLineObjectTemplate* alot);
    void fillSavegameRecord(AL_StartEntityData& record);
    void queryPollingData(AL_StartEntityPollingData& data);
    // The energy of one started item (kJ fixed point).
    fpm energyPerItem() const;
    // What its tick reads of its own past its first line, for a walk to ask for ahead; its
    // power consumer only while it charges, once the charge is in.
    [[gnu::always_inline]] void prefetchOwnTickLines() const {
        prefetchLine(&ccm);
        prefetchLine(&preChargedPower_kj);
        prefetchLine(&railLineTemplate.railSpeed_slotsPerTick);
        prefetchLine(&railLineTemplate.relatedSegment);
        prefetchLine(&configuredAlot);
        prefetchLine(&itemBufferSlot);
        prefetchLine(reinterpret_cast<const char*>(&itemBufferSlot + 1) - 1);
    }
    [[gnu::always_inline]] void prefetchChargingConsumer() const {
        if (preChargedPower_kj < 2 * energyPerItem()) {
            prefetchLine(powerConsumerManager.powerConsumer.get());
        }
    }

    RailLineTemplate railLineTemplate{this};
    // Beside the pre-charge it saves as it stands (AL_StartSaved).
    AssemblyLineObjectTemplate* configuredAlot = nullptr;
    ItemBufferSlot itemBufferSlot;

private:
    // A rail speed the pre-charge cannot divide by is logged once.
    bool speedErrorLogged = false;
    // The slot's lock for the configured object template.
    void lockSlot();
    void takeFromBelts(ItemTemplate* startItem);
    void preCharge();
};

extern const RecordOps AL_START_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs AL_START_KIND = kindRow<AL_StartEntity>({
    .record = &AL_START_RECORD,
    .sectionKey = {"vec_assemblyLines_startEntities", SectionPart::MAIN, 35},
    .loadRank = 36,
});
