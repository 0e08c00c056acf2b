/*
 * Maps each record type to its savegame keys through a specialisation of SavegameRecordFields,
 * whose function of hands savegameKeys the names and the members they stand for. Because of takes
 * its record as auto&, one list serves const and mutable records alike. Building records start
 * with their shared part nested under a single key, and their own fields follow, written out by
 * hand or gathered by savedFieldsOf. The quoted names are the keys themselves, so renaming one
 * changes the record's format.
 */
#pragma once
// The keys of the records of pipes, tanks, pumps, pumpjacks, pipe intakes, pipe loaders,
// boilers, modular fluid tanks and fracking towers; their fluid boxes stand in the common
// part's "vec_fbm".
#include "fluids/BoilerEntity.h"
#include "fluids/PipeEntity.h"
#include "fluids/PipeIntakeEntity.h"
#include "fluids/PipeLoaderEntity.h"
#include "fluids/PumpEntity.h"
#include "fluids/PumpjackEntity.h"
#include "fluids/TankEntity.h"
#include "entities/records/BuildingRecords.h"
#include "entities/records/ModularRecords.h"
#include "fluids/FrackingTowerEntity.h"
#include "fluids/ModularFluidTankEntity.h"
#include "entities/records/SharedRecords.h"

// As with any explicit specialisation, this one must be seen before code that would otherwise
// instantiate the primary template for the same type.
template <>
struct SavegameRecordFields<PipeEntityData> {
    static auto of(auto& r) { return savegameKeys("BuildableEntityData", commonRecordOf(r)); }
};

template <>
struct SavegameRecordFields<TankEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "content_elementId",
                            r.content_elementId, "content_l_fpm", r.content_l_fpm);
    }
};

template <>
struct SavegameRecordFields<PumpEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<PumpSaved>(r));
    }
};

template <>
struct SavegameRecordFields<PipeIntakeEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "elementTemplateId",
                            r.elementTemplateId);
    }
};

template <>
struct SavegameRecordFields<ElementFilterData> {
    // Not a building's record, so it has no common part and starts directly with its own keys.
    static auto of(auto& r) {
        return savegameKeys("filterIdx", r.filterIdx, "elementTemplateId", r.elementTemplateId,
                            "isFixed", r.isFixed);
    }
};

template <>
struct SavegameRecordFields<PipeLoaderEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<PipeLoaderSaved>(r));
    }
};

template <>
struct SavegameRecordFields<PumpjackEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<PumpjackSaved>(r));
    }
};

template <>
struct SavegameRecordFields<BoilerEntityData> {
    static auto of(auto& r) {
        // vec_lfb is listed by hand between the common part and the fields that savedFieldsOf
        // supplies.
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "vec_lfb", r.vec_lfb,
                            savedFieldsOf<BoilerSaved>(r));
    }
};

template <>
struct SavegameRecordFields<ModularFluidTankEntityData> {
    // For a const record r is a reference to const, and is_const sees that only once the reference
    // is removed. Base then carries the same constness as r; a cast from a const record to a
    // mutable base would not compile.
    static auto of(auto& r) {
        using Base = std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(r)>>,
                                        const ModularEntityBaseData, ModularEntityBaseData>;
        return savegameKeys("ModularEntityBaseData", static_cast<Base&>(r), savedFieldsOf<ModularFluidTankSaved>(r));
    }
};

template <>
struct SavegameRecordFields<FrackingTowerEntityData> {
    static auto of(auto& r) {
        using Base = std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(r)>>,
                                        const ModularEntityBaseData, ModularEntityBaseData>;
        // The cast yields a reference to the base part inside r, not a copy, so whatever is done
        // through it reaches the record itself.
        return savegameKeys("ModularEntityBaseData", static_cast<Base&>(r), savedFieldsOf<FrackingTowerSaved>(r));
    }
};
