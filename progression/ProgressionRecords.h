/*
 * Gives the savegame key names of the progression buildings' records, one SavegameRecordFields
 * specialization per record type. Its function of() starts with the record that the type extends,
 * then lists key strings, each followed by the member it stands for, while savedFieldsOf brings in
 * the keys that a Saved struct declares in its Fields. As of() takes auto&, one list serves a
 * const record and a mutable one. A new member has to be named in one of these two places and also
 * be copied by the entity's own load and save methods.
 */
#pragma once
// The keys of the progression buildings' records: world decor, the super buildings, the
// research building and lab, the radio tower, the sales warehouses and the buddy kennels.
#include <type_traits>

#include "entities/records/BuildingRecords.h"
#include "entities/records/ModularRecords.h"
#include "entities/records/EntityRecords.h"
#include "entities/records/SharedRecords.h"
#include "progression/BuddyKennelEntity.h"
#include "progression/GenericSuperBuildingEntity.h"
#include "progression/RadioTowerEntity.h"
#include "progression/ResearchEntity.h"
#include "progression/ResearchLabEntity.h"
#include "progression/SalesWarehouseEntity.h"
#include "progression/EmergencyBeaconEntity.h"
#include "progression/GenericSuperBuildingEntity.h"
#include "progression/ScanningEntity.h"
#include "progression/SignEntity.h"
#include "progression/SuperBuildingEntity.h"
#include "progression/WorldDecorEntity.h"

template <>
struct SavegameRecordFields<WorldDecorEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<WorldDecorSaved>(r),
                            "ticksGrown", r.ticksGrown);
    }
};

// The generic super building and the research lab cast to this type, so a key changed here changes
// in their records too.
template <>
struct SavegameRecordFields<SuperBuildingData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<SuperBuildingSaved>(r),
                            "vec_lfb", r.vec_lfb);
    }
};

template <>
struct SavegameRecordFields<GenericSuperBuildingEntityData> {
    // decltype(r) keeps the constness of the argument and Base repeats it, since casting a const
    // record to a plain SuperBuildingData& would not compile. The cast makes the value's static
    // type the base record, so its keys come from the list above and not from this one again.
    static auto of(auto& r) {
        using Base = std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(r)>>,
                                        const SuperBuildingData, SuperBuildingData>;
        return savegameKeys("SuperBuildingData", static_cast<Base&>(r));
    }
};

template <>
struct SavegameRecordFields<ResearchLabEntityData> {
    static auto of(auto& r) {
        using Base = std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(r)>>,
                                        const SuperBuildingData, SuperBuildingData>;
        // The lab's own fields and its inventory stand beside the super building's key, not inside
        // it.
        return savegameKeys("SuperBuildingData", static_cast<Base&>(r), savedFieldsOf<ResearchLabSaved>(r),
                            "inventoryData", r.inventoryData);
    }
};

template <>
struct SavegameRecordFields<RadioTowerEntityData> {
    // Base follows the constness of r as for the super buildings, here with the modular record.
    static auto of(auto& r) {
        using Base = std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(r)>>,
                                        const ModularEntityBaseData, ModularEntityBaseData>;
        return savegameKeys("ModularEntityBaseData", static_cast<Base&>(r), savedFieldsOf<RadioTowerSaved>(r));
    }
};

template <>
struct SavegameRecordFields<ResearchEntityData> {
    static auto of(auto& r) {
        // The slots and the buffered progress are two lists sharing one index, the science item's
        // position in the template. The loader states have no key here, because ResearchEntity
        // writes them to vec_lfb, which belongs to the common record.
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "itemBufferData_scienceItems",
                            r.itemBufferData_scienceItems, "vec_bufferedScienceProgress_fpm",
                            r.vec_bufferedScienceProgress_fpm, savedFieldsOf<ResearchSaved>(r));
    }
};

// Both sales warehouses write this record; its own loader-state pair stands under "vec_lfb"
// beside the common record's list of that name.
template <>
struct SavegameRecordFields<SalesWarehouseEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "configuredItemTemplateId",
                            r.configuredItemTemplateId, "itemBuffer_content", r.itemBuffer_content,
                            "reservedAreaHeight", r.reservedAreaHeight, "reservedAreaId_takeOffPath",
                            r.reservedAreaId_takeOffPath, savedFieldsOf<SalesWarehouseSaved>(r),
                            "hasRegisteredLogisticsSystemData", r.hasRegisteredLogisticsSystemData, "vec_lfb",
                            r.vec_loaderStates);
    }
};

template <>
struct SavegameRecordFields<EmergencyBeaconEntityData> {
    static auto of(auto& r) {
        // Only the ids of the two reserved areas are named here; the entity itself holds pointers
        // to them.
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<EmergencyBeaconSaved>(r),
                            "reservedAreaId_crater", r.reservedAreaId_crater, "reservedAreaId_descentPath",
                            r.reservedAreaId_descentPath);
    }
};

template <>
struct SavegameRecordFields<BuddyKennelEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "critterId", r.critterId);
    }
};

template <>
struct SavegameRecordFields<ScanningEntityData> {
    static auto of(auto& r) {
        using Base = std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(r)>>,
                                        const ModularEntityBaseData, ModularEntityBaseData>;
        return savegameKeys("ModularEntityBaseData", static_cast<Base&>(r), savedFieldsOf<ScanningSaved>(r));
    }
};

// The text is a bin of its length (a str is read as well), its bytes as they are.
template <>
struct SavegameRecordFields<SignEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<SignSaved>(r));
    }
};
