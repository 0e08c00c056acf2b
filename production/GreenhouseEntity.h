#pragma once
#include <array>
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemBufferSlotData.h"
#include "entities/parts/PowerConsumerManager.h"
#include "production/MachineEntity.h"
#include "production/ProducerEntity.h"
#include "entities/KindProcs.h"

struct ItemBufferMap;

// A greenhouse's members saved as they stand: its growth and its error state.
// It starts a cache line, which the satisfaction link shares (GreenhouseEntity).
struct alignas(64) GreenhouseSaved {
    int64_t tickProgressTotal = 0;
    int64_t tickProgress = 0;
    bool isInternallyProducing = false;
    uint8_t errorState = 0;
    // -1 until the first finish attempt of a growth draws one.
    int64_t doubleOutputRandomNumber = -1;

    using Fields = SavedFields<Field<"tickProgressTotal", &GreenhouseSaved::tickProgressTotal, int64_t>,
                               Field<"tickProgress", &GreenhouseSaved::tickProgress, int64_t>,
                               Field<"isInternallyProducing", &GreenhouseSaved::isInternallyProducing, bool>,
                               Field<"errorState", &GreenhouseSaved::errorState, uint8_t>,
                               Field<"doubleOutputRandomNumber", &GreenhouseSaved::doubleOutputRandomNumber, int64_t>>;
};

// A greenhouse's savegame record (an entry of "vec_greenhouses"); the common record's
// vec_lfb holds its two loader states.
struct GreenhouseEntityData : BuildableEntityData, GreenhouseSaved {
    ItemBufferData itemBuffer_input;
    ItemBufferData itemBuffer_output;
    // 0 without a seed.
    uint64_t seedItemTemplateId = 0;
};

#pragma pack(push, 1)
// What greenhouseEntity_queryPollingData writes (20 bytes).
struct GreenhousePollingData {
    uint8_t header[6] = {};
    uint8_t errorState = 0;
    uint8_t isInternallyProducing = 0;
    // 0 without a seed.
    uint64_t seedItemId = 0;
    float progress = 0.0f;
};
#pragma pack(pop)
static_assert(sizeof(GreenhousePollingData) == 20, "the host reads 20-byte records");

namespace GreenhouseError {
constexpr uint8_t NONE = 0;
constexpr uint8_t NO_SEED = 1;
constexpr uint8_t NO_POWER = 3;
constexpr uint8_t OUTPUT_BLOCKED = 4;
}  // namespace GreenhouseError

// A greenhouse: grows one seed with its template's item and fluid inputs into one or two
// seeds of the same kind. The double-output roll is drawn at the first finish attempt and
// kept while the output is blocked, so retrying never rerolls. Loaders keep the seed slot
// at 3 and each input at three growths.
class GreenhouseEntity : public MachineEntity<GreenhouseEntity>, public GreenhouseSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::GREENHOUSE;
    static constexpr size_t INPUT_SLOT_COUNT = 5;
    static constexpr int32_t POLLING_ENTRY_COUNT = 6;
    // What every tick reads and writes (MachineEntity::prefetchOwnTickLines).
    using TickState = GreenhouseSaved;
    using MachineEntity::MachineEntity;

    void initializeNew(uint64_t additionalData01) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(GreenhouseEntityData& record);
    void itemBufferManualModificationCallback() override;
    void iofbModificationCallback(int32_t ioFluidBoxIdx, ElementTemplate* element, float litres) override;
    float iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx) override;
    bool eventHandler_quickInsert(Character* character) override;
    bool eventHandler_quickTake(Character* character, bool* inventoryFull) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    // Fills the record and, for a non-null array, the seed slot, the used inputs and the
    // output, at most entryCount of them (another count than 6 is logged); answers growing.
    bool populatePollingData(GreenhousePollingData* record, ItemBufferPollingData* entries, int32_t entryCount,
                             ProducerFluidBoxPollingData* ioEntries, int32_t ioEntryCount);

    // The roll of a first finish attempt in the tick, 0 to 99.
    static int64_t doubleOutputRoll(uint64_t tick);
    // Answers the error that keeps it from starting, NONE when it started or found too
    // few inputs.
    uint8_t tryStartProduction();
    bool tryFinishProduction(uint64_t tick);

    // --- loaders ---
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    ItemTemplate* loader_getRemovableItem();
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() { return true; }
    void setInputLoaderStateBasedOnInventoryCounts();
    void setOutputLoaderStateBasedOnInventoryCounts();

    // The template's item inputs that have a slot: at most 4.
    size_t usedInputCount() const;

    // Its grid's satisfaction level or its own consumer, on its tick state's line.
    SatisfactionLink satisfactionLink;
    std::array<ItemBufferSlot, INPUT_SLOT_COUNT> itemBuffer_input{};
    ItemBufferSlot itemBuffer_output;
    ItemTemplate* seedItemTemplate = nullptr;
    LoaderInterface_Building<GreenhouseEntity> loaderInterface{this};

private:
    friend class MachineEntity<GreenhouseEntity>;
    // The tick's work; answers the error state it leaves.
    uint8_t advance(uint64_t tick);
    // Its item-buffer map: its own slots in map order and what it does where none is.
    ItemBufferMap itemBufferMap();
};

extern const RecordOps GREENHOUSE_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs GREENHOUSE_KIND = kindRow<GreenhouseEntity>({
    .record = &GREENHOUSE_RECORD,
    .sectionKey = {"vec_greenhouses", SectionPart::MAIN, 53},
    .loadRank = 57,
});
