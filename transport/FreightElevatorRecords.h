/*
 * Gives each field of the two elevator structs its savegame key. The entity's record nests the
 * common building fields under one key and appends its own saved ones.
 */
#pragma once
// The keys of a freight elevator part's record and of its containers.
#include "entities/records/EntityRecords.h"
#include "entities/records/SharedRecords.h"
#include "transport/FreightElevatorEntity.h"

template <>
struct SavegameRecordFields<FreightElevatorContainerData> {
    // `r` is deduced, so one list can serve const and mutable records.
    static auto of(auto& r) {
        return savegameKeys("emptySlotsAtBack", r.emptySlotsAtBack, "itemTemplateId",
                            r.itemTemplateId, "itemCount", r.itemCount, "headingUpwards",
                            r.headingUpwards);
    }
};

template <>
struct SavegameRecordFields<FreightElevatorEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<FreightElevatorSaved>(r));
    }
};
