#include "belts/ConveyorItemNode.h"

#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/PoolManager.h"

ConveyorItemNode* ConveyorItemNode::createWithId(uint64_t nodeId, ItemTemplate* itemTemplate) {
    // Pooled nodes keep whatever they held when they were released.
    ConveyorItemNode* node = poolManager->conveyorItemNodes.acquire();
    node->id = nodeId;
    node->itemTemplate = itemTemplate;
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
    poolManager->conveyorItemNodes.release(node);
}
