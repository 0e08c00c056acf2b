/*
 * Lists, for each saved logistics struct, which key stands for which field. Every specialisation
 * offers a static of() that takes the struct by auto&, so one list fits both a const struct being
 * written and a mutable one being filled. The key strings are the saved format and are independent
 * of the C++ names: a field may be renamed freely, but a changed key no longer matches existing
 * savegames.
 */
#pragma once
// The keys of the logistics section ("logisticsSystemData": the tasks, the carrier sets,
// the generic handlers), of the transport drone port's record with its drones and of the
// drone-ship station's record. Their owners fill and read them
// (logistics/LogisticsSystemData.h, logistics/TransportDronePortEntity.h,
// logistics/DroneTransportEntity.h).
#include "logistics/DroneTransportEntity.h"
#include "logistics/LogisticsSystemData.h"
#include "logistics/TransportDronePortEntity.h"
#include "entities/records/BuildingRecords.h"
#include "entities/records/EntityRecords.h"
#include "entities/records/SavegameRecord.h"
#include "entities/records/SharedRecords.h"

// The field is called amount in the struct but is saved as "requestedAmount"; AvailableTaskData
// saves its amount under another key, so the two lists cannot be merged.
template <>
struct SavegameRecordFields<RequestedTaskData> {
    static auto of(auto& r) {
        return savegameKeys("id", r.id, "parentEntityId", r.parentEntityId, "itemTemplateId",
                            r.itemTemplateId, "requestedAmount", r.amount,
                            "vec_assignedTransportEntities", r.vec_assignedTransportEntities);
    }
};

template <>
struct SavegameRecordFields<AvailableTaskData> {
    static auto of(auto& r) {
        return savegameKeys("id", r.id, "parentEntityId", r.parentEntityId, "itemTemplateId",
                            r.itemTemplateId, "availableAmount", r.amount,
                            "vec_assignedTransportEntities", r.vec_assignedTransportEntities);
    }
};

// The perEntityIdentifier has to be saved with the slot: LogisticsEntityManager::loadSavegame
// files the slot under it, while the LEM's record holds just the slot's id.
template <>
struct SavegameRecordFields<StorageSlotInfoData> {
    static auto of(auto& r) {
        return savegameKeys("id", r.id, "parentEntityId", r.parentEntityId, "itemTemplateId",
                            r.itemTemplateId, "capacity", r.capacity, "perEntityIdentifier",
                            r.perEntityIdentifier, "itemCount", r.itemCount,
                            "vec_assignedTransportEntities", r.vec_assignedTransportEntities);
    }
};

template <>
struct SavegameRecordFields<GenericLogisticsHandlerData> {
    static auto of(auto& r) { return savegameKeys("id", r.id, "mode", r.mode, "vec_lem", r.vec_lem); }
};

// The tasks are stored here in full, whereas a LEM's record names them by id. This section
// therefore has to be loaded before the LEMs look their tasks up.
template <>
struct SavegameRecordFields<LogisticsSystemData> {
    static auto of(auto& r) {
        return savegameKeys(
            "vec_deliveryRequests", r.vec_deliveryRequests, "vec_activeProviderTasks", r.vec_activeProviderTasks,
            "vec_providerInfos", r.vec_providerInfos, "vec_storageSlotInfos", r.vec_storageSlotInfos,
            "vec_availableTransportEntities", r.vec_availableTransportEntities,
            "vec_transportEntitiesWhichRequireInventoryEmptying", r.vec_transportEntitiesWhichRequireInventoryEmptying,
            "vec_genericHandlers", r.vec_genericHandlers);
    }
};

// Has no keys of its own; they come from the field list of LogisticsTransportSaved, so a change
// there changes this record too.
template <>
struct SavegameRecordFields<LogisticsSystemTransportEntityData> {
    static auto of(auto& r) {
        return savegameKeys(savedFieldsOf<LogisticsTransportSaved>(r));
    }
};

template <>
struct SavegameRecordFields<QuaternionData> {
    static auto of(auto& r) { return savegameKeys("x", r.x, "y", r.y, "z", r.z, "w", r.w); }
};

template <>
struct SavegameRecordFields<TransportDroneEntityData> {
    static auto of(auto& r) {
        // Most values sit in the nested drone struct but are saved flat beside the rest. The
        // carrier part and the orientation are read from the record itself, the carrier part as a
        // nested record under its own key.
        auto& d = r.drone;
        return savegameKeys(
            "LogisticsSystemTransportEntityData", r.transportEntity, "droneIdx", d.droneIdx, "isDockedAtHome",
            d.isDockedAtHome, "idleTimerTicks", d.idleTimerTicks, "idleTimerTransition", d.idleTimerTransition,
            "idleTimerTransitionTotal", d.idleTimerTransitionTotal, "transitionTargetPos", d.transitionTargetPos,
            "transitionOriginPos", d.transitionOriginPos, "itemCapacity", d.itemCapacity, "position", d.position,
            "orientation", r.orientation, "travelHeight", d.travelHeight, "travelSpeed_mPerSec", d.travelSpeed_mPerSec,
            "rotationSpeedDegreePerSec", d.rotationSpeedDegreePerSec, "dockingOrientationY", d.dockingOrientationY,
            "lastDeliveryTargetEntityId", d.lastDeliveryTargetEntityId, "managedGoRenderingFlags",
            d.managedGoRenderingFlags);
    }
};

// The common building fields go in as one nested record under "BuildableEntityData", and the
// port's own fields follow beside it.
template <>
struct SavegameRecordFields<TransportDronePortEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<TransportDronePortSaved>(r));
    }
};

template <>
struct SavegameRecordFields<DroneTransportEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<DroneTransportSaved>(r));
    }
};
