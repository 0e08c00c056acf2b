#pragma once
#include <array>
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "entities/SavedFields.h"
#include "foundation/FixedPoint.h"
#include "production/BlastFurnaceHopper.h"
#include "entities/KindProcs.h"

struct BlastFurnaceMode;
struct ElementTemplate;
class IOFluidBox;

// Enable and disable refusals of the blast furnace beyond the modular base's.
namespace BlastFurnaceCode {
constexpr uint16_t NO_MODE = 3011;
constexpr uint16_t SHUTDOWN_RUNNING = 3012;
constexpr uint16_t TOO_FEW_BELT_INPUTS = 3013;
constexpr uint16_t TOO_FEW_FLUID_OUTPUTS = 3014;
constexpr uint16_t NO_HOT_AIR_INPUT = 3015;
}  // namespace BlastFurnaceCode

// Tick status bits of the polling record.
namespace BlastFurnaceStatus {
constexpr uint8_t CONVERTED = 1;
constexpr uint8_t SHORT_OF_HOT_AIR = 2;
}  // namespace BlastFurnaceStatus

#pragma pack(push, 1)
// What the host reads of a furnace: 171 bytes; bytes 2, 3, 6 and 7 are left as they were.
struct BlastFurnacePollingData {
    uint8_t isEnabled = 0;
    uint8_t isMissingFoundation = 0;
    uint8_t notWritten1[2] = {};
    uint8_t clearedPowerStates[2] = {};
    uint8_t notWritten2[2] = {};
    uint64_t modeId = 0;
    int64_t speedBonusFromTowers = 0;
    int64_t hotAirConsumptionIncreaseFromTowers = 0;
    int64_t temperature = 0;
    float amountContent = 0.0f;
    float amountContentMax = 0.0f;
    int32_t itemCounts[4] = {};
    int32_t maxItemCounts[4] = {};
    float outputBufferContent[4] = {};
    float outputBufferContentMax[4] = {};
    int64_t hotAirTaken = 0;
    int64_t conversionSpeed = 0;
    int64_t wasteGasLost = 0;
    int64_t wasteGasDrained = 0;
    int64_t shutdown_slagBuffer = 0;
    int64_t shutdown_slagBufferTotal = 0;
    int32_t shutdownTimer_ticksLeft = 0;
    int32_t shutdownTimer_ticksTotal = 0;
    uint8_t shutdownProcedureActive = 0;
    uint8_t baseEntityFlags = 0;
    uint8_t tickStatusBits = 0;
};
#pragma pack(pop)
static_assert(sizeof(BlastFurnacePollingData) == 171, "the host reads a 171-byte blast furnace record");

struct BlastFurnaceHopperData {
    int32_t amountToAddToBlastFurnacePerHopperLoad = 0;
    std::array<uint64_t, 4> itemTemplateIds{};
    std::array<int32_t, 4> itemCounts{};
    std::array<int32_t, 4> maxItemCounts{};
    std::array<bool, 4> sufficientItemsStates{};
    int32_t slotCount = 0;
    bool sufficientItemsTotal = false;
};

// What the furnace's record holds in a form of its own: its mode and elements by id, and
// the hopper and output slots, which a load cuts to the mode's.
struct BlastFurnaceRecordOwn {
    uint64_t craftingModeTemplateId = 0;
    BlastFurnaceHopperData hopperData;
    std::array<uint64_t, 4> outputBuffer_elementTemplateIds{};
    std::array<float, 4> outputBuffer_content{};
    std::array<float, 4> outputBuffer_contentMax{};
    int32_t outputBuffer_slotCount = 0;
    int32_t exhaustDrainModuleCount = 0;
};

// The furnace's members saved as they stand, among the record's keys in their order. The
// tick turns the content into fixed point and multiplies the temperature: content,
// temperature and the shutdown's timers and slag are taken back within what a furnace can
// reach, else refused with the default kept.
struct BlastFurnaceSaved {
    float amountContent = 0.0f;
    float amountContentMax = 0.0f;
    fpm speedBonusFromTowers = 0;
    fpm hotAirConsumptionIncreaseFromTowers = 0;
    fpm temperature = 0;
    bool shutdownProcedureActive = false;
    int32_t shutdownTimer_ticksLeft = 0;
    int32_t shutdownTimer_ticksTotal = 0;
    // A drain's rounding may take a little more than is left: a little below 0 is taken back.
    fpm shutdown_slagBuffer = 0;
    fpm shutdown_slagBufferTotal = 0;

