#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"

// A resource converter: a modular building that turns input fluids and items into outputs.
class ResourceConverterEntity : public ModularEntityBase {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::RESOURCE_CONVERTER;
    using ModularEntityBase::ModularEntityBase;
};
