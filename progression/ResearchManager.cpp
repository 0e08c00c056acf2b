#include "progression/ResearchManager.h"

ResearchManager* researchManager = nullptr;

ResearchManager::ResearchManager() = default;
ResearchManager::~ResearchManager() = default;

fpm ResearchManager::tryContributeScienceProgress(fpm) {
    return 0;
}

int64_t ResearchManager::getAmountCompletedResearches(uint64_t researchTemplateId) const {
    const auto found = map_completedResearchCounts.find(researchTemplateId);
    return found != map_completedResearchCounts.end() ? found->second : 0;
}
