#pragma once
#include <cstdint>

#include "foundation/QuorLinkedList.h"

struct ItemTemplate;

// One item on a belt or in a building's belt queue: 45 slot units long, pooled in the pool
// manager's belt-item pool and strung into its list by the links after its fields. Its id
// carries tag 0x09.
class ConveyorItemNode {
public:
    uint64_t id = 0;
    ItemTemplate* itemTemplate = nullptr;
    // Free slot units behind the item; negative while it overhangs the start of its queue.
    int32_t emptySlotsAfterItem = 0;
    QuorLinkedListLinks<ConveyorItemNode> links;
};
