#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "entities/KindProcs.h"

// A radio tower: a modular building that is operational on enough power.
class RadioTowerEntity : public ModularEntityBase {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::RADIO_TOWER;
    using ModularEntityBase::ModularEntityBase;

    // 1 more than half its power last tick, 2 less, 0 none.
    uint8_t state = 0;
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs RADIO_TOWER_KIND = kindRow<RadioTowerEntity>({
    .sectionKey = {"vec_radioTowers", SectionPart::EXTRA, 1},
    .loadRank = 53,
    .afterLoad = &ModularEntityBase::afterLoad,
});
