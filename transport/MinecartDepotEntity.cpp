#include "transport/MinecartDepotEntity.h"

#include "foundation/Log.h"

bool MinecartDepotEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    return inventory_output.countItemsOfTemplate(itemTemplate) > 0;
}

ItemTemplate* MinecartDepotEntity::loader_getRemovableItem() {
    return inventory_output.firstUnlockedItemTemplate();
}

void MinecartDepotEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    if (inventory_output.tryRemoveItem(itemTemplate, 1) && !inventory_output_total.tryRemoveItem(itemTemplate, 1)) {
        logError("MinecartDepotEntity::loader_removeItem: internal03");
    }
    refreshLoaderOutputAvailable();
}

bool MinecartDepotEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    bool added = false;
    if (inventory_depot_input.getFreeCapacityForItem(itemTemplate) > 0) {
        added = inventory_depot_input._addItemAtAnyPosition(itemTemplate, 1);
        inventory_depot_input.markModified();
    }
    refreshLoaderInputAllowed();
    return added;
}

void MinecartDepotEntity::refreshLoaderInputAllowed() {
    loaderInterface.setInputLoaderState(inventory_depot_input.totalItemCount < 3);
}

void MinecartDepotEntity::refreshLoaderOutputAvailable() {
    loaderInterface.setOutputLoaderState(inventory_output.totalItemCount > 0);
}
