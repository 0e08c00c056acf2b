#include "progression/ResearchManager.h"

ResearchManager* researchManager = nullptr;

ResearchManager::ResearchManager() = default;
ResearchManager::~ResearchManager() = default;

fpm ResearchManager::tryContributeScienceProgress(fpm) {
    return 0;
}
