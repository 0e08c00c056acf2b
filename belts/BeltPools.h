#pragma once
#include "foundation/PoolManager.h"

class ConveyorItemNode;
class BeltLineTemplateNode;
class RailLineTemplateNode;
class AL_Item;
class AL_ItemData;

// The belts' and assembly lines' pools: entered at their fixed slots of the pool manager,
// made and dropped with it by the life cycle.
struct BeltPools {
    explicit BeltPools(PoolManager& manager) {
        manager.enter(2, conveyorItemNodes);
        manager.enter(3, conveyorBeltLineTemplateNodes);
        manager.enter(17, alItems);
        manager.enter(18, alItemData);
        manager.enter(19, assemblyLineBeltLineTemplateNodes);
    }

    ObjectPool<ConveyorItemNode> conveyorItemNodes{16384, true};
    ObjectPool<BeltLineTemplateNode> conveyorBeltLineTemplateNodes{8192, true};
    // Used only on the simulation thread: no lock.
    ObjectPool<AL_Item> alItems{1024, false};
    ObjectPool<AL_ItemData> alItemData{1024, true};
    ObjectPool<RailLineTemplateNode> assemblyLineBeltLineTemplateNodes{1024, true};
};

inline BeltPools* beltPools = nullptr;
