#pragma once
#include <cstdint>
#include <deque>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "foundation/FixedPoint.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

// What a scanner's record holds apart from the building: its ring, progress and factors,
// which a load checks before the scanner is made.
struct ScanningRecordOwn {
    int32_t currentScanRingIdx = 0;
    int64_t scanProgress_fpm = 0;
    int64_t scanSpeedMultiplier_fpm = 0;
    int64_t powerCostMultiplier_fpm = 0;
};

// A scanner's members saved as they stand, among the record's keys in their order.
struct ScanningSaved {
    std::deque<uint64_t> deque_chunksToScan;
    int32_t totalScanRange = 0;

    using Fields = SavedFields<
        RecordField<"currentScanRingIdx", &ScanningRecordOwn::currentScanRingIdx, int32_t>,
        Field<"deque_chunksToScan", &ScanningSaved::deque_chunksToScan, std::deque<uint64_t>>,
        RecordField<"scanProgress_fpm", &ScanningRecordOwn::scanProgress_fpm, int64_t>,
        RecordField<"scanSpeedMultiplier_fpm", &ScanningRecordOwn::scanSpeedMultiplier_fpm, int64_t>,
        Field<"totalScanRange", &ScanningSaved::totalScanRange, int32_t>,
        RecordField<"powerCostMultiplier_fpm", &ScanningRecordOwn::powerCostMultiplier_fpm, int64_t>>;
};

// A scanner's record: the modular base's record, then the scan's state.
struct ScanningEntityData : ModularEntityBaseData, ScanningRecordOwn, ScanningSaved {};

#pragma pack(push, 1)
// What scanningEntity_queryPollingData hands the host: 48 bytes.
struct ScanningPollingData {
    uint8_t header[6] = {};
    uint8_t isFinished = 0;
    uint8_t unused0 = 0;
    uint64_t powerEntityId = 0;
    // All bits set while the queue is empty.
    uint64_t currentChunkId = 0;
    int64_t scanSpeedMultiplier_fpm = 0;
    int64_t powerCostMultiplier_fpm = 0;
    float scanProgress = 0.0f;
    int32_t totalScanRange = 0;
};
#pragma pack(pop)
static_assert(sizeof(ScanningPollingData) == 48, "the host reads a 48-byte scanner record");

// A chunk scanner: a modular building that reveals the chunks around its own ring by ring
// (ring n: the 8n chunks at distance n, ring 0 its own chunk). For the front chunk of its
// queue it asks the host whether the chunk is scanned already (then it is passed over in
// one tick), else it gathers progress at its speed times its power satisfaction until the
// template's seconds per chunk are reached and tells the host to mark the chunk. Its speed
// and range modules set speed, range and power cost; any change of modules restarts from
// its own chunk. It draws power while it has rings left.
class ScanningEntity : public ModularEntityBase, public ScanningSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::SCANNING;
    using ModularEntityBase::ModularEntityBase;

    void onModulesChanged(const BuildableObjectTemplate& module, bool attached) override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    uint64_t calculateHash_entitySpecific() override;
    void initFromSavegame(const BuildableEntityData& record) override;

    // The chunk holding the scanner's anchor block.
    uint64_t anchorChunkId() const;
    // True once every ring is queued and the queue is empty.
    bool isFinished() const { return currentScanRingIdx >= totalScanRange && deque_chunksToScan.empty(); }
    void populatePollingData(ScanningPollingData* record) const;
    void fillSavegameRecord(ScanningEntityData& record);
    // Refuses what the tick cannot compute with: a negative ring or progress, a ring beyond
    // MAX_SCAN_RING (the next ring of n + 1 queues 8n + 8 chunks at once), and progress or
    // factors whose fixed-point products leave 64 bits.
    static bool acceptsSavegameRecord(const ScanningEntityData& record);
    static constexpr int32_t MAX_SCAN_RING = 65536;

    // Beside its queue and range, saved as they stand (ScanningSaved).
    int32_t currentScanRingIdx = 0;
    fpm scanProgress_fpm = 0;
    fpm scanSpeedMultiplier_fpm = 10000;
    fpm powerCostMultiplier_fpm = 10000;

private:
    void queueRing(int32_t ring);
    void consumeScanEnergy();
};

extern const RecordOps SCANNING_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs SCANNING_KIND = kindRow<ScanningEntity>({
    .record = &SCANNING_RECORD,
    .sectionKey = {"vec_scanningEntities", SectionPart::EXTRA, 11},
    .loadRank = 62,
    .afterLoad = &ModularEntityBase::afterLoad,
});
