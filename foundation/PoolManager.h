#pragma once
#include <array>

#include "foundation/ObjectPool.h"
#include "foundation/QuadTree.h"

class QuorJob_ManagedJob;

// The 22 pools, one per object kind, in their fixed slots. The manager holds the two of
// this floor; each folder above holds its own pools and enters them at their slots when
// the life cycle makes them. Chunks are freed slot by slot.
class PoolManager {
public:
    static constexpr int POOL_COUNT = 22;
    static constexpr int QUERY_RESULT_MAPS_SLOT = 0;
    static constexpr int MANAGED_JOBS_SLOT = 12;

    PoolManager();
    ~PoolManager();
    PoolManager(const PoolManager&) = delete;
    PoolManager& operator=(const PoolManager&) = delete;

    ObjectPool<QueryResultMap> queryResultMaps{128, true};
    ObjectPool<QuorJob_ManagedJob> managedJobs{8, true};

    // A slot takes one pool, which outlives the manager or leaves before it with no chunks.
    void enter(int index, ObjectPoolBase& pool);
    // The pool at a slot; null outside the slots or where nothing was entered.
    ObjectPoolBase* pool(int index);
    // Frees the chunks of every entered pool, slot by slot, the objects still out included.
    void destroyChunks();

private:
    std::array<ObjectPoolBase*, POOL_COUNT> slots_{};
};

extern PoolManager* poolManager;
