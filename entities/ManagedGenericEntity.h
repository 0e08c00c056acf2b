#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

// A managed generic building's members saved as they stand: its owner.
struct ManagedGenericSaved {
    // 1, or 2 for a strut; other values are unknown owners.
    uint8_t ownerType = 0;
    // The owning building.
    uint64_t relatedEntityId = 0;

    using Fields = SavedFields<Field<"ownerType", &ManagedGenericSaved::ownerType, uint8_t>,
                               Field<"relatedEntityId", &ManagedGenericSaved::relatedEntityId, uint64_t>>;
};

// A managed generic building's record: the common record and its owner.
struct ManagedGenericEntityData : BuildableEntityData, ManagedGenericSaved {};

// A building that belongs to another building (a strut of its strut manager among them)
// and that a player therefore cannot demolish.
class ManagedGenericEntity : public InertBuildableEntity, public ManagedGenericSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::MANAGED_GENERIC;
    using InertBuildableEntity::InertBuildableEntity;

    // The owner from a ManagedGenericEntityData.
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(ManagedGenericEntityData& record) {
        populateBuildableEntityData(record);
        ManagedGenericSaved::Fields::copy(record, *this);
    }
    // Only its owner's (system) demolition, without a character, takes it; a player is
    // refused with 2004 (owner type 1) or 2006 (0 and 2).
    bool validateCustomDemolitionConditions(Character* character, QuorInventory* inventory,
                                            bool reportToPlayer) override;
    uint64_t calculateHash_entitySpecific() override;
    // A strut's owner looks at its struts again: its strut state goes back to 0 unless the
    // struts were removed. An owner that is gone is skipped.
    void onSurroundingsChanged() override;
};

extern const RecordOps MANAGED_GENERIC_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs MANAGED_GENERIC_KIND = kindRow<ManagedGenericEntity>({
    .record = &MANAGED_GENERIC_RECORD,
    .sectionKey = {"vec_managedGenericEntities", SectionPart::MAIN, 48},
    .loadRank = 31,
});
