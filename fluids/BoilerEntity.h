#pragma once
#include <cstddef>
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "power/PowerConsumers.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

class FluidBox;
class IOFluidBox;

// A boiler's members saved as they stand: whether the last tick converted fluid, saved
// as its state.
struct BoilerSaved {
    uint8_t workedThisTick = 0;

    using Fields = SavedFields<Field<"state", &BoilerSaved::workedThisTick, uint8_t>>;
};

// A boiler's savegame record (an entry of "vec_boilerData"); the common record's vec_lfb
// holds its two loader states, its fuel and boxes stand in the common record too.
struct BoilerEntityData : BuildableEntityData, BoilerSaved {};

// What boilerEntity_queryPollingData writes (64 bytes).
struct BoilerPollingData {
    // Enabled, missing foundation, energy-grid connection, pole lines, the two power states.
    uint8_t header[6] = {};
    uint8_t unused0[2] = {};
    // The solid or elemental fuel block; untouched for a boiler on grid power.
    uint8_t fuelBlock[32] = {};
    float output_l = 0.0f;
    // Running indices, 0xFFFF for none.
    uint16_t outputFilterRunningIdx = 0xFFFF;
    uint8_t unused1[2] = {};
    float input_l = 0.0f;
    float inputCapacity_l = 0.0f;
    uint16_t inputContentRunningIdx = 0xFFFF;
    uint16_t inputFilterRunningIdx = 0xFFFF;
    uint8_t workedThisTick = 0;
    uint8_t unused2[3] = {};
};
static_assert(offsetof(BoilerPollingData, fuelBlock) == 8 && offsetof(BoilerPollingData, output_l) == 40 &&
                  offsetof(BoilerPollingData, input_l) == 48 && offsetof(BoilerPollingData, inputContentRunningIdx) == 56 &&
                  offsetof(BoilerPollingData, workedThisTick) == 60 && sizeof(BoilerPollingData) == 64,
              "the host reads the boiler's record at these offsets");

// A boiler: turns the input element of its one pipe fluid box into the output element of
// its IO box 0, at the template's rates per second scaled by its power satisfaction and
// by the share of one tick's conversion that input and output room allow. Its consumer is
// whatever the template asks for (grid, pole grid, solid fuel from loaders and players,
// or a fuel fluid); the draw follows the share, not the satisfaction.
class BoilerEntity : public WithPowerConsumerManager<InertLockstepEntity, 4>, public BoilerSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BOILER;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    // --- the building operations ---
    // Checks the boxes, filters the pipe box to the input and IO box 0 to the output.
    void initializeNew(uint64_t additionalData01) override;
    // Checks the boxes; the worked flag and the loader states from the record (a record
    // without loader states is logged, both off).
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(BoilerEntityData& record);
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    bool eventHandler_quickInsert(Character* character) override;
    bool eventHandler_quickTake(Character* character, bool* inventoryFull) override;
    void populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) override;
    ItemBufferSlot* getItemBufferSlotById(uint32_t slotId) override;
    void itemBufferManualModificationCallback() override;
    float iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    void populatePollingData(BoilerPollingData* record);

    // --- loaders: solid fuel in, its residue out; nothing without solid fuel ---
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    ItemTemplate* loader_getRemovableItem();
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() { return true; }
    // Input while fewer than 3 fuel items; output while residue waits.
    void refreshInputLoaderState();
    void refreshOutputLoaderState();

    // The consumer as solid fuel manager, or null.
    FuelManagerSolid* solidFuel();
    // The pipe box the input comes from and the IO box the output goes to, or null.
    FluidBox* inputBox();
    IOFluidBox* outputBox();

    LoaderInterface_Building<BoilerEntity> loaderInterface{this};

private:
    // Logs a template whose IO box 0 is no plain output or that has not one pipe box.
    void checkConfiguration();
};

extern const RecordOps BOILER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs BOILER_KIND = kindRow<BoilerEntity>({
    .record = &BOILER_RECORD,
    .sectionKey = {"vec_boilerData", SectionPart::MAIN, 50},
    .loadRank = 49,
});
