#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"

struct ElementTemplate;

// A modular fluid tank: its capacity grows with its tower modules.
class ModularFluidTankEntity : public ModularEntityBase {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::MODULAR_FLUID_TANK;
    using ModularEntityBase::ModularEntityBase;

    uint8_t tankIsCurrentlyOperational = 0;
    ElementTemplate* backupElementTemplate = nullptr;
    float backup_content_l = 0.0f;
    int32_t amountTowers = 0;
    int32_t amountTops = 0;
};
