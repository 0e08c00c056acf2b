#pragma once

// Active research, contributed and completed research.
class ResearchManager {
public:
    ResearchManager();
    ~ResearchManager();
};

extern ResearchManager* researchManager;
