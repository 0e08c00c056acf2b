#pragma once
#include <cstdint>
#include <map>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "foundation/FixedPoint.h"
#include "logistics/LogisticsEntityManager.h"
#include "power/PowerConsumerManager.h"

// The construction warehouse: holds construction material and rubble for the drones.
class ConstructionWarehouseEntity : public WithPowerConsumerManager<InertLockstepEntity, 2> {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::CONSTRUCTION_WAREHOUSE;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }
    bool hasLEM() override { return true; }
    LogisticsEntityManager* getLEM() override { return &logisticsEntityManager; }

    // Per item template: how many it holds and how many it may hold.
    struct WarehouseItemData {
        int32_t count = 0;
        int32_t maximum = 0;
    };

    // Its loaders bring and take construction material and rubble, by the entries it keeps.
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    // The first material it holds, else the first rubble.
    ItemTemplate* loader_getRemovableItem();
    // One item of an entry that holds some; one it does not hold is logged.
    void loader_removeItem(ItemTemplate* itemTemplate);
    // Refused in emptying mode and while its take-off area is reserved by height but not
    // yet held; otherwise one item into an entry below its maximum.
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() { return true; }
    // The entry of a material or rubble item, or null for other items and unknown ones.
    WarehouseItemData* entryOf(const ItemTemplate* itemTemplate);

    std::map<uint64_t, WarehouseItemData> map_itemData_constructionMaterials;
    std::map<uint64_t, WarehouseItemData> map_itemData_constructionRubble;
    uint8_t hasRegisteredLogisticsSystemData = 0;
    fpm recyclingProgress_fpm = 0;
    uint8_t isInEmptyingMode = 0;
    // The height of its drones' take-off area; -1 until reserved.
    int32_t reservedAreaHeight = -1;
    LogisticsEntityManager logisticsEntityManager{this};
    LoaderInterface_Building<ConstructionWarehouseEntity> loaderInterface{this};
};
