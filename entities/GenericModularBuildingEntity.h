#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "entities/KindProcs.h"

// A modular building that is nothing but the modular base: every slot is the base's.
class GenericModularBuildingEntity : public ModularEntityBase {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::GENERIC_MODULAR_BUILDING;
    using ModularEntityBase::ModularEntityBase;

    void initializeNew(uint64_t) override { initializeNewModularBase(); }
    void initFromSavegame(const BuildableEntityData& record) override { initModularBaseFromSavegame(record); }
    void fillSavegameRecord(GenericModularBuildingEntityData& record) { populateModularEntityBaseData(record); }
    uint64_t calculateHash_entitySpecific() override { return calculateModularBaseHash(); }
};

extern const RecordOps GENERIC_MODULAR_BUILDING_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs GENERIC_MODULAR_BUILDING_KIND = kindRow<GenericModularBuildingEntity>({
    .record = &GENERIC_MODULAR_BUILDING_RECORD,
    .sectionKey = {"vec_genericModularBuildingData", SectionPart::EXTRA, 8},
    .loadRank = 63,
    .afterLoad = &ModularEntityBase::afterLoad,
});
