#pragma once
#include "foundation/PoolManager.h"

class ChunkGenerationScratch;
class ChunkGenerationData;
class QuorJob_ChunkGeneration;
class QuorJob_MeshGeneration;
class MeshGenerationScratch;

// The chunk generation and meshing pools, used from job workers as well: entered at their
// fixed slots of the pool manager, made and dropped with it by the life cycle.
struct WorldPools {
    explicit WorldPools(PoolManager& manager) {
        manager.enter(7, chunkGenerationScratches);
        manager.enter(8, chunkGenerationData);
        manager.enter(9, chunkGenerationJobs);
        manager.enter(10, meshGenerationJobs);
        manager.enter(11, meshGenerationScratches);
    }

    ObjectPool<ChunkGenerationScratch> chunkGenerationScratches{4, true};
    ObjectPool<ChunkGenerationData> chunkGenerationData{4, true};
    ObjectPool<QuorJob_ChunkGeneration> chunkGenerationJobs{64, true};
    ObjectPool<QuorJob_MeshGeneration> meshGenerationJobs{8, true};
    ObjectPool<MeshGenerationScratch> meshGenerationScratches{8, true};
};

inline WorldPools* worldPools = nullptr;
