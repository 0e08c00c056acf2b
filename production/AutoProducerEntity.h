#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "foundation/EntityRegistry.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemBufferSlotData.h"
#include "items/ItemSet.h"
#include "power/FuelUpgradeData.h"
#include "power/PowerConsumers.h"
#include "production/MachineEntity.h"
#include "production/ProducerEntity.h"
#include "entities/KindProcs.h"

struct ItemBufferMap;
struct CraftingRecipe;

// An auto producer's members saved as they stand: its craft and its error state.
// It starts a cache line, which the satisfaction link shares (AutoProducerEntity).
struct alignas(64) AutoProducerSaved : CraftCycleSaved {
    // AutoProducerError.
    uint8_t errorState = 0;

    using Fields = CraftCycleSaved::Fields::With<Field<"errorState", &AutoProducerSaved::errorState, uint8_t>>;
};

// An auto producer's savegame record (an entry of "vec_autoProducers"); the common record's
// vec_lfb holds its two loader states.
struct AutoProducerEntityData : BuildableEntityData, AutoProducerSaved {
    ItemBufferData itemBuffer_input;
    ItemBufferData itemBuffer_output;
    // 0 without a recipe.
    uint64_t craftingRecipeId = 0;
};

#pragma pack(push, 1)
// What autoProducerEntity_queryPollingData writes (56 bytes).
struct AutoProducerPollingData {
    uint8_t header[6] = {};
    uint8_t unused[2] = {};
    // 0 without a recipe.
    uint64_t recipeId = 0;
    uint8_t errorState = 0;
    uint8_t isInternallyProducing = 0;
    uint8_t unused2[2] = {};
    // Progress of the running craft, 0 to 1 (0 while none runs).
    float progress = 0.0f;
    // The solid or elemental fuel block; untouched for a building without fuel.
    uint8_t fuelBlock[32] = {};
};
#pragma pack(pop)
static_assert(sizeof(AutoProducerPollingData) == 56, "the host reads 56-byte records");

// The auto producer's errorState codes.
namespace AutoProducerError {
constexpr uint8_t NONE = 0;
constexpr uint8_t NO_USABLE_INPUT = 1;
constexpr uint8_t OUTPUTS_NOT_EMPTY = 2;
constexpr uint8_t NO_POWER = 3;
constexpr uint8_t OUTPUT_BLOCKED = 4;
}  // namespace AutoProducerError

// An auto producer: crafts whatever single-input recipe of its template's crafting tag the
// item in its one input slot names, into eight output slots. A new item switches the
// recipe only while every output slot is empty, so no output is ever lost. Otherwise it
// crafts, sleeps and wakes as the producer does (progress scaled by power, excess carried).
class AutoProducerEntity : public MachineEntity<AutoProducerEntity>, public AutoProducerSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AUTO_PRODUCER;
    static constexpr size_t OUTPUT_COUNT = 8;
    // The polling entries: the input slot, then the outputs.
    static constexpr int32_t POLLING_ENTRY_COUNT = 9;
    // What every tick reads and writes (MachineEntity::prefetchOwnTickLines).
    using TickState = AutoProducerSaved;
    using MachineEntity::MachineEntity;

    // What an upgrade carries into the new auto producer: enabled flag, recipe, input,
    // outputs and fuel. A running craft is lost.
    struct UpgradeData final : BuildingUpgradeData {
        explicit UpgradeData(AutoProducerEntity& old);
        void applyTo(BuildableEntity& successor) override {
            if (entityIdTag(successor.id) == TYPE_TAG) {
                static_cast<AutoProducerEntity&>(successor).applyUpgradeData(*this);
            }
        }

        bool isEnabled = true;
        CraftingRecipe* recipe = nullptr;
        ItemTemplate* inputItem = nullptr;
        uint32_t inputCount = 0;
        ItemSet outputItems;
        FuelUpgradeData fuel;
    };
    void applyUpgradeData(UpgradeData& data);
    std::unique_ptr<BuildingUpgradeData> captureUpgradeData() override { return std::make_unique<UpgradeData>(*this); }

    // --- the building operations ---
    // Input locked to the crafting tag (index 0, logged, when the tag is missing or its
    // index is 256 or more), outputs unused but slot 0, and wanting input.
    void initializeNew(uint64_t additionalData01) override;
    // From an AutoProducerEntityData; a bare common record leaves it as constructed.
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(AutoProducerEntityData& record);
    void itemBufferManualModificationCallback() override;
    void iofbModificationCallback(int32_t ioFluidBoxIdx, ElementTemplate* element, float litres) override;
    float iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx) override;
    bool eventHandler_quickInsert(Character* character) override;
    bool eventHandler_quickTake(Character* character, bool* inventoryFull) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    // Fills the record and, for a non-null array, at most entryCount of the 9 entries
    // (another count is logged); answers isInternallyProducing.
    bool populatePollingData(AutoProducerPollingData* record, ItemBufferPollingData* entries, int32_t entryCount,
                             ProducerFluidBoxPollingData* ioEntries, int32_t ioEntryCount);

    // --- the craft ---
    // The recipe the item makes under the template's tag, null when none is usable.
    CraftingRecipe* recipeForItem(const ItemTemplate& item) const;
    // Locks the outputs to the recipe's outputs (emptying them) and resets the progress.
    void setRecipe(CraftingRecipe* recipe);
    // Answers the error that keeps it from starting, NONE when it started or found too
    // few inputs.
    uint8_t tryStartProduction(uint64_t tick);
    bool tryFinishProduction();

    // --- loaders ---
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    ItemTemplate* loader_getRemovableItem();
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() { return true; }
    void setInputLoaderStateBasedOnInventoryCounts();
    void setOutputLoaderStateBasedOnInventoryCounts();

    FuelManagerSolid* solidFuel();
    FuelManagerElemental* elementalFuel();

    // Its grid's satisfaction level or its own consumer, on its tick state's line.
    SatisfactionLink satisfactionLink;
    ItemBufferSlot itemBuffer_input;
    std::array<ItemBufferSlot, OUTPUT_COUNT> itemBuffer_output{};
    CraftingRecipe* craftingRecipe = nullptr;
    LoaderInterface_Building<AutoProducerEntity> loaderInterface{this};

private:
    friend class MachineEntity<AutoProducerEntity>;
    // The tick's work; answers the error state it leaves.
    uint8_t advance(uint64_t tick);
    // Its item-buffer map: its own slots in map order and what it does where none is.
    ItemBufferMap itemBufferMap();
    // The output slot a loader may take from: the first in use that holds items (of the
    // item, when one is given).
    ItemBufferSlot* firstOfferingOutput(const ItemTemplate* itemTemplate);
};

extern const RecordOps AUTO_PRODUCER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs AUTO_PRODUCER_KIND = kindRow<AutoProducerEntity>({
    .record = &AUTO_PRODUCER_RECORD,
    .sectionKey = {"vec_autoProducers", SectionPart::MAIN, 45},
    .loadRank = 6,
});
