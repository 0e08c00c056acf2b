#pragma once
// The keys of the progression buildings' records: world decor, the super buildings, the
// research building, the sales warehouses and the buddy kennels.
#include <type_traits>

#include "entities/records/BuildingRecords.h"
#include "entities/records/EntityRecords.h"
#include "entities/records/SharedRecords.h"
#include "progression/BuddyKennelEntity.h"
#include "progression/GenericSuperBuildingEntity.h"
#include "progression/ResearchEntity.h"
#include "progression/SalesWarehouseEntity.h"
#include "progression/SuperBuildingEntity.h"
#include "progression/WorldDecorEntity.h"

template <>
struct SavegameRecordFields<WorldDecorEntityData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("BuildableEntityData", commonRecordOf(r), "encodedRenderingData",
                                              r.encodedRenderingData, "ticksGrown", r.ticksGrown);
    }
};

template <>
struct SavegameRecordFields<SuperBuildingData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map(
            "BuildableEntityData", commonRecordOf(r), "level", r.level, "currentState", r.currentState,
            "constructionTimeRemainingMs_fpm", r.constructionTimeRemainingMs_fpm, "map_inventory", r.map_inventory,
            "vec_lfb", r.vec_lfb);
    }
};

template <>
struct SavegameRecordFields<GenericSuperBuildingEntityData> {
    static auto of(auto& r) {
        using Base = std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(r)>>,
                                        const SuperBuildingData, SuperBuildingData>;
        return msgpack::type::make_define_map("SuperBuildingData", static_cast<Base&>(r));
    }
};

template <>
struct SavegameRecordFields<ResearchEntityData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("BuildableEntityData", commonRecordOf(r), "itemBufferData_scienceItems",
                                              r.itemBufferData_scienceItems, "vec_bufferedScienceProgress_fpm",
                                              r.vec_bufferedScienceProgress_fpm, "currentState", r.currentState);
    }
};

// Both sales warehouses write this record; its own loader-state pair stands under "vec_lfb"
// beside the common record's list of that name.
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

template <>
struct SavegameRecordFields<BuddyKennelEntityData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("BuildableEntityData", commonRecordOf(r), "critterId", r.critterId);
    }
};
