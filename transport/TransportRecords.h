/*
 * Pairs each savegame key with the record field it stands for. Every list takes its record by a
 * deduced reference, so the same list fits a const record and a writable one. Station, walkway,
 * escalator and door records put their shared building part under the one key
 * "BuildableEntityData", ahead of their own fields. The station's list is handed to a callback
 * instead of returned, because it needs a temporary view of the name. Keys are literals
 * independent of the member names, so renaming a member must leave its key alone if older saves
 * are to match.
 */
#pragma once
// The keys of an elevator segment's record, with its stations and its construction
// request inside it, and of the walkway, escalator and door records.
#include <array>
#include <type_traits>

#include "entities/records/BuildingRecords.h"
#include "entities/records/EntityRecords.h"
#include "entities/records/SharedRecords.h"
#include "transport/DoorEntity.h"
#include "transport/ElevatorRecords.h"
#include "transport/EscalatorEntity.h"
#include "transport/WalkwayEntity.h"

template <>
struct SavegameViewedFields<ElevatorStationEntityData> {
    // The list is passed to the action and not returned, since it refers to a name view that lives
    // only in this call. An action must finish with the keys before it returns and keep none of
    // them.
    template <typename Record, typename Action>
    static void with(Record& r, Action action) {
        using Name = std::conditional_t<std::is_const_v<Record>, const std::array<uint8_t, ELEVATOR_STATION_NAME_BYTES>,
                                        std::array<uint8_t, ELEVATOR_STATION_NAME_BYTES>>;
        // The view spans the whole fixed array, not just the part in use, which is why
        // stationNameLength has its own key. Its element type follows the record's constness, so a
        // const record yields a view of const bytes.
        FixedBinView<Name> name{&r.stationName};
        action(savegameKeys("BuildableEntityData", commonRecordOf(r), "stationName", name,
                            "stationNameLength", r.stationNameLength, "stationHeight",
                            r.stationHeight, "stationDoor_slotPosition",
                            r.stationDoor_slotPosition));
    }
};

template <>
struct SavegameRecordFields<ElevatorConstructionTargetData> {
    // Unlike the station's name, this one goes in directly as a member, with no view and no length
    // key.
    static auto of(auto& r) {
        return savegameKeys("entityId", r.entityId, "stationHeight", r.stationHeight,
                            "vec_stationName", r.vec_stationName);
    }
};

template <>
struct SavegameRecordFields<ElevatorSegmentData> {
    // Arguments alternate between a key and its field, so add or remove them in pairs. A segment
    // has no common building part: its id and anchoredChunkId are listed here themselves.
    static auto of(auto& r) {
        return savegameKeys(
            "id", r.id, "segmentOrientation", r.segmentOrientation, "anchoredChunkId", r.anchoredChunkId, "xzAABB",
            r.xzAABB, "botId_station", r.botId_station, "botId_structure", r.botId_structure, "vec_stations",
            r.vec_stations, "vec_structures", r.vec_structures, "state", r.state, "boundsUpper", r.boundsUpper,
            "boundsLower", r.boundsLower, "vec_elevatorMoveQueue", r.vec_elevatorMoveQueue, "idleTimerTicks",
            r.idleTimerTicks, "constructionModeState", r.constructionModeState, "vec_constructionTargetData",
            r.vec_constructionTargetData, "vec_constructionTargetStationIds", r.vec_constructionTargetStationIds,
            "vec_constructionStationsToMove", r.vec_constructionStationsToMove, "constructionMode_newBounds_upper",
            r.constructionMode_newBounds_upper, "constructionMode_newBounds_lower", r.constructionMode_newBounds_lower,
            "timer_constructionUpper", r.timer_constructionUpper, "timer_constructionLower", r.timer_constructionLower,
            "constructionMode_buildUpperErrorState", r.constructionMode_buildUpperErrorState,
            "constructionMode_buildLowerErrorState", r.constructionMode_buildLowerErrorState, "cabinSlotPosition",
            r.cabinSlotPosition, "cabinSlotTargetPosition", r.cabinSlotTargetPosition, "cabinState", r.cabinState,
            "cabinSpeed", r.cabinSpeed, "cabinTotalTravelDistanceInSlots", r.cabinTotalTravelDistanceInSlots,
            "cabin_movingUp", r.cabin_movingUp, "cabin_lastMoveWasConstructionOverride",
            r.cabin_lastMoveWasConstructionOverride, "cabinDoor_slotPosition", r.cabinDoor_slotPosition,
            "stationEntity_cabinStart_id", r.stationEntity_cabinStart_id, "stationEntity_cabinTarget_id",
            r.stationEntity_cabinTarget_id, "cabin_lastStationTargetId", r.cabin_lastStationTargetId,
            "constructionMode_buildUpperErrorState_detail", r.constructionMode_buildUpperErrorState_detail,
            "constructionMode_buildLowerErrorState_detail", r.constructionMode_buildLowerErrorState_detail,
            "constructionMode_reservedAreas", r.constructionMode_reservedAreas, "hasExtraConstructionModeData",
            r.hasExtraConstructionModeData, "constructionMode_originalBounds_upper",
            r.constructionMode_originalBounds_upper, "constructionMode_originalBounds_lower",
            r.constructionMode_originalBounds_lower, "hs_structuresBuiltDuringActiveConstructionMode",
            r.hs_structuresBuiltDuringActiveConstructionMode);
    }
};

template <>
struct SavegameRecordFields<WalkwayEntityData> {
    // The walkway's own fields come from WalkwaySaved, the list that WalkwayEntity also copies by
    // when it loads and saves, so a field added there needs no separate key here.
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<WalkwaySaved>(r));
    }
};

template <>
struct SavegameRecordFields<EscalatorEntityData> {
    // Beyond the common part, an escalator stores only its straight piece type.
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "straightPiecetype",
                            r.straightPiecetype);
    }
};

template <>
struct SavegameRecordFields<DoorEntityData> {
    // Beyond the common part, a door stores only its state.
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "state", r.state);
    }
};
