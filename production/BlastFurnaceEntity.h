#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"

// A blast furnace: a modular building that smelts from its hoppers with hot air.
class BlastFurnaceEntity : public ModularEntityBase {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BLAST_FURNACE;
    using ModularEntityBase::ModularEntityBase;
};
