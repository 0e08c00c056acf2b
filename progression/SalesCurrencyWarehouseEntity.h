#pragma once
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "items/ItemBufferSlot.h"
#include "logistics/LogisticsEntityManager.h"
#include "power/PowerConsumerManager.h"

struct ItemTemplate;

// A sales warehouse for currency: takes deliveries of its configured item from loaders and
// drones. Its work comes with its own code.
class SalesCurrencyWarehouseEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::SALES_CURRENCY_WAREHOUSE;
    using InertLockstepEntity::InertLockstepEntity;

    PowerConsumerManager* getPCM() override { return &powerConsumerManager; }
    EnergyGridManager* getEGM() override { return powerConsumerManager.getEGM(); }
    PoleGridManager* getPGM() override { return powerConsumerManager.getPGM(); }
    ILoaderInterface_Building* getLI() override { return &loaderInterface; }
    bool hasLEM() override { return true; }
    LogisticsEntityManager* getLEM() override { return &logisticsEntityManager; }

    ItemTemplate* configuredItemTemplate = nullptr;
    ItemBufferSlot itemBuffer;
    // The height of its drones' take-off area; -1 until reserved.
    int32_t reservedAreaHeight = -1;
    PowerConsumerManager powerConsumerManager{this};
    LogisticsEntityManager logisticsEntityManager{this};
    LoaderInterface_Building<SalesCurrencyWarehouseEntity> loaderInterface{this};
};
