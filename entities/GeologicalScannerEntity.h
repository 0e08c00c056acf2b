#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

// A scanner the player starts once.
class GeologicalScannerEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::GEOLOGICAL_SCANNER;
    using InertBuildableEntity::InertBuildableEntity;

    // 1 once a scan was started.
    int32_t state = 0;
};
