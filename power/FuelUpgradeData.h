#pragma once
#include <cstdint>

#include "foundation/FixedPoint.h"
#include "items/ItemSet.h"

struct ElementTemplate;

// What a fuel-burning building's fuel managers carry into the building that replaces it
// in an upgrade: the solid fuel's items and energy, the elemental fuel's fluids and energy.
struct FuelUpgradeData {
    ItemSet fuelItems;
    ItemSet residualItems;
    fpm preGeneratedKJ_fpm = 0;
    fpm lastBurnItemKJ_fpm = 0;

    // The elemental block: fuel and residual element with their litres.
    ElementTemplate* fuelElement = nullptr;
    float fuelContent_l = 0.0f;
    ElementTemplate* residualElement = nullptr;
    float residualContent_l = 0.0f;
    fpm elementalPreGeneratedKJ_fpm = 0;
    fpm elementalLastBurntItemKJ_fpm = 0;
};
