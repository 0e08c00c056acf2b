#pragma once
// The keys of a research building's record ("vec_researchEntities"), one list for writing
// and reading; ResearchEntity fills and restores it.
#include "progression/ResearchEntity.h"
#include "savegame/BuildingSectionRecords.h"
#include "savegame/EntityRecords.h"

template <>
struct SavegameRecordFields<ResearchEntityData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("BuildableEntityData", commonRecordOf(r), "itemBufferData_scienceItems",
                                              r.itemBufferData_scienceItems, "vec_bufferedScienceProgress_fpm",
                                              r.vec_bufferedScienceProgress_fpm, "currentState", r.currentState);
    }
};
