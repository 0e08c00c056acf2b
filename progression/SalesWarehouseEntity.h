#pragma once
#include <cstdint>

#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "items/ItemBufferSlot.h"
#include "logistics/LogisticsEntityManager.h"
#include "power/PowerConsumers.h"

struct ItemTemplate;

// What the two sales warehouses share: they take deliveries of their configured item (the
// item one sells, the currency the other) from loaders and drones.
class SalesWarehouseEntity : public WithPowerConsumerManager<InertLockstepEntity, 2> {
public:
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }
    bool hasLEM() override { return true; }
    LogisticsEntityManager* getLEM() override { return &logisticsEntityManager; }

    // Its loaders take its configured item out of its buffer; only the item warehouse takes
    // deliveries from them (by the buffer's rule), and only its automatic loaders are input
    // loaders.
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    ItemTemplate* loader_getRemovableItem();
    // Only the configured item, one at a time; asked for anything else or for an empty
    // buffer, logged.
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() const;
    bool isCurrencyWarehouse() const;

    ItemTemplate* configuredItemTemplate = nullptr;
    ItemBufferSlot itemBuffer;
    // The height of its drones' take-off area; -1 until reserved.
    int32_t reservedAreaHeight = -1;
    LogisticsEntityManager logisticsEntityManager{this};
    LoaderInterface_Building<SalesWarehouseEntity> loaderInterface{this};
};
