#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Prefetch.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemBufferSlotData.h"
#include "items/ItemSet.h"
#include "power/FuelUpgradeData.h"
#include "power/PowerConsumers.h"
#include "production/MachineEntity.h"
#include "entities/KindProcs.h"

struct ItemBufferMap;
struct CraftingRecipe;

// A producer's members saved as they stand: its craft and its state.
// It starts a cache line: the craft, and the recipe and satisfaction link after it, then
// lie on the one line of its own a crafting producer's tick reads.
struct alignas(64) ProducerSaved : CraftCycleSaved {
    // -1 no recipe, 0 working, 1 no power, 2 output blocked, 3 inputs missing.
    int32_t currentState = -1;

    using Fields = CraftCycleSaved::Fields::With<Field<"currentState", &ProducerSaved::currentState, int32_t>>;
};

// A producer's savegame record (an entry of the building manager's "vec_producers"); the
// common record's vec_lfb holds its two loader states.
struct ProducerEntityData : BuildableEntityData, ProducerSaved {
    ItemBufferData itemBuffer_input;
    ItemBufferData itemBuffer_output;
    // Spelled so in the file format; 0 without a recipe.
    uint64_t craftingReceiptId = 0;
};

#pragma pack(push, 1)
// What producerEntity_queryPollingData writes (56 bytes).
struct ProducerPollingData {
    // Enabled, missing foundation, energy-grid connection, pole lines, the two power states.
    uint8_t header[6] = {};
    uint8_t unused[2] = {};
    uint64_t recipeId = 0;
    int32_t currentState = -1;
    // Progress of the running craft, 0 to 1 (0 while none runs).
    float progress = 0.0f;
    // The solid or elemental fuel block; untouched for a building without fuel.
    uint8_t fuelBlock[32] = {};
};

// One IO fluid box of a producer's polling answer (8 bytes; the last two not written).
struct ProducerFluidBoxPollingData {
    float content_l = 0.0f;
    // 0xFFFF for none.
    uint16_t filterRunningIdx = 0xFFFF;
    uint8_t unused[2] = {};
};
#pragma pack(pop)
static_assert(sizeof(ProducerPollingData) == 56, "the host reads 56-byte records");
static_assert(sizeof(ProducerFluidBoxPollingData) == 8, "the host reads 8-byte fluid box entries");

// The answers of ProducerEntity::setTask.
namespace SetTaskResult {
constexpr int32_t DONE = 0;
constexpr int32_t FIXED_RECIPE = 1;
constexpr int32_t INVENTORY_FULL = 2;
constexpr int32_t TAG_NOT_ALLOWED = 3;
// Element inputs or outputs without IO boxes for them; also a recipe of more than 8 item
// inputs or outputs, which the slots cannot hold.
constexpr int32_t NOT_SUPPORTED = 4;
}  // namespace SetTaskResult

