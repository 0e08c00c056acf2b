#pragma once
#include <cstdint>
#include <map>

#include "buildings/BuildingManager.h"
#include "foundation/FixedPoint.h"

// Active research, contributed and completed research.
class ResearchManager final : public CompletedResearchCounts {
public:
    ResearchManager();
    ~ResearchManager() override;

    // The highest mining hardness players may remove.
    int32_t unlockedMiningHardnessLevel = 0;

    // Adds progress to the active research and answers what it took; so far there is no
    // active research.
    fpm tryContributeScienceProgress(fpm amount);

    // How often each research was completed (endless researches count up); 0 for one
    // never completed.
    int64_t getAmountCompletedResearches(uint64_t researchTemplateId) const override;
    std::map<uint64_t, int64_t> map_completedResearchCounts;

    // What the research buildings' ticks contributed this tick; zeroed before the
    // buildings tick.
    int32_t tickContributionCount = 0;
    int64_t tickContributionAmount = 0;
};

extern ResearchManager* researchManager;
