#pragma once

// Trains, tracks and loading stations.
class TrainSystemManager {
public:
    TrainSystemManager();
    ~TrainSystemManager();
};

extern TrainSystemManager* trainSystemManager;
