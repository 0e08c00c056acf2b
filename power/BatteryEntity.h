#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PoleGridManager.h"
#include "entities/KindProcs.h"

#pragma pack(push, 1)
// What batteryEntity_queryPollingData writes (32 bytes): the figures of the battery's whole
// pole grid, not of this battery.
struct BatteryPollingData {
    // Enabled, missing foundation, unused, power lines, unused, power state.
    uint8_t header[8] = {};
    int64_t battery_storedCharge_kj = 0;
    int64_t battery_capacity_kj = 0;
    int64_t battery_delta_kj = 0;
};
#pragma pack(pop)
static_assert(sizeof(BatteryPollingData) == 32, "the host reads 32-byte records");

// A battery: its template's capacity counts in its pole grid, which charges and drains
// the batteries as one store. It cannot be switched: the switch still happens (and the
// grid counts it disabled), but is reported as an error.
class BatteryEntity final : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BATTERY;
    // No state of its own: a constant stands for it in the hash.
    static constexpr uint64_t BATTERY_HASH = 22804;
    using InertBuildableEntity::InertBuildableEntity;

    PoleGridManager* getPGM() override { return &poleGridManager; }
    void onStateChange(bool isEnabled) override;
    uint64_t calculateHash_entitySpecific() override { return BATTERY_HASH; }
    // Its record (an entry of vec_batteries) is the common record alone.
    void fillSavegameRecord(PlainBuildingData& record) { populateBuildableEntityData(record); }
    void populatePollingData(BatteryPollingData* record);

    PoleGridManager poleGridManager;
};

extern const RecordOps BATTERY_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs BATTERY_KIND = kindRow<BatteryEntity>({
    .record = &BATTERY_RECORD,
    .sectionKey = {"vec_batteries", SectionPart::MAIN, 12},
    .loadRank = 9,
});
