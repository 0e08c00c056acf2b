#pragma once
#include <cstdint>

#include "foundation/Geometry.h"
#include "foundation/Prefetch.h"
#include "foundation/QuorLinkedList.h"

struct ItemTemplate;

// One item on a belt or in a building's belt queue: 45 slot units long, pooled in the pool
// manager's belt-item pool and strung into its list by the links after its fields. Its id
// carries tag 0x09 and stays with the item from belt to belt.
class ConveyorItemNode {
public:
    // A node from the pool with a new id, the template, gap 0, no links and its render
    // fields reset.
    static ConveyorItemNode* create(ItemTemplate* itemTemplate);
    // The same with a saved id; no id is drawn.
    static ConveyorItemNode* createWithId(uint64_t nodeId, ItemTemplate* itemTemplate);
    // Back to the pool; the node must be in no list.
    static void release(ConveyorItemNode* node);
    // Asks for the fields the tick reads (the links and the gap), up to two lines.
    [[gnu::always_inline]] void prefetchTickFields() const {
        prefetchLine(this);
        prefetchLine(&emptySlotsAfterItem);
    }

    uint64_t id = 0;
    ItemTemplate* itemTemplate = nullptr;
    // Beside the gap: the tick reads both of every item it moves, the render fields never.
    QuorLinkedListLinks<ConveyorItemNode> links;
    // Free slot units behind the item; negative while it overlaps the item behind it (or,
    // for the last item, overhangs the start of its belt).
    int32_t emptySlotsAfterItem = 0;
    // Written only by the item rendering.
    Float3 renderPosition;
    Quaternion renderRotation;
    Matrix4x4 renderTransform;
};
