#pragma once
// The keys of the records of the entity model's own kinds: building parts, storages, the
// kinds that keep all they save in the common record, and a loader's item filter.
#include <type_traits>

#include "entities/BuildingPartEntity.h"
#include "entities/StorageEntity.h"
#include "entities/records/EntityRecords.h"
#include "entities/records/SharedRecords.h"

template <>
struct SavegameRecordFields<BuildingPartEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<BuildingPartSaved>(r));
    }
};

template <>
struct SavegameRecordFields<PlainBuildingData> {
    static auto of(auto& r) { return savegameKeys("BuildableEntityData", commonRecordOf(r)); }
};

template <>
struct SavegameRecordFields<StorageEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "inventory", r.inventory);
    }
};

template <>
struct SavegameRecordFields<ItemFilterData> {
    static auto of(auto& r) {
        return savegameKeys("filterIdx", r.filterIdx, "itemTemplateId", r.itemTemplateId, "isFixed",
                            r.isFixed);
    }
};
