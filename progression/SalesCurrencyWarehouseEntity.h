#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "progression/SalesWarehouseEntity.h"

// The sales warehouse for currency.
class SalesCurrencyWarehouseEntity : public SalesWarehouseEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::SALES_CURRENCY_WAREHOUSE;
    using SalesWarehouseEntity::SalesWarehouseEntity;
};
