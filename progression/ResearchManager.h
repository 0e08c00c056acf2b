#pragma once
#include <cstdint>

// Active research, contributed and completed research.
class ResearchManager {
public:
    ResearchManager();
    ~ResearchManager();

    // The highest mining hardness players may remove.
    int32_t unlockedMiningHardnessLevel = 0;
};

extern ResearchManager* researchManager;
