#include "production/DroneMinerEntity.h"

#include "items/QuorInventory.h"

bool DroneMinerEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    return itemBuffer.itemCount > 0 && isSameItem(itemBuffer.itemTemplate, itemTemplate);
}

ItemTemplate* DroneMinerEntity::loader_getRemovableItem() {
    return itemBuffer.itemCount > 0 ? itemBuffer.itemTemplate : nullptr;
}

void DroneMinerEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    if (loader_canRemoveItem(itemTemplate)) {
        itemBuffer.removeItems(1);
    }
    setOutputLoaderStateBasedOnInventoryCounts();
}

void DroneMinerEntity::setOutputLoaderStateBasedOnInventoryCounts() {
    loaderInterface.setOutputLoaderState(itemBuffer.itemCount != 0);
}
