#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "progression/SalesWarehouseEntity.h"

// The sales warehouse for items.
class SalesItemWarehouseEntity : public SalesWarehouseEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::SALES_ITEM_WAREHOUSE;
    using SalesWarehouseEntity::SalesWarehouseEntity;
};
