#include "foundation/PoolManager.h"

PoolManager* poolManager = nullptr;

PoolManager::PoolManager() = default;
PoolManager::~PoolManager() = default;
