#pragma once
#include <cstdint>

#include "foundation/FixedPoint.h"

// Active research, contributed and completed research.
class ResearchManager {
public:
    ResearchManager();
    ~ResearchManager();

    // The highest mining hardness players may remove.
    int32_t unlockedMiningHardnessLevel = 0;

    // Adds progress to the active research and answers what it took; so far there is no
    // active research.
    fpm tryContributeScienceProgress(fpm amount);

    // What the research buildings' ticks contributed this tick; zeroed before the
    // buildings tick.
    int32_t tickContributionCount = 0;
    int64_t tickContributionAmount = 0;
};

extern ResearchManager* researchManager;
