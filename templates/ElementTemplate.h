#pragma once
#include <cstdint>
#include <string>

#include "foundation/FixedPoint.h"
#include "templates/TemplateHeader.h"

namespace ElementFlag {
constexpr uint32_t FUEL = 0x1;
}

// One fluid element: what fluid boxes, pipes and recipes carry; fuels also say what a
// litre gives and what burning leaves.
struct ElementTemplate : TemplateHeader {
    std::string thirdName;
    uint32_t flags = 0;
    // Reported in polling data, where -1 stands for none.
    int32_t runningIdx = 0;
    fpm energyPerLitre_kj_fpm = 0;
    uint64_t residualElementId = 0;
    float litresPerBatch = 0.0f;
    ElementTemplate* residualElement = nullptr;
    float residualLitresPerBurntLitre = 0.0f;
    // Matched against a building's fuelCategoryMask.
    uint8_t fuelCategoryBits = 0;
};
