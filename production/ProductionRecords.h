/*
 * Pairs each saved value of a production building's record with its key string, one key list per
 * record type. Each list is built by a function taking the record as auto&, so the same list
 * serves a const record and a mutable one, and key names and order are stated once. A building's
 * list opens with the part it shares with other entities, under BuildableEntityData or
 * ModularEntityBaseData, and goes on with its own values. The furnace and hopper records are parts
 * of a building and have no such common part.
 */
#pragma once
// The keys of the production buildings' records: producers, auto producers, greenhouses,
// dissolvers, base stations, blast furnaces with their hoppers and resource converters
// (the miners' are in MinerRecords.h).
#include <type_traits>

#include "entities/records/EntityRecords.h"
#include "entities/records/ModularRecords.h"
#include "entities/records/SharedRecords.h"
#include "production/AutoProducerEntity.h"
#include "production/BaseStationEntity.h"
#include "production/BlastFurnaceEntity.h"
#include "production/DissolverEntity.h"
#include "production/GreenhouseEntity.h"
#include "production/ProducerEntity.h"
#include "production/ResourceConverterEntity.h"

// The loader states stand both in the common record and, always one pair, as the
// producer's own last key: one member serves both.
template <>
struct SavegameRecordFields<ProducerEntityData> {
    // The recipe key reads craftingReceiptId here, as the member does, while auto producers use
    // craftingRecipeId. The string names the value inside the record, so a member may be renamed
    // freely but its key has to stay.
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "itemBuffer_input", r.itemBuffer_input,
                            "itemBuffer_output", r.itemBuffer_output, "craftingReceiptId", r.craftingReceiptId,
                            savedFieldsOf<ProducerSaved>(r), "vec_lfb", r.vec_lfb);
    }
};

template <>
struct SavegameRecordFields<AutoProducerEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "itemBuffer_input", r.itemBuffer_input,
                            "itemBuffer_output", r.itemBuffer_output, "craftingRecipeId", r.craftingRecipeId,
                            savedFieldsOf<AutoProducerSaved>(r), "vec_lfb", r.vec_lfb);
    }
};

template <>
struct SavegameRecordFields<GreenhouseEntityData> {
    // The same layout as a producer's, with the seed item standing where a producer has its
    // recipe.
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "itemBuffer_input", r.itemBuffer_input,
                            "itemBuffer_output", r.itemBuffer_output, "seedItemTemplateId", r.seedItemTemplateId,
                            savedFieldsOf<GreenhouseSaved>(r), "vec_lfb", r.vec_lfb);
    }
};

template <>
struct SavegameRecordFields<DissolverEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<DissolverSaved>(r));
    }
};

template <>
struct SavegameRecordFields<BaseStationFurnaceData> {
    // One furnace of a base station: its lock, both item buffers and its countdown, with no common
    // record, since the entity's common part is written once by the station.
    static auto of(auto& r) {
        return savegameKeys("lockedCraftingRecipeId", r.lockedCraftingRecipeId, "itemBuffer_input",
                            r.itemBuffer_input, "itemBuffer_output", r.itemBuffer_output,
                            "ticksLeftForCurrentAction", r.ticksLeftForCurrentAction);
    }
};

template <>
struct SavegameRecordFields<BaseStationEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "vec_furnaceData",
                            r.vec_furnaceData);
    }
};

template <>
struct SavegameRecordFields<BlastFurnaceHopperData> {
    static auto of(auto& r) {
        return savegameKeys(
            "amountToAddToBlastFurnacePerHopperLoad", r.amountToAddToBlastFurnacePerHopperLoad, "itemTemplateIds",
            r.itemTemplateIds, "itemCounts", r.itemCounts, "maxItemCounts", r.maxItemCounts, "sufficientItemsStates",
            r.sufficientItemsStates, "slotCount", r.slotCount, "sufficientItemsTotal", r.sufficientItemsTotal);
    }
};

template <>
struct SavegameRecordFields<BlastFurnaceEntityData> {
    // The base part is passed as a reference to the base type. A const record needs a const base,
    // because static_cast may not drop const; a mutable record needs a mutable one, so that values
    // can be stored through it. Base picks between them from the constness deduced for r.
    static auto of(auto& r) {
        using Base = std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(r)>>,
                                        const ModularEntityBaseData, ModularEntityBaseData>;
        return savegameKeys("ModularEntityBaseData", static_cast<Base&>(r), savedFieldsOf<BlastFurnaceSaved>(r));
    }
};

template <>
struct SavegameRecordFields<ResourceConverterEntityData> {
    // Base follows the constness of r, as for the blast furnace; a fixed ModularEntityBaseData&
    // would not compile for a const record.
    static auto of(auto& r) {
        using Base = std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(r)>>,
                                        const ModularEntityBaseData, ModularEntityBaseData>;
        return savegameKeys("ModularEntityBaseData", static_cast<Base&>(r), savedFieldsOf<ResourceConverterSaved>(r));
    }
};
