#pragma once
// The keys of the building records the section keeps so far (storages, producers, world
// decor, base stations, conveyors with their belt pieces) and of the conveyor segments, reserved
// areas and analytics counters. The buildings fill and restore the records themselves.
#include <type_traits>

#include "belts/BeltLineTemplates.h"
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "belts/SegmentConnection.h"
#include "entities/StorageEntity.h"
#include "production/ProducerEntity.h"
#include "production/BaseStationEntity.h"
#include "progression/WorldDecorEntity.h"
#include "savegame/EntityRecords.h"

// The common part of a building's record, as const as the record.
template <typename Record>
auto& commonRecordOf(Record& record) {
    if constexpr (std::is_const_v<Record>) {
        return static_cast<const BuildableEntityData&>(record);
    } else {
        return static_cast<BuildableEntityData&>(record);
    }
}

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
struct SavegameRecordFields<StorageEntityData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("BuildableEntityData", commonRecordOf(r), "inventory", r.inventory);
    }
};

// The loader states stand both in the common record and, always one pair, as the
// producer's own last key: one member serves both.
template <>
struct SavegameRecordFields<ProducerEntityData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map(
            "BuildableEntityData", commonRecordOf(r), "itemBuffer_input", r.itemBuffer_input, "itemBuffer_output",
            r.itemBuffer_output, "craftingReceiptId", r.craftingReceiptId, "tickProgressTotal", r.tickProgressTotal,
            "tickProgress", r.tickProgress, "tickIdActionStarted", r.tickIdActionStarted, "isInternallyProducing",
            r.isInternallyProducing, "currentState", r.currentState, "vec_lfb", r.vec_lfb);
    }
};

template <>
struct SavegameRecordFields<WorldDecorEntityData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("BuildableEntityData", commonRecordOf(r), "encodedRenderingData",
                                              r.encodedRenderingData, "ticksGrown", r.ticksGrown);
    }
};

template <>
struct SavegameRecordFields<BaseStationFurnaceData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("lockedCraftingRecipeId", r.lockedCraftingRecipeId, "itemBuffer_input",
                                              r.itemBuffer_input, "itemBuffer_output", r.itemBuffer_output,
                                              "ticksLeftForCurrentAction", r.ticksLeftForCurrentAction);
    }
};

template <>
struct SavegameRecordFields<BaseStationEntityData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("BuildableEntityData", commonRecordOf(r), "vec_furnaceData",
                                              r.vec_furnaceData);
    }
};

template <>
struct SavegameRecordFields<BeltLineTemplateData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map(
            "id", r.id, "slotLength", r.slotLength, "conveyorSpeed_slotsPerTick", r.conveyorSpeed_slotsPerTick,
            "conveyorType", r.conveyorType, "orientationY", r.orientationY, "worldPos", r.worldPos,
            "anchoredChunkId", r.anchoredChunkId, "connectionData_outputTargetPos", r.connectionData_outputTargetPos,
            "connectionData_outputOriginPos", r.connectionData_outputOriginPos, "connectionData_inputTargetPos",
            r.connectionData_inputTargetPos, "connectionData_inputOriginPos", r.connectionData_inputOriginPos);
    }
};

template <>
struct SavegameRecordFields<ConveyorEntityData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("BuildableEntityData", commonRecordOf(r), "conveyorType", r.conveyorType,
                                              "beltLineTemplateData", r.beltLineTemplateData, "relatedSegmentId",
                                              r.relatedSegmentId, "slopeModelType", r.slopeModelType);
    }
};

template <>
struct SavegameRecordFields<SegmentConnectionData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map(
            "linkedSegmentId", r.linkedSegmentId, "connectionType", r.connectionType, "sideLoader_targetIsFirst",
            r.sideLoader_targetIsFirst, "sideLoader_targetIsLast", r.sideLoader_targetIsLast,
            "sideLoader_firstValidItemCenterInsertIdx", r.sideLoader_firstValidItemCenterInsertIdx,
            "sideLoader_lastValidItemCenterInsertIdx", r.sideLoader_lastValidItemCenterInsertIdx,
            "sideLoader_targetBeltlineTemplateId", r.sideLoader_targetBeltlineTemplateId);
    }
};

template <>
struct SavegameRecordFields<BeltLineData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map(
            "widthInSlots", r.widthInSlots, "conveyorSpeed_slotsPerTick", r.conveyorSpeed_slotsPerTick,
            "emptySlotsInFront", r.emptySlotsInFront, "firstItemIdWithGapBehindIt", r.firstItemIdWithGapBehindIt,
            "firstItemIdWithOverlap", r.firstItemIdWithOverlap, "vec_items", r.vec_items);
    }
};

template <>
struct SavegameRecordFields<ConveyorSegmentData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map(
            "id", r.id, "outputConnectionData", r.outputConnectionData, "vec_incomingConnections",
            r.vec_incomingConnections, "vec_beltLineTemplateIds", r.vec_beltLineTemplateIds, "beltLineData",
            r.beltLineData, "vec_relatedChunkIds", r.vec_relatedChunkIds, "isMarkedForMerge", r.isMarkedForMerge);
    }
};

template <>
struct SavegameRecordFields<ReservedAreaData> {
    static auto of(auto& r) { return msgpack::type::make_define_map("id", r.id, "aabbData", r.aabbData); }
};

template <>
struct SavegameRecordFields<AnalyticsData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("vec_trackingIdCountArray", r.vec_trackingIdCountArray);
    }
};
