#pragma once
#include <cstdint>
#include <string>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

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

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs SIGN_KIND = kindRow<SignEntity>({
    .sectionKey = {"vec_signs", SectionPart::MAIN, 31},
    .loadRank = 30,
});
