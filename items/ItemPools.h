#pragma once
#include "foundation/PoolManager.h"

class QuorJob_MaxCraftableCheck;
class CraftingAction;
class InventoryMaxCraftableCheck;
class CraftingActionCheck;  // the solver's action, named inside InventoryMaxCraftableCheck

// The crafting queues' and the max-craftable check's pools, used from job workers as
// well: entered at their fixed slots of the pool manager, made and dropped with it.
struct ItemPools {
    explicit ItemPools(PoolManager& manager) {
        manager.enter(13, maxCraftableCheckJobs);
        manager.enter(14, craftingActions);
        manager.enter(15, inventoryMaxCraftableChecks);
        manager.enter(16, craftingActionChecks);
    }

    ObjectPool<QuorJob_MaxCraftableCheck> maxCraftableCheckJobs{8, true};
    ObjectPool<CraftingAction> craftingActions{6144, true};
    ObjectPool<InventoryMaxCraftableCheck> inventoryMaxCraftableChecks{8, true};
    ObjectPool<CraftingActionCheck> craftingActionChecks{12288, true};
};

inline ItemPools* itemPools = nullptr;
