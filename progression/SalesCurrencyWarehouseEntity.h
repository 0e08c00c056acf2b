#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "progression/SalesWarehouseEntity.h"
#include "entities/KindProcs.h"

// The sales warehouse for currency.
class SalesCurrencyWarehouseEntity : public SalesWarehouseEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::SALES_CURRENCY_WAREHOUSE;
    using SalesWarehouseEntity::SalesWarehouseEntity;
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs SALES_CURRENCY_WAREHOUSE_KIND = kindRow<SalesCurrencyWarehouseEntity>({
    .sectionKey = {"vec_salesCurrencyWarehouses", SectionPart::EXTRA, 7},
    .loadRank = 59,
});
