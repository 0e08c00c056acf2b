#pragma once
#include <cstdint>
#include <string>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

// A sign with a text.
class SignEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::SIGN;
    using InertBuildableEntity::InertBuildableEntity;

    std::string signText;
    bool useAutoTextSize = true;
    float textMinSize = 5.0f;
    float textMaxSize = 31.0f;
};
