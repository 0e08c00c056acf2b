#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

// A geological scanner's members saved as they stand: its state, 1 once a scan was
// started.
struct GeologicalScannerSaved {
    int32_t state = 0;

    using Fields = SavedFields<Field<"state", &GeologicalScannerSaved::state, int32_t>>;
};

// A geological scanner's record: the common record and its state.
struct GeologicalScannerEntityData : BuildableEntityData, GeologicalScannerSaved {};

// A scanner the player starts once.
class GeologicalScannerEntity : public InertBuildableEntity, public GeologicalScannerSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::GEOLOGICAL_SCANNER;
    using InertBuildableEntity::InertBuildableEntity;

    // The state from a GeologicalScannerEntityData.
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(GeologicalScannerEntityData& record) {
        populateBuildableEntityData(record);
        GeologicalScannerSaved::Fields::copy(record, *this);
    }
    // A constant: the state is not hashed.
    uint64_t calculateHash_entitySpecific() override { return 0x19920711; }
    // The host shows the scan (while the chunk is shown); the state becomes 1.
    void startScan();
};

extern const RecordOps GEOLOGICAL_SCANNER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs GEOLOGICAL_SCANNER_KIND = kindRow<GeologicalScannerEntity>({
    .record = &GEOLOGICAL_SCANNER_RECORD,
    .sectionKey = {"vec_geologicalScanners", SectionPart::MAIN, 24},
    .loadRank = 27,
});
