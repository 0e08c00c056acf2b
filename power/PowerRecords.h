#pragma once
// The keys of the power buildings' records: biomass burners, solar panels and transformers
// (the poles, batteries and burner generators keep all they save in the common record).
#include <type_traits>

#include "entities/records/BuildingRecords.h"
#include "entities/records/EntityRecords.h"
#include "entities/records/SharedRecords.h"
#include "power/BatteryEntity.h"
#include "power/BurnerGeneratorEntity.h"
#include "power/LvgGeneratorEntity.h"
#include "power/PowerPoleEntity.h"
#include "power/SolarPanelEntity.h"
#include "power/TransformerEntity.h"

template <>
struct SavegameRecordFields<LvgGeneratorEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<LvgGeneratorSaved>(r), "vec_lfb",
                            r.vec_lfb);
    }
};

template <>
struct SavegameRecordFields<SolarPanelEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "totalOutputPerSecond_fpm",
                            r.totalOutputPerSecond_fpm, "isPathToSunBlocked", r.isPathToSunBlocked,
                            "ticksUntilNextSunPathRefresh", r.ticksUntilNextSunPathRefresh);
    }
};

template <>
struct SavegameRecordFields<TransformerEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<TransformerSaved>(r));
    }
};
