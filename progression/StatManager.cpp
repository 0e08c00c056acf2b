#include "progression/StatManager.h"

StatManager* statManager = nullptr;

StatManager::StatManager() = default;
StatManager::~StatManager() = default;
