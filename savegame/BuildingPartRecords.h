/*
 * Gives the fluid, belt and strut records of a building part their msgpack form: a map from field
 * name to value. Each of() pairs a key string with the member it stands for, and the resulting
 * define_map refers to the record's own members, so one list serves both writing and filling a
 * record. Packing writes the pairs in the order listed. Unpacking looks each key up by name,
 * ignores unknown keys and leaves a member whose key is absent as it was, so a renamed key loses
 * the value of existing savegames without an error.
 */
#pragma once
// The keys of the records a building's parts write into its common record: the fluid-box
// component's ("vec_fbm"), the belt connection points' ("vec_ccm") and the struts' ("vec_sm"). Their owners fill
// and read them (entities/BuildableEntityData.h).
#include "entities/BuildableEntityData.h"
#include "savegame/SavegameRecord.h"
#include "savegame/SharedRecords.h"

// A link of "connectedFluidBoxesAbsolutePos" is an array of two ([id, box index]), not a
// map: std::pair's own form.
template <>
struct SavegameRecordFields<FluidBoxData> {
    // auto& also binds to a const record, whose members are then const, so packing needs no second
    // overload. The result holds references into r and must not outlive it.
    static auto of(auto& r) {
        return msgpack::type::make_define_map(
            "templateDataIdx", r.templateDataIdx, "connectedFluidBoxesAbsolutePos", r.connectedFluidBoxesAbsolutePos,
            "content_elementTemplateId", r.content_elementTemplateId, "content_l", r.content_l, "capacity_l",
            r.capacity_l, "flowValueAdjacent", r.flowValueAdjacent, "moveContent", r.moveContent, "filterTemplateId",
            r.filterTemplateId);
    }
};

template <>
struct SavegameRecordFields<FluidBoxElementFilterData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("elementTemplateId", r.elementTemplateId, "templateDataIdx",
                                              r.templateDataIdx, "isFixed", r.isFixed);
    }
};

template <>
struct SavegameRecordFields<FluidBoxConnectionData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("entityId", r.entityId, "type", r.type, "fbIdx", r.fbIdx);
    }
};

template <>
struct SavegameRecordFields<IOFluidBoxData> {
    static auto of(auto& r) {
        // Each key must stand right before its own member. Two crossed members of the same type
        // would still compile, and a save and load by this code would look right, while existing
        // savegames loaded with the values swapped.
        return msgpack::type::make_define_map("id", r.id, "type", r.type, "templateIdx", r.templateIdx, "isInput",
                                              r.isInput, "content_l", r.content_l, "capacity_l", r.capacity_l,
                                              "transferRatePerSecond_l", r.transferRatePerSecond_l, "filterData",
                                              r.filterData, "vec_connections", r.vec_connections);
    }
};

template <>
struct SavegameRecordFields<FluidBoxManagerData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("vec_fluidBoxes", r.vec_fluidBoxes, "vec_ioFluidBoxes",
                                              r.vec_ioFluidBoxes);
    }
};

template <>
struct SavegameRecordFields<ConveyorItemNodeData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("id", r.id, "itemTemplateId", r.itemTemplateId, "emptySlotsAfterItem",
                                              r.emptySlotsAfterItem);
    }
};

template <>
struct SavegameRecordFields<BeltQueueSaveData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("slotLength", r.slotLength, "emptySlotsInFront", r.emptySlotsInFront,
                                              "slotsPerTick", r.slotsPerTick, "vec_itemNodes", r.vec_itemNodes);
    }
};

template <>
struct SavegameRecordFields<ConveyorConnectionSaveData> {
    static auto of(auto& r) {
        // The lookup compares whole strings with their case, so a spelling such as
        // "relatedBeltLI_idx" is part of the format.
        return msgpack::type::make_define_map(
            "id", r.id, "isInput", r.isInput, "conveyorPos", r.conveyorPos, "localConnectionPos", r.localConnectionPos,
            "relatedBeltInterfaceId", r.relatedBeltInterfaceId, "relatedBeltLI_idx", r.relatedBeltLI_idx,
            "relatedBeltInterfaceConnectionIdx", r.relatedBeltInterfaceConnectionIdx, "outputBeltQueueData",
            r.outputBeltQueueData);
    }
};

template <>
struct SavegameRecordFields<ConveyorConnectionManagerData> {
    // A map of one entry, not a bare array: a vector without elements is still written, as an
    // empty array under its key.
    static auto of(auto& r) { return msgpack::type::make_define_map("vec_connectionData", r.vec_connectionData); }
};

template <>
struct SavegameRecordFields<StrutColumnData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("worldPosTop", r.worldPosTop, "vec_builtStruts", r.vec_builtStruts);
    }
};

template <>
struct SavegameRecordFields<StrutPillarData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("aabb_worldSpaceTopLayer", r.aabb_worldSpaceTopLayer, "vec_columns",
                                              r.vec_columns);
    }
};

template <>
struct SavegameRecordFields<StrutManagerData> {
    static auto of(auto& r) {
        // The entry count follows from the number of arguments, here two entries from four, so a
        // new member needs only its key and itself added.
        return msgpack::type::make_define_map("vec_strutPillars", r.vec_strutPillars, "lastState", r.lastState);
    }
};
