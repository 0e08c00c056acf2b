#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "foundation/FixedPoint.h"
#include "power/PoleGridManager.h"

// A solar panel: feeds its pole grid while the sun reaches it. Its sun model and tick come
// with its own code.
class SolarPanelEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::SOLAR_PANEL;
    using InertLockstepEntity::InertLockstepEntity;

    PoleGridManager* getPGM() override { return &poleGridManager; }

    // The sun model; not saved: the refresh interval of the sun path in seconds, the sun
    // angles of the producing window, the limit of the squared length of the sun-path test
    // ray, and the sun angles between which the output is full.
    int32_t sunPathRefreshInterval_s = 5;
    fpm sunAngleWindowStart_fpm = 150000;
    fpm sunAngleWindowEnd_fpm = 1650000;
    fpm sunPathRayLengthSquaredLimit = 400000000;
    fpm sunAngleFullOutputStart_fpm = 600000;
    fpm sunAngleFullOutputEnd_fpm = 1200000;
    bool isPathToSunBlocked = true;
    int32_t ticksUntilNextSunPathRefresh = 0;
    fpm totalOutputPerSecond_fpm = 0;
    PoleGridManager poleGridManager;
};
