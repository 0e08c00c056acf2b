#pragma once
#include <cstdint>

#include "belts/BeltLineTemplates.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"
#include "foundation/Prefetch.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemBufferSlotData.h"
#include "logistics/LogisticsEntityManager.h"
#include "power/PowerConsumers.h"

struct ItemTemplate;
struct ReservedArea;

// What an end consumer's record holds in a form of its own: the rail piece, the item
// template and the take-off column by id, and the slot.
struct AL_EndConsumerRecordOwn {
    RailLineTemplateData railLineTemplateData;
    // 0 for none.
    uint64_t configuredItemTemplateId = 0;
    ItemBufferSlotData itemBuffer_content;
    // 0 for none.
    uint64_t reservedAreaId_takeOffPath = 0;
};

// An end consumer's members saved as they stand, among the record's keys in their order
// from the column's height on; the rail piece, the item template and the slot (written as
// an item buffer) stand before them (belts/BeltRecords.h).
struct AL_EndConsumerSaved {
    // Blocks from the top of the station to the top of the world.
    int32_t reservedAreaHeight = 0;
    int32_t reserveTakeOffPathTimer = 0;
    bool hasRegisteredLogisticsSystemData = false;

    using Fields = SavedFields<
        Field<"reservedAreaHeight", &AL_EndConsumerSaved::reservedAreaHeight, int32_t>,
        RecordField<"reservedAreaId_takeOffPath", &AL_EndConsumerRecordOwn::reservedAreaId_takeOffPath, uint64_t>,
        Field<"reserveTakeOffPathTimer", &AL_EndConsumerSaved::reserveTakeOffPathTimer, int32_t>,
        Field<"hasRegisteredLogisticsSystemData", &AL_EndConsumerSaved::hasRegisteredLogisticsSystemData, bool>>;
};

// The savegame record of an end consumer ("vec_assemblyLines_endConsumer").
struct AL_EndConsumerEntityData : BuildableEntityData, AL_EndConsumerRecordOwn, AL_EndConsumerSaved {};

#pragma pack(push, 1)
// What alEndConsumer_queryPollingData writes (25 bytes).
struct AL_EndConsumerPollingData {
    uint8_t header[6] = {};
    uint8_t unused[2] = {};
    uint64_t configuredItemTemplateId = 0;
    ItemBufferPollingData slot;
    // 1 when no take-off path is needed or it is reserved.
    uint8_t hasTakeOffPath = 0;
};
#pragma pack(pop)
static_assert(sizeof(AL_EndConsumerPollingData) == 25, "the host reads 25-byte records");

// The answers of alEndConsumer_setItemTemplate.
namespace AlEndConsumerResult {
constexpr uint32_t DONE = 0;
constexpr uint32_t NOT_ALLOWED = 1;
constexpr uint32_t NOT_EMPTY = 2;
constexpr uint32_t MISSING = 0xFFFFFFFF;
}  // namespace AlEndConsumerResult

// The end of an assembly line: every item that reaches the end of its piece, finished or
// not, leaves the game as one unit of its sell item in the station's one slot, which it
// offers to the transport drones. It keeps the column above it up to the top of the world
// reserved for their take-off (trying again every 300 ticks while something stands there)
// and takes no item before it holds it; with a full slot it stops and the line backs up.
class AL_EndConsumerEntity : public WithPowerConsumerManager<InertLockstepEntity, 2>, public AL_EndConsumerSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AL_END_CONSUMER;
    static constexpr int32_t TAKE_OFF_RETRY_TICKS = 300;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    bool hasLEM() override { return true; }
    LogisticsEntityManager* getLEM() override { return &logisticsEntityManager; }
    // Drones take the configured sell item; any other request is logged and refused.
    int32_t lem_pickUpItems(ItemTemplate* itemTemplate, int32_t count) override;
    int32_t lem_deliverItems(ItemTemplate* itemTemplate, int32_t count) override;
    // Its piece and segment, the drones' landing places, its power demand, the slot closed.
    void initializeNew(uint64_t additionalData01) override;
    // Reads an AL_EndConsumerEntityData; its segment must be restored already.
    void initFromSavegame(const BuildableEntityData& record) override;
    // Refused while the slot holds items (message 2107 to the local player).
    bool validateCustomDemolitionConditions(Character* character, QuorInventory* inventory, bool report) override;
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    // Whether the drones can take off: the station needs no column, or holds it.
    bool hasTakeOffPath() const { return reservedAreaHeight == 0 || takeOffArea != nullptr; }
    // The export's configuration (null: none), answered as AlEndConsumerResult.
    uint32_t setItemTemplate(ItemTemplate* itemTemplate);
    // Up to 9999 buffered items gone; how many.
    int32_t emptyItems();
    void fillSavegameRecord(AL_EndConsumerEntityData& record);
    void queryPollingData(AL_EndConsumerPollingData& data);
    uint32_t capacity() const;
    // What its tick reads of its own past its first line, for a walk to ask for ahead (its
    // tick uses no power).
    [[gnu::always_inline]] void prefetchOwnTickLines() const {
        prefetchLine(&reservedAreaHeight);
        prefetchLine(&hasRegisteredLogisticsSystemData);
        prefetchLine(&railLineTemplate.relatedSegment);
        prefetchLine(&configuredItemTemplate);
        prefetchLine(&itemBufferSlot);
        prefetchLine(reinterpret_cast<const char*>(&itemBufferSlot + 1) - 1);
        prefetchLine(&takeOffArea);
    }

    RailLineTemplate railLineTemplate{this};
    ItemTemplate* configuredItemTemplate = nullptr;
    ItemBufferSlot itemBufferSlot;
    // Beside the column's height and timer and the registration it saves as they stand
    // (AL_EndConsumerSaved).
    ReservedArea* takeOffArea = nullptr;
    LogisticsEntityManager logisticsEntityManager{this};

private:
    void closeSlot();
    void tryReserveTakeOffPath();
    // With the take-off path held: the slot's count offered to carriers (an empty slot
    // withdraws the offer).
    void offerSlot();
    // The front item of its piece into the slot; whether one was taken.
    bool consumeFrontItem();
};

extern const RecordOps AL_END_CONSUMER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs AL_END_CONSUMER_KIND = kindRow<AL_EndConsumerEntity>({
    .record = &AL_END_CONSUMER_RECORD,
    .sectionKey = {"vec_assemblyLines_endConsumer", SectionPart::MAIN, 38},
    .loadRank = 39,
});
