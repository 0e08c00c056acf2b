#pragma once
// The keys of a sales warehouse's record ("vec_salesItemWarehouses" and
// "vec_salesCurrencyWarehouses"), one list for writing and reading; SalesWarehouseEntity
// fills and restores it.
#include "progression/SalesWarehouseEntity.h"
#include "savegame/BuildingSectionRecords.h"
#include "savegame/EntityRecords.h"

template <>
struct SavegameRecordFields<SalesWarehouseEntityData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map(
            "BuildableEntityData", commonRecordOf(r), "configuredItemTemplateId", r.configuredItemTemplateId,
            "itemBuffer_content", r.itemBuffer_content, "reservedAreaHeight", r.reservedAreaHeight,
            "reservedAreaId_takeOffPath", r.reservedAreaId_takeOffPath, "reserveTakeOffPathTimer",
            r.reserveTakeOffPathTimer, "hasRegisteredLogisticsSystemData", r.hasRegisteredLogisticsSystemData,
            "vec_lfb", r.vec_loaderStates);
    }
};
