#include "progression/ResearchEntity.h"

#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"

bool ResearchEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    const std::vector<ItemTemplate*>& scienceItems =
        buildableObjectTemplate->typeSpecificData.researchEntityData.vec_scienceItems;
    for (size_t i = 0; i < scienceItems.size() && i < itemBuffers_science.size(); ++i) {
        if (isSameItem(scienceItems[i], itemTemplate)) {
            ItemBufferSlot& slot = itemBuffers_science[i];
            return slot.itemCount < 3 && slot.addItems(itemTemplate, 1, false) == 1;
        }
    }
    return false;
}
