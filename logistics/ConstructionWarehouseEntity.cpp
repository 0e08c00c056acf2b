#include "logistics/ConstructionWarehouseEntity.h"

#include "foundation/Log.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

ItemTemplate* firstHeld(const std::map<uint64_t, ConstructionWarehouseEntity::WarehouseItemData>& entries) {
    for (const auto& [itemId, entry] : entries) {
        if (entry.count > 0) {
            return templateManager_getItemTemplate(itemId);
        }
    }
    return nullptr;
}

}  // namespace

ConstructionWarehouseEntity::WarehouseItemData* ConstructionWarehouseEntity::entryOf(const ItemTemplate* itemTemplate) {
    std::map<uint64_t, WarehouseItemData>* entries = nullptr;
    if (itemTemplate == nullptr) {
        return nullptr;
    }
    if (itemTemplate->hasFlag(ItemFlag::CONSTRUCTION_MATERIAL)) {
        entries = &map_itemData_constructionMaterials;
    } else if (itemTemplate->hasFlag(ItemFlag::RUBBLE)) {
        entries = &map_itemData_constructionRubble;
    } else {
        return nullptr;
    }
    const auto found = entries->find(itemTemplate->id);
    return found != entries->end() ? &found->second : nullptr;
}

bool ConstructionWarehouseEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    const WarehouseItemData* entry = entryOf(itemTemplate);
    return entry != nullptr && entry->count > 0;
}

ItemTemplate* ConstructionWarehouseEntity::loader_getRemovableItem() {
    ItemTemplate* material = firstHeld(map_itemData_constructionMaterials);
    return material != nullptr ? material : firstHeld(map_itemData_constructionRubble);
}

void ConstructionWarehouseEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    WarehouseItemData* entry = entryOf(itemTemplate);
    if (entry == nullptr) {
        return;
    }
    if (entry->count > 0) {
        --entry->count;
    } else {
        logError("ConstructionWarehouseEntity::loader_removeItem: invalid call!");
    }
}

bool ConstructionWarehouseEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    // No take-off area is held yet: a reserved height waits for it.
    if (isInEmptyingMode != 0 || reservedAreaHeight >= 0) {
        return false;
    }
    WarehouseItemData* entry = entryOf(itemTemplate);
    if (entry == nullptr || entry->count >= entry->maximum) {
        return false;
    }
    ++entry->count;
    return true;
}
