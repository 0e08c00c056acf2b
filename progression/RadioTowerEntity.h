#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"

// A radio tower: a modular building that is operational on enough power.
class RadioTowerEntity : public ModularEntityBase {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::RADIO_TOWER;
    using ModularEntityBase::ModularEntityBase;

    // 1 more than half its power last tick, 2 less, 0 none.
    uint8_t state = 0;
};