    using Fields = SavedFields<
        RecordField<"craftingModeTemplateId", &BlastFurnaceRecordOwn::craftingModeTemplateId, uint64_t>,
        Field<"amountContent", &BlastFurnaceSaved::amountContent, float, InRange<0, INT32_MAX>>,
        Field<"amountContentMax", &BlastFurnaceSaved::amountContentMax, float, InRange<0, INT32_MAX>>,
        Field<"speedBonusFromTowers", &BlastFurnaceSaved::speedBonusFromTowers, int64_t>,
        Field<"hotAirConsumptionIncreaseFromTowers", &BlastFurnaceSaved::hotAirConsumptionIncreaseFromTowers, int64_t>,
        RecordField<"hopperData", &BlastFurnaceRecordOwn::hopperData, BlastFurnaceHopperData>,
        RecordField<"outputBuffer_elementTemplateIds", &BlastFurnaceRecordOwn::outputBuffer_elementTemplateIds,
                    std::array<uint64_t, 4>>,
        RecordField<"outputBuffer_content", &BlastFurnaceRecordOwn::outputBuffer_content, std::array<float, 4>>,
        RecordField<"outputBuffer_contentMax", &BlastFurnaceRecordOwn::outputBuffer_contentMax, std::array<float, 4>>,
        RecordField<"outputBuffer_slotCount", &BlastFurnaceRecordOwn::outputBuffer_slotCount, int32_t>,
        Field<"temperature", &BlastFurnaceSaved::temperature, int64_t, InRange<0, INT32_MAX>>,
        Field<"shutdownProcedureActive", &BlastFurnaceSaved::shutdownProcedureActive, bool>,
        Field<"shutdownTimer_ticksLeft", &BlastFurnaceSaved::shutdownTimer_ticksLeft, int32_t, InRange<0, INT32_MAX>>,
        Field<"shutdownTimer_ticksTotal", &BlastFurnaceSaved::shutdownTimer_ticksTotal, int32_t, InRange<0, INT32_MAX>>,
        Field<"shutdown_slagBuffer", &BlastFurnaceSaved::shutdown_slagBuffer, int64_t, InRange<INT32_MIN, INT64_MAX>>,
        Field<"shutdown_slagBufferTotal", &BlastFurnaceSaved::shutdown_slagBufferTotal, int64_t,
              InRange<0, INT64_MAX>>,
        RecordField<"exhaustDrainModuleCount", &BlastFurnaceRecordOwn::exhaustDrainModuleCount, int32_t>>;
};

// The furnace's savegame record: the modular base's record, then its own fields.
struct BlastFurnaceEntityData : ModularEntityBaseData, BlastFurnaceRecordOwn, BlastFurnaceSaved {};

// A blast furnace: a modular building that gathers its mode's items from the belts of its
// modules into a hopper, melts whole loads with hot air and pushes the molten products,
// and its waste gas through gas exhaust drain modules, into its output fluid boxes.
// Disabling starts a shutdown: the content turns into slag, which must drain, and the
// furnace cools down before it switches itself off. Its mode changes only while it is off.
class BlastFurnaceEntity : public ModularEntityBase, public BlastFurnaceSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BLAST_FURNACE;
    static constexpr int32_t OUTPUT_SLOTS = 4;
    BlastFurnaceEntity(uint64_t id, const Int3& position, uint8_t orientationY, const Quaternion& orientationUnlocked,
                       const Int3& size, BuildableObjectTemplate* buildableObjectTemplate, int32_t itemMode,
                       int32_t managedCreationData);
    explicit BlastFurnaceEntity(const BuildableEntityData& record);

    void initializeNew(uint64_t) override { initializeNewModularBase(); }
    void initFromSavegame(const BuildableEntityData& record) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    // The base's rules first; then 3011 no mode, 3013 too few belt inputs and 3014 too few
    // output boxes (needed, present), 3015 no input box for the hot air.
    bool validateEnable(uint16_t* code, const ModularEnableOuts& outs, bool reportToPlayer) override;
    // 3002 when off, 3012 while a shutdown runs.
    bool validateDisable(uint16_t* code, const ModularEnableOuts& outs) override;
    // Starts the shutdown; the furnace switches itself off when it ends.
    void disableModularEntity() override;
    void onModulesChanged(const BuildableObjectTemplate& module, bool attached) override;

    // Nothing while enabled or for the current mode; else the buffers, the hopper and the
    // drain boxes follow the mode (null: none).
    void setModeTemplate(BlastFurnaceMode* mode);
    // Re-derives the hopper from the mode and amountContentMax; gathered items are dropped.
    void resetHopper();
    void startShutdown();
    void populatePollingData(BlastFurnacePollingData* record) const;
    void fillSavegameRecord(BlastFurnaceEntityData& record);

    BlastFurnaceMode* craftingMode = nullptr;
    BlastFurnaceHopper hopper;
    std::array<ElementTemplate*, OUTPUT_SLOTS> outputBuffer_elements{};
    std::array<float, OUTPUT_SLOTS> outputBuffer_content{};
    std::array<float, OUTPUT_SLOTS> outputBuffer_contentMax{};
    int32_t outputBuffer_slotCount = 0;
    int32_t exhaustDrainModuleCount = 0;

    // --- this tick, for the host; not saved ---
    fpm hotAirTaken_l = 0;
    fpm currentConversionSpeed = 0;
    fpm wasteGasLost_l = 0;
    fpm wasteGasDrained_l = 0;
    uint8_t tickStatusBits = 0;

private:
    bool isDrainBox(const IOFluidBox& box) const;
    // Every output box of a drain module gets the mode's waste gas (none) and is emptied.
    void filterDrainBoxes(ElementTemplate* element);
    void releaseIntoFurnace();
    void takeFromBelts();
    void heatWithHotAir();
    fpm convert();
    void pushOutputs(fpm wasteGas_l);
    void drainSlag();
};

extern const RecordOps BLAST_FURNACE_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs BLAST_FURNACE_KIND = kindRow<BlastFurnaceEntity>({
    .record = &BLAST_FURNACE_RECORD,
    .sectionKey = {"vec_blastFurnaces", SectionPart::MAIN, 29},
    .loadRank = 32,
    .afterLoad = &ModularEntityBase::afterLoad,
});
