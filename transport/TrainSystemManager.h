#pragma once

// Trains, tracks and loading stations.
class TrainSystemManager {
public:
    TrainSystemManager();
    ~TrainSystemManager();

    // Every train's tick in id order.
    void lockstep_tickUpdate();
};

extern TrainSystemManager* trainSystemManager;
