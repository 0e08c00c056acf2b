#pragma once
// The keys of a freight elevator part's record and of its containers.
#include "entities/records/EntityRecords.h"
#include "entities/records/SharedRecords.h"
#include "transport/FreightElevatorEntity.h"

template <>
struct SavegameRecordFields<FreightElevatorContainerData> {
    static auto of(auto& r) {
        return makeSavegameKeyMap("emptySlotsAtBack", r.emptySlotsAtBack, "itemTemplateId",
                                  r.itemTemplateId, "itemCount", r.itemCount, "headingUpwards",
                                  r.headingUpwards);
    }
};

template <>
struct SavegameRecordFields<FreightElevatorEntityData> {
    static auto of(auto& r) {
        return makeSavegameKeyMap(
            "BuildableEntityData", commonRecordOf(r), "itemSet_input", r.itemSet_input, "itemSet_input_count",
            r.itemSet_input_count, "itemSet_output", r.itemSet_output, "itemSet_output_count",
            r.itemSet_output_count, "state", r.state, "isBottomPart", r.isBottomPart, "checkForElevatorLinkTimer",
            r.checkForElevatorLinkTimer, "linkedFreightElevatorEntityId", r.linkedFreightElevatorEntityId,
            "reservedAreaId", r.reservedAreaId, "segmentLength", r.segmentLength, "emptySlotsInFront_upwards",
            r.emptySlotsInFront_upwards, "emptySlotsInFront_downwards", r.emptySlotsInFront_downwards,
            "list_containerUpwards", r.list_containerUpwards, "list_containerDownwards", r.list_containerDownwards,
            "timerNextPossibleContainerSpawn_top", r.timerNextPossibleContainerSpawn_top,
            "timerNextPossibleContainerSpawn_bottom", r.timerNextPossibleContainerSpawn_bottom, "timer_mining",
            r.timer_mining, "yCoord_mining", r.yCoord_mining);
    }
};
