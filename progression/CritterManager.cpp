#include "progression/CritterManager.h"

CritterManager* critterManager = nullptr;

CritterManager::CritterManager() = default;
CritterManager::~CritterManager() = default;
