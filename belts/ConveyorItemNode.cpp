#include "belts/ConveyorItemNode.h"

#include "belts/BeltPools.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"

ConveyorItemNode* ConveyorItemNode::createWithId(uint64_t nodeId, ItemTemplate* itemTemplate) {
    // Pooled nodes keep whatever they held when they were released. The place and the turn
    // are left as they are: nothing reads them before the rendering writes them, and the
    // turn's line is then not touched at all.
    ConveyorItemNode* node = beltPools->conveyorItemNodes.acquire();
    node->id = nodeId;
    node->itemTemplate = itemTemplate;
    node->emptySlotsAfterItem = 0;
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
