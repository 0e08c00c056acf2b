#pragma once
// The keys of the construction drone port's record with its drone and of the
// construction warehouse's record. Their owners fill and read them
// (logistics/ConstructionDronePortEntity.h, logistics/ConstructionWarehouseEntity.h).
#include "logistics/ConstructionDronePortEntity.h"
#include "logistics/ConstructionWarehouseEntity.h"
#include "entities/records/BuildingRecords.h"
#include "logistics/LogisticsRecords.h"
#include "entities/records/SavegameRecord.h"
#include "entities/records/SharedRecords.h"

template <>
struct SavegameRecordFields<ConstructionShipRecord> {
    static auto of(auto& r) {
        return makeSavegameKeyMap("position", r.position, "orientation", r.orientation, "isDockedAtHome",
                                  r.isDockedAtHome, "uiState", r.uiState);
    }
};

template <>
struct SavegameRecordFields<ConstructionDronePortEntityData> {
    static auto of(auto& r) {
        return makeSavegameKeyMap(
            "BuildableEntityData", commonRecordOf(r), "reservedAreaHeight", r.reservedAreaHeight,
            "reservedAreaId_takeOffPath", r.reservedAreaId_takeOffPath, "reserveTakeOffPathTimer",
            r.reserveTakeOffPathTimer, "currentConstructionTargetId", r.currentConstructionTargetId,
            "ticksWithoutProgress", r.ticksWithoutProgress, "triggerFinishOnNextEventLevelActions",
            r.triggerFinishOnNextEventLevelActions, "idleTimerTicks", r.idleTimerTicks,
            "energySpentOnConstruction_kj_fpm", r.energySpentOnConstruction_kj_fpm, "managedGO_additionalData01",
            r.managedGO_additionalData01, "constructionShipData", r.constructionShipData);
    }
};

template <>
struct SavegameRecordFields<ConstructionWarehouseEntityData> {
    static auto of(auto& r) {
        return makeSavegameKeyMap(
            "BuildableEntityData", commonRecordOf(r), "map_itemData_constructionMaterials",
            r.map_itemData_constructionMaterials, "map_itemData_constructionRubble", r.map_itemData_constructionRubble,
            "hasRegisteredLogisticsSystemData", r.hasRegisteredLogisticsSystemData, "reservedAreaHeight",
            r.reservedAreaHeight, "reservedAreaId_takeOffPath", r.reservedAreaId_takeOffPath,
            "reserveTakeOffPathTimer", r.reserveTakeOffPathTimer, "recyclingProgress_fpm", r.recyclingProgress_fpm,
            "isInEmptyingMode", r.isInEmptyingMode);
    }
};
