#include "transport/TrainSystemManager.h"

TrainSystemManager* trainSystemManager = nullptr;

TrainSystemManager::TrainSystemManager() = default;
TrainSystemManager::~TrainSystemManager() = default;

void TrainSystemManager::lockstep_tickUpdate() {}
