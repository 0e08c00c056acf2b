#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"

// A modular building that is nothing but the modular base.
class GenericModularBuildingEntity : public ModularEntityBase {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::GENERIC_MODULAR_BUILDING;
    using ModularEntityBase::ModularEntityBase;
};
