#pragma once

// The pools of objects that are made and dropped often.
class PoolManager {
public:
    PoolManager();
    ~PoolManager();
};

extern PoolManager* poolManager;
