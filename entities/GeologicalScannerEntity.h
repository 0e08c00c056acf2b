#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

// A geological scanner's record: the common record and its state.
struct GeologicalScannerEntityData : BuildableEntityData {
    int32_t state = 0;
};

// A scanner the player starts once.
class GeologicalScannerEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::GEOLOGICAL_SCANNER;
    using InertBuildableEntity::InertBuildableEntity;

    // The state from a GeologicalScannerEntityData.
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(GeologicalScannerEntityData& record) {
        populateBuildableEntityData(record);
        record.state = state;
    }
    // A constant: the state is not hashed.
    uint64_t calculateHash_entitySpecific() override { return 0x19920711; }
    // The host shows the scan (while the chunk is shown); the state becomes 1.
    void startScan();

    // 1 once a scan was started.
    int32_t state = 0;
};

extern const RecordOps GEOLOGICAL_SCANNER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs GEOLOGICAL_SCANNER_KIND = kindRow<GeologicalScannerEntity>({
    .record = &GEOLOGICAL_SCANNER_RECORD,
    .sectionKey = {"vec_geologicalScanners", SectionPart::MAIN, 24},
    .loadRank = 27,
});
