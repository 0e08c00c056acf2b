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
        return savegameKeys("position", r.position, "orientation", r.orientation, "isDockedAtHome",
                            r.isDockedAtHome, "uiState", r.uiState);
    }
};

template <>
struct SavegameRecordFields<ConstructionDronePortEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<ConstructionDronePortSaved>(r));
    }
};

template <>
struct SavegameRecordFields<ConstructionWarehouseEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r),
                            savedFieldsOf<ConstructionWarehouseSaved>(r));
    }
};
