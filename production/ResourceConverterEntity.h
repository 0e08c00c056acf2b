#pragma once
#include <array>
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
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

// The converter's savegame record: the modular base's record, then its own fields.
struct ResourceConverterEntityData : ModularEntityBaseData {
    int64_t speedBonus_modules = 0;
    int64_t powerReductionBonus_adjacency = 0;
    int64_t conversionRate = 0;
    int32_t inputBuffer_slotCount = 0;
    std::array<int64_t, 8> inputBuffer_content{};
    std::array<int64_t, 8> inputBuffer_contentMax{};
    std::array<int64_t, 8> inputBuffer_conversionPerTick{};
    int32_t outputBuffer_slotCount = 0;
    std::array<int64_t, 8> outputBuffer_content{};
    std::array<int64_t, 8> outputBuffer_contentMax{};
    std::array<int64_t, 8> outputBuffer_conversionPerTick{};
};

// A resource converter: a modular building that pulls its template's input elements from
// the input fluid boxes of its modules into buffers of two ticks, converts one tick's
// worth at a time as far as the buffers and its power module's satisfaction allow, and
// pushes the outputs into its output boxes. Speed modules raise rate and draw alike;
// enabled twins of the same template and orientation in its row lower its draw. A power
// module burning solid fuel is fed from the input belts and empties its residue onto the
// output belts.
class ResourceConverterEntity : public ModularEntityBase {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::RESOURCE_CONVERTER;
    static constexpr int32_t SLOTS = 8;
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

    fpm speedBonus_modules = 0;
    fpm powerReductionBonus_adjacency = 0;
    // The share of a full tick converted on the last tick.
    fpm conversionRate = 0;
    int32_t inputBuffer_slotCount = 0;
    std::array<fpm, SLOTS> inputBuffer_content{};
    std::array<fpm, SLOTS> inputBuffer_contentMax{};
    std::array<fpm, SLOTS> inputBuffer_conversionPerTick{};
    int32_t outputBuffer_slotCount = 0;
    std::array<fpm, SLOTS> outputBuffer_content{};
    std::array<fpm, SLOTS> outputBuffer_contentMax{};
    std::array<fpm, SLOTS> outputBuffer_conversionPerTick{};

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
