#pragma once
#include <cstdint>
#include <deque>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "foundation/FixedPoint.h"
#include "entities/KindProcs.h"

// A chunk scanner: a modular building that reveals the chunks around it ring by ring.
class ScanningEntity : public ModularEntityBase {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::SCANNING;
    using ModularEntityBase::ModularEntityBase;

    int32_t currentScanRingIdx = 0;
    std::deque<uint64_t> deque_chunksToScan;
    fpm scanProgress_fpm = 0;
    fpm scanSpeedMultiplier_fpm = 10000;
    int32_t totalScanRange = 0;
    fpm powerCostMultiplier_fpm = 10000;
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs SCANNING_KIND = kindRow<ScanningEntity>({
    .sectionKey = {"vec_scanningEntities", SectionPart::EXTRA, 11},
    .loadRank = 62,
    .afterLoad = &ModularEntityBase::afterLoad,
});
