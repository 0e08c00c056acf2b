#pragma once
#include "foundation/ObjectPool.h"
#include "foundation/QuadTree.h"

// The object types of the pools. Each owner defines its type in its own folder under
// this name and acquires from its pool below; the pool code stays as it is.
class PriorityGroupProducerNode;  // pole grids' priority groups
class ConveyorItemNode;
class BeltLineTemplateNode;       // conveyor and assembly-line segments, two pools
struct ReservedArea;
class MinecartDepotNode;
class RenderInstanceBlock;
class ChunkGenerationScratch;
class ChunkGenerationData;
class QuorJob_ChunkGeneration;
class QuorJob_MeshGeneration;
class MeshGenerationScratch;
class QuorJob_ManagedJob;
class QuorJob_MaxCraftableCheck;
class CraftingAction;
class InventoryMaxCraftableCheck;
// The max-craftable solver's action: defined at namespace scope and named inside
// InventoryMaxCraftableCheck as CraftingActionCheck.
class CraftingActionCheck;
class AL_Item;
class AL_ItemData;
class OreVeinMinecartNode;        // ore-vein miners' minecart belt lines
class ModularEntityConfigurationNode;

// The 22 pools, one per object kind, in their fixed order. Created by every
// initialisation and destroyed by cleanup after every owner of pooled objects.
class PoolManager {
public:
    PoolManager() = default;
    ~PoolManager();
    PoolManager(const PoolManager&) = delete;
    PoolManager& operator=(const PoolManager&) = delete;

    ObjectPool<QueryResultMap> queryResultMaps{128, true};
    ObjectPool<PriorityGroupProducerNode> priorityGroupProducerNodes{1024, true};
    ObjectPool<ConveyorItemNode> conveyorItemNodes{16384, true};
    ObjectPool<BeltLineTemplateNode> conveyorBeltLineTemplateNodes{8192, true};
    ObjectPool<ReservedArea> reservedAreas{512, true};
    ObjectPool<MinecartDepotNode> minecartDepotNodes{512, true};
    ObjectPool<RenderInstanceBlock> renderInstanceBlocks{1024, true};
    ObjectPool<ChunkGenerationScratch> chunkGenerationScratches{4, true};
    ObjectPool<ChunkGenerationData> chunkGenerationData{4, true};
    ObjectPool<QuorJob_ChunkGeneration> chunkGenerationJobs{64, true};
    ObjectPool<QuorJob_MeshGeneration> meshGenerationJobs{8, true};
    ObjectPool<MeshGenerationScratch> meshGenerationScratches{8, true};
    ObjectPool<QuorJob_ManagedJob> managedJobs{8, true};
    ObjectPool<QuorJob_MaxCraftableCheck> maxCraftableCheckJobs{8, true};
    ObjectPool<CraftingAction> craftingActions{6144, true};
    ObjectPool<InventoryMaxCraftableCheck> inventoryMaxCraftableChecks{8, true};
    ObjectPool<CraftingActionCheck> craftingActionChecks{12288, true};
    // Used only on the simulation thread: no lock.
    ObjectPool<AL_Item> alItems{1024, false};
    ObjectPool<AL_ItemData> alItemData{1024, true};
    ObjectPool<BeltLineTemplateNode> assemblyLineBeltLineTemplateNodes{1024, true};
    ObjectPool<OreVeinMinecartNode> oreVeinMinecartNodes{512, true};
    ObjectPool<ModularEntityConfigurationNode> modularEntityConfigurationNodes{1024, false};

    static constexpr int POOL_COUNT = 22;
    // The pools in their fixed order.
    ObjectPoolBase* pool(int index);
};

extern PoolManager* poolManager;
