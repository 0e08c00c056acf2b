/*
 * Keeps a fixed table of pool pointers: the constructor enters the manager's own two pools, other
 * code enters more, and the destructor frees the chunks of whatever was entered.
 */
#include "foundation/PoolManager.h"

#include "foundation/Log.h"

PoolManager* poolManager = nullptr;

PoolManager::PoolManager() {
    enter(QUERY_RESULT_MAPS_SLOT, queryResultMaps);
    enter(MANAGED_JOBS_SLOT, managedJobs);
}

void PoolManager::enter(int index, ObjectPoolBase& pool) {
    quor_assert(index >= 0 && index < POOL_COUNT && slots_[index] == nullptr);
    slots_[index] = &pool;
}

ObjectPoolBase* PoolManager::pool(int index) {
    return index >= 0 && index < POOL_COUNT ? slots_[index] : nullptr;
}

void PoolManager::destroyChunks() {
    for (ObjectPoolBase* pool : slots_) {
        if (pool != nullptr) {
            pool->destroyChunks();
        }
    }
}

PoolManager::~PoolManager() {
    // Members are destroyed after this body, so both own pools still exist here.
    destroyChunks();
}
