#include "progression/SalesWarehouseEntity.h"

#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "items/QuorInventory.h"

bool SalesWarehouseEntity::isCurrencyWarehouse() const {
    return entityIdTag(id) == EntityIdTag::SALES_CURRENCY_WAREHOUSE;
}

bool SalesWarehouseEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    return configuredItemTemplate != nullptr && isSameItem(itemTemplate, configuredItemTemplate) &&
           isSameItem(itemBuffer.itemTemplate, itemTemplate) && itemBuffer.itemCount > 0;
}

ItemTemplate* SalesWarehouseEntity::loader_getRemovableItem() {
    return configuredItemTemplate != nullptr && itemBuffer.itemCount > 0 ? itemBuffer.itemTemplate : nullptr;
}

void SalesWarehouseEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    if (configuredItemTemplate == nullptr || !isSameItem(itemTemplate, configuredItemTemplate)) {
        return;
    }
    if (itemBuffer.itemCount == 0 || !isSameItem(itemBuffer.itemTemplate, itemTemplate)) {
        logError("{}", isCurrencyWarehouse() ? "SalesCurrencyWarehouseEntity::loader_removeItem: invalid call!"
                                             : "SalesItemWarehouseEntity::loader_removeItem: invalid call!");
        return;
    }
    itemBuffer.removeItems(1);
}

bool SalesWarehouseEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    if (isCurrencyWarehouse() || configuredItemTemplate == nullptr ||
        !isSameItem(itemTemplate, configuredItemTemplate)) {
        return false;
    }
    return itemBuffer.addItems(itemTemplate, 1, false) == 1;
}

bool SalesWarehouseEntity::loader_isInputByDefault() const {
    return !isCurrencyWarehouse();
}
