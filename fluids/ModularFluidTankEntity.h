#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

struct ElementTemplate;
class FluidBox;

// What modularFluidTankEntity_queryPollingData hands the host.
struct ModularFluidTankPollingData {
    uint8_t isEnabled = 0;
    uint8_t isMissingFoundation = 0;
    uint8_t unused0[2] = {};
    uint16_t zero = 0;
    uint8_t unused1[2] = {};
    float content_l = 0.0f;
    float capacity_l = 0.0f;
    // 0xFFFF for none.
    uint16_t elementRunningIdx = 0;
    uint16_t filterElementRunningIdx = 0;
    uint8_t amountTowers = 0;
    uint8_t amountTops = 0;
    uint8_t unused2[2] = {};
};
static_assert(sizeof(ModularFluidTankPollingData) == 24, "the host reads 24 bytes");

// What a modular fluid tank's record holds in a form of its own: the fluid set aside, its
// element by id and its amount, which a load takes only with a known element and never
// below 0.
struct ModularFluidTankRecordOwn {
    uint64_t backup_elementTemplateId = 0;
    float backup_content_l = 0.0f;
};

// A modular fluid tank's members saved as they stand, among the record's keys in their
// order.
struct ModularFluidTankSaved {
    bool tankIsCurrentlyOperational = false;
    uint8_t amountTowers = 0;
    uint8_t amountTops = 0;

    using Fields = SavedFields<
        Field<"tankIsCurrentlyOperational", &ModularFluidTankSaved::tankIsCurrentlyOperational, bool>,
        RecordField<"backup_elementTemplateId", &ModularFluidTankRecordOwn::backup_elementTemplateId, uint64_t>,
        RecordField<"backup_content_l", &ModularFluidTankRecordOwn::backup_content_l, float>,
        Field<"amountTowers", &ModularFluidTankSaved::amountTowers, uint8_t>,
        Field<"amountTops", &ModularFluidTankSaved::amountTops, uint8_t>>;
};

// A modular fluid tank's record (an entry of vec_modularFluidTanks): the base record, then
// the tank's own members; the fluid itself stays in the box's record.
struct ModularFluidTankEntityData : ModularEntityBaseData, ModularFluidTankRecordOwn, ModularFluidTankSaved {};

// A modular fluid tank: its box 0 grows by a capacity per tower module, and holds fluid
// only while a top module is attached. Without a top its fluid is set aside (up to what
// the towers would hold) and given back when a top returns. It is enabled with its
// building, not by the player: the enable and disable slots log that they are not meant
// to be called.
class ModularFluidTankEntity : public ModularEntityBase, public ModularFluidTankSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::MODULAR_FLUID_TANK;
    using ModularEntityBase::ModularEntityBase;

    void initializeNew(uint64_t) override { initializeNewModularBase(); }
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(ModularFluidTankEntityData& record);
    uint64_t calculateHash_entitySpecific() override;
    bool validateDisable(uint16_t* code, const ModularEnableOuts& outs) override;
    void enableModularEntity() override;
    void disableModularEntity() override;
    // Recounts towers and tops and sets the capacity from them.
    void onModulesChanged(const BuildableObjectTemplate& module, bool attached) override;

    void populatePollingData(ModularFluidTankPollingData* record);

    // Beside its operational flag and module counts, saved as they stand
    // (ModularFluidTankSaved): the fluid kept aside while no top is attached.
    ElementTemplate* backupElement = nullptr;
    float backup_content_l = 0.0f;

private:
    FluidBox* tankBox();
    void recalculateCapacity();
};

extern const RecordOps MODULAR_FLUID_TANK_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs MODULAR_FLUID_TANK_KIND = kindRow<ModularFluidTankEntity>({
    .record = &MODULAR_FLUID_TANK_RECORD,
    .sectionKey = {"vec_modularFluidTanks", SectionPart::MAIN, 49},
    .loadRank = 48,
    .afterLoad = &ModularEntityBase::afterLoad,
});
