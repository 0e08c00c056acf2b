#include "foundation/PoolManager.h"

PoolManager* poolManager = nullptr;

ObjectPoolBase* PoolManager::pool(int index) {
    ObjectPoolBase* const pools[POOL_COUNT] = {&queryResultMaps,
                                               &priorityGroupProducerNodes,
                                               &conveyorItemNodes,
                                               &conveyorBeltLineTemplateNodes,
                                               &reservedAreas,
                                               &minecartDepotNodes,
                                               &renderInstanceBlocks,
                                               &chunkGenerationScratches,
                                               &chunkGenerationData,
                                               &chunkGenerationJobs,
                                               &meshGenerationJobs,
                                               &meshGenerationScratches,
                                               &managedJobs,
                                               &maxCraftableCheckJobs,
                                               &craftingActions,
                                               &inventoryMaxCraftableChecks,
                                               &craftingActionChecks,
                                               &alItems,
                                               &alItemData,
                                               &assemblyLineBeltLineTemplateNodes,
                                               &oreVeinMinecartNodes,
                                               &modularEntityConfigurationNodes};
    return index >= 0 && index < POOL_COUNT ? pools[index] : nullptr;
}

PoolManager::~PoolManager() {
    // The chunks go pool by pool in the fixed order; the members then have nothing left.
    for (int i = 0; i < POOL_COUNT; ++i) {
        pool(i)->destroyChunks();
    }
}
