#include "progression/CritterManager.h"

CritterManager* critterManager = nullptr;

CritterManager::CritterManager() = default;
CritterManager::~CritterManager() = default;

void CritterManager::lockstep_tickUpdate(uint64_t) {}
