#pragma once
// The records of the building manager's section besides its buildings': reserved areas and
// analytics counters.
#include <cstdint>
#include <vector>

#include "entities/records/SharedRecords.h"

// "vec_reservedAreas": an area's id and its box; the box's upper corner is written, never
// read back.
struct ReservedAreaData {
    uint64_t id = 0;
    AABBData aabbData;
};

// "analyticsData": the buildings built per tracking id 0 to 15.
struct AnalyticsData {
    std::vector<int32_t> vec_trackingIdCountArray;
};

template <>
struct SavegameRecordFields<ReservedAreaData> {
    static auto of(auto& r) { return savegameKeys("id", r.id, "aabbData", r.aabbData); }
};

template <>
struct SavegameRecordFields<AnalyticsData> {
    static auto of(auto& r) {
        return savegameKeys("vec_trackingIdCountArray", r.vec_trackingIdCountArray);
    }
};
