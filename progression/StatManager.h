#pragma once

// Game statistics: counters by stat key and item counters by item running index.
class StatManager {
public:
    StatManager();
    ~StatManager();
};

extern StatManager* statManager;
