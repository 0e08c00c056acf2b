#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

#pragma pack(push, 1)
// What radioTowerEntity_queryPollingData writes (16 bytes; bytes 2 and 3 only from the
// power module's consumer).
struct RadioTowerPollingData {
    uint8_t header[6] = {};
    uint8_t state = 0;
    // The power module's satisfaction in percent, 0 to 100.
    uint8_t powerPercent = 0;
    uint64_t powerModuleId = 0;
};
#pragma pack(pop)
static_assert(sizeof(RadioTowerPollingData) == 16, "the host reads a 16-byte tower record");

namespace RadioTowerState {
constexpr uint8_t NO_POWER = 0;
// More than half its power.
constexpr uint8_t OPERATIONAL = 1;
constexpr uint8_t LOW_POWER = 2;
}  // namespace RadioTowerState

// A radio tower's members saved as they stand: its state of the last tick.
struct RadioTowerSaved {
    uint8_t state = RadioTowerState::NO_POWER;

    using Fields = SavedFields<Field<"state", &RadioTowerSaved::state, uint8_t>>;
};

// A radio tower's record (an entry of "vec_radioTowers").
struct RadioTowerEntityData : ModularEntityBaseData, RadioTowerSaved {};

// A radio tower: a modular building that draws its template's energy every tick through
// its power module and tells how well it is powered; enabling it fires its narrative
// trigger.
class RadioTowerEntity : public ModularEntityBase, public RadioTowerSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::RADIO_TOWER;
    using ModularEntityBase::ModularEntityBase;

    void initializeNew(uint64_t) override { initializeNewModularBase(); }
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(RadioTowerEntityData& record);
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    void enableModularEntity() override;

    void populatePollingData(RadioTowerPollingData* record) const;
};

extern const RecordOps RADIO_TOWER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs RADIO_TOWER_KIND = kindRow<RadioTowerEntity>({
    .record = &RADIO_TOWER_RECORD,
    .sectionKey = {"vec_radioTowers", SectionPart::EXTRA, 1},
    .loadRank = 53,
    .afterLoad = &ModularEntityBase::afterLoad,
});