// A producer: crafts its one recipe from the items of its eight input slots and the fluids
// of its IO fluid boxes into its eight output slots and output boxes, progress scaled by
// its power satisfaction, the excess of a finished craft carried into the next. Recipe
// input and output i only ever sit in slot i. Loaders keep an input slot at up to three
// times the recipe amount; the loader states are refreshed after every change of a slot.
// It sleeps (work bit clear) while it has no recipe, misses inputs, cannot store a
// finished craft or has nothing to burn, and every event that can give it work wakes it.
// Each starts at a cache line: what its tick reads (its first line, its consumer manager
// and its craft) then lies on the same three lines of every producer.
class alignas(64) ProducerEntity : public MachineEntity<ProducerEntity>, public ProducerSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PRODUCER;
    static constexpr int32_t SLOT_COUNT = 8;
    using MachineEntity::MachineEntity;

    // What an upgrade carries into the new producer: enabled flag, recipe, buffered items
    // and fluids, and the fuel managers' items, fluids and energy. A running craft is lost.
    struct UpgradeData final : BuildingUpgradeData {
        explicit UpgradeData(ProducerEntity& old);
        void applyTo(BuildableEntity& successor) override {
            if (entityIdTag(successor.id) == TYPE_TAG) {
                static_cast<ProducerEntity&>(successor).applyUpgradeData(*this);
            }
        }

        bool isEnabled = true;
        CraftingRecipe* recipe = nullptr;
        ItemSet inputItems;
        ItemSet outputItems;
        // Fixed-point litres per element.
        std::vector<ElementAmount> inputFluids;
        std::vector<ElementAmount> outputFluids;
        FuelUpgradeData fuel;
    };
    // Restores what fits the new producer; the rest is lost.
    void applyUpgradeData(UpgradeData& data);
    std::unique_ptr<BuildingUpgradeData> captureUpgradeData() override { return std::make_unique<UpgradeData>(*this); }

    // --- the building operations ---
    // The 16 slots unused, the IO boxes waking it, loader states off, and a fixed recipe
    // of recipe mode 1 set.
    void initializeNew(uint64_t additionalData01) override;
    // From a ProducerEntityData; a bare common record leaves it as constructed.
    void initFromSavegame(const BuildableEntityData& record) override;
    // The base record, then its slots, recipe, progress, state and loader states.
    void fillSavegameRecord(ProducerEntityData& record);
    void itemBufferManualModificationCallback() override;
    void iofbModificationCallback(int32_t ioFluidBoxIdx, ElementTemplate* element, float litres) override;
    float iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx) override;
    bool eventHandler_quickInsert(Character* character) override;
    bool eventHandler_quickTake(Character* character, bool* inventoryFull) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    // What every tick reads and writes (MachineEntity::prefetchOwnTickLines): the craft,
    // with the recipe and the link on its line, so that a crafting producer reads no other
    // line of its own, nor its consumer manager's.
    using TickState = ProducerSaved;

    // --- the recipe ---
    // Sets or clears (null) the recipe, answered as SetTaskResult. A change returns the
    // buffered items to the character (refused whole when they do not fit, message 1005
    // to the local player) or drops them without one; fluids are dropped.
    int32_t setTask(CraftingRecipe* recipe, Character* character);
    // Fills the polling record and the two optional arrays; answers currentState. An
    // item-buffer array of another length than 16 is logged and only its entries written.
    int32_t populatePollingData(ProducerPollingData* record, ItemBufferPollingData* entries, int32_t entryCount,
                                ProducerFluidBoxPollingData* ioEntries, int32_t ioEntryCount);

    // --- the craft ---
    void tryStartProduction(uint64_t tick);
    bool tryFinishProduction();
    // The progress one craft of the recipe needs at the template's crafting speed (which
    // the caller checked is not 0).
    int64_t craftProgressTotal(const CraftingRecipe& recipe) const;
    // How many of output i a craft started at tick yields.
    static int32_t rollOutputCount(uint64_t entityId, uint64_t tick, uint64_t outputIdx, int32_t amount,
                                   uint32_t chance);

    // --- loaders ---
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    ItemTemplate* loader_getRemovableItem();
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() { return true; }
    // Input: some recipe input below three times its amount, or fewer than 3 fuel items.
    void setInputLoaderStateBasedOnInventoryCounts();
    // Output: residual items or any output item.
    void setOutputLoaderStateBasedOnInventoryCounts();

    // The consumer as solid or elemental fuel manager, or null when it is another kind.
    FuelManagerSolid* solidFuel();
    FuelManagerElemental* elementalFuel();

    // Beside the craft, on the line every tick reads.
    CraftingRecipe* craftingRecipe = nullptr;
    // Its grid's satisfaction level or its own consumer (SatisfactionLink), on the same
    // line: a producer on a grid reads no line of its consumer while it crafts.
    SatisfactionLink satisfactionLink;
    std::array<ItemBufferSlot, SLOT_COUNT> itemBuffer_input{};
    std::array<ItemBufferSlot, SLOT_COUNT> itemBuffer_output{};
    LoaderInterface_Building<ProducerEntity> loaderInterface{this};

private:
    friend class MachineEntity<ProducerEntity>;
    // Its item-buffer map: its own slots in map order and what it does where none is.
    ItemBufferMap itemBufferMap();
    // setTask without the fixed-recipe refusal.
    int32_t changeTask(CraftingRecipe* recipe, Character* character);
    // The work bit, for templates that sleep.
    void setHasWork(bool hasWork);
    // Written only when it changes: a craft under way then leaves its line clean.
    void setCurrentState(int32_t state) {
        if (currentState != state) {
            currentState = state;
        }
    }
    fpm powerSatisfaction();
    void setPermanentDemand(fpm kjPerTick);
    // Every slot unused: one stack, no lock, no player access.
    void resetSlots();
    // The IO fluid boxes that carry recipe fluids: not fuel boxes.
    template <typename Visit>
    void forEachRecipeFluidBox(Visit&& visit);
};

extern const RecordOps PRODUCER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs PRODUCER_KIND = kindRow<ProducerEntity>({
    .record = &PRODUCER_RECORD,
    .sectionKey = {"vec_producers", SectionPart::MAIN, 2},
    .loadRank = 5,
});
