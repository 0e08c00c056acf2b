#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "progression/SalesWarehouseEntity.h"
#include "entities/KindProcs.h"

// The sales warehouse for items.
class SalesItemWarehouseEntity : public SalesWarehouseEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::SALES_ITEM_WAREHOUSE;
    using SalesWarehouseEntity::SalesWarehouseEntity;
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs SALES_ITEM_WAREHOUSE_KIND = kindRow<SalesItemWarehouseEntity>({
    .sectionKey = {"vec_salesItemWarehouses", SectionPart::EXTRA, 6},
    .loadRank = 58,
});
