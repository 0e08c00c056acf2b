/*
 * Takes belt item nodes from the pool and gives them back, with the fields reset on the way out.
 */
#include "belts/ConveyorItemNode.h"

#include "belts/BeltPools.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"

ConveyorItemNode* ConveyorItemNode::createWithId(uint64_t nodeId, ItemTemplate* itemTemplate) {
    // Pooled nodes keep whatever they held when they were released.
    ConveyorItemNode* node = beltPools->conveyorItemNodes.acquire();
    node->id = nodeId;
    node->itemTemplate = itemTemplate;
    // A caller sets the real gap once the node is in its list; loader_tryAddItemAtEnd, for one,
    // writes it after addLast.
    node->emptySlotsAfterItem = 0;
    node->renderPosition = {};
    node->renderRotation = {};
    node->renderTransform = {};
    node->links = {};
    return node;
}

ConveyorItemNode* ConveyorItemNode::create(ItemTemplate* itemTemplate) {
    return createWithId(makeEntityId(EntityIdTag::CONVEYOR_ITEM_NODE), itemTemplate);
}

void ConveyorItemNode::release(ConveyorItemNode* node) {
    beltPools->conveyorItemNodes.release(node);
}
