#pragma once
// The keys of the progression buildings' records: world decor, the super buildings and the
// buddy kennels.
#include <type_traits>

#include "entities/records/BuildingRecords.h"
#include "entities/records/EntityRecords.h"
#include "entities/records/SharedRecords.h"
#include "progression/BuddyKennelEntity.h"
#include "progression/GenericSuperBuildingEntity.h"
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
struct SavegameRecordFields<BuddyKennelEntityData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("BuildableEntityData", commonRecordOf(r), "critterId", r.critterId);
    }
};
