#pragma once
#include <array>
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "entities/SavedFields.h"
#include "foundation/FixedPoint.h"
#include "power/FuelManagerSolid.h"
#include "entities/KindProcs.h"

class PowerConsumerInterface;

#pragma pack(push, 1)
// What the host reads of a converter: 73 bytes; bytes 6 and 7 and the fuel block of a
// power module without solid fuel are left as they were.
struct ResourceConverterPollingData {
    uint8_t header[6] = {};
    uint8_t notWritten[2] = {};
    int64_t speedBonus_modules = 0;
    int64_t powerReductionBonus_adjacency = 0;
    int64_t conversionRate = 0;
    uint64_t powerModuleId = 0;
    FuelManagerSolidPollingData fuelBlock;
    uint8_t baseEntityFlags = 0;
};
#pragma pack(pop)
static_assert(sizeof(ResourceConverterPollingData) == 73, "the host reads a 73-byte resource converter record");

// What the converter's record holds in a form of its own: the slot counts, which a load
// cuts to the template's.
struct ResourceConverterRecordOwn {
    int32_t inputBuffer_slotCount = 0;
    int32_t outputBuffer_slotCount = 0;
};

// A converter's members saved as they stand, among the record's keys in their order. The
// tick multiplies and adds the bonuses and the rate: each is taken back within what the
// converter can hold, else refused with the default kept. A load recomputes the amounts
// of the slots in use and checks their contents against them.
struct ResourceConverterSaved {
    static constexpr int32_t SLOTS = 8;
    fpm speedBonus_modules = 0;
    fpm powerReductionBonus_adjacency = 0;
    // The share of a full tick converted on the last tick.
    fpm conversionRate = 0;
    std::array<fpm, SLOTS> inputBuffer_content{};
    std::array<fpm, SLOTS> inputBuffer_contentMax{};
    std::array<fpm, SLOTS> inputBuffer_conversionPerTick{};
    std::array<fpm, SLOTS> outputBuffer_content{};
    std::array<fpm, SLOTS> outputBuffer_contentMax{};
    std::array<fpm, SLOTS> outputBuffer_conversionPerTick{};

    using Amounts = std::array<int64_t, SLOTS>;
    using Fields = SavedFields<
        Field<"speedBonus_modules", &ResourceConverterSaved::speedBonus_modules, int64_t, InRange<0, INT32_MAX>>,
        Field<"powerReductionBonus_adjacency", &ResourceConverterSaved::powerReductionBonus_adjacency, int64_t,
              InRange<0, 10000>>,
        Field<"conversionRate", &ResourceConverterSaved::conversionRate, int64_t, InRange<0, 10000>>,
        RecordField<"inputBuffer_slotCount", &ResourceConverterRecordOwn::inputBuffer_slotCount, int32_t>,
        Field<"inputBuffer_content", &ResourceConverterSaved::inputBuffer_content, Amounts>,
        Field<"inputBuffer_contentMax", &ResourceConverterSaved::inputBuffer_contentMax, Amounts>,
        Field<"inputBuffer_conversionPerTick", &ResourceConverterSaved::inputBuffer_conversionPerTick, Amounts>,
        RecordField<"outputBuffer_slotCount", &ResourceConverterRecordOwn::outputBuffer_slotCount, int32_t>,
        Field<"outputBuffer_content", &ResourceConverterSaved::outputBuffer_content, Amounts>,
        Field<"outputBuffer_contentMax", &ResourceConverterSaved::outputBuffer_contentMax, Amounts>,
        Field<"outputBuffer_conversionPerTick", &ResourceConverterSaved::outputBuffer_conversionPerTick, Amounts>>;
};

// The converter's savegame record: the modular base's record, then its own fields.
struct ResourceConverterEntityData : ModularEntityBaseData, ResourceConverterRecordOwn, ResourceConverterSaved {};

// A resource converter: a modular building that pulls its template's input elements from
// the input fluid boxes of its modules into buffers of two ticks, converts one tick's
// worth at a time as far as the buffers and its power module's satisfaction allow, and
// pushes the outputs into its output boxes. Speed modules raise rate and draw alike;
// enabled twins of the same template and orientation in its row lower its draw. A power
// module burning solid fuel is fed from the input belts and empties its residue onto the
// output belts.
class ResourceConverterEntity : public ModularEntityBase, public ResourceConverterSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::RESOURCE_CONVERTER;
    using ModularEntityBase::ModularEntityBase;

    // The slot counts, and the per-tick amounts of a converter without speed bonus.
    void initializeNew(uint64_t) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    uint64_t calculateHash_entitySpecific() override;
    // The power module's satisfaction as a share while enabled, else 0.
    float iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx) override;
    void onSurroundingsChanged() override { refreshAdjacencyBonus(); }
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    void enableModularEntity() override;
    void disableModularEntity() override;
    void onModulesChanged(const BuildableObjectTemplate& module, bool attached) override;

    // The bonus from the two cells at the ends of its row.
    void refreshAdjacencyBonus();
    // The converters around it recount their neighbours.
    void refreshNeighbourAdjacency();
    // The speed bonus of the attached speed modules and the amounts that follow from it.
    void recomputeRates();
    // The draw of converting the share of a full tick, in kJ.
    fpm powerDraw(fpm share) const;
    // The power module's consumer, or null.
    PowerConsumerInterface* powerModuleConsumer() const;
    void populatePollingData(ResourceConverterPollingData* record) const;
    void fillSavegameRecord(ResourceConverterEntityData& record);

    int32_t inputBuffer_slotCount = 0;
    int32_t outputBuffer_slotCount = 0;

private:
    void feedFuel(FuelManagerSolid& fuel);
    void fillInputs();
    void emptyOutputs();
};

extern const RecordOps RESOURCE_CONVERTER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs RESOURCE_CONVERTER_KIND = kindRow<ResourceConverterEntity>({
    .record = &RESOURCE_CONVERTER_RECORD,
    .sectionKey = {"vec_resourceConverter", SectionPart::MAIN, 32},
    .loadRank = 33,
    .afterLoad = &ModularEntityBase::afterLoad,
});
