/*
 * Fixes the key under which each field of the minecart records is saved, with one
 * SavegameRecordFields specialization per record type. The track and depot records name the
 * smaller records as fields, so those keys nest inside theirs. The key strings belong to the save
 * format: a member may be renamed, but changing its string would lose the value in existing saves.
 */
#pragma once
// The keys of the minecart records: a track piece with its two rows, a depot with its
// segment, its rail miner's target blocks and its minecarts.
#include "entities/records/EntityRecords.h"
#include "entities/records/SharedRecords.h"
#include "transport/MinecartDepotEntity.h"
#include "transport/MinecartTracksEntity.h"

template <>
struct SavegameRecordFields<MinecartTrackConnectionData> {
    static auto of(auto& r) {
        return savegameKeys("type", r.type, "connectedTracksId", r.connectedTracksId,
                            "connectedDepotId", r.connectedDepotId);
    }
};

template <>
struct SavegameRecordFields<MinecartTracksData> {
    // The fields shared by all buildable entities are nested under one key through commonRecordOf.
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "connectionData",
                            r.connectionData, "connectionPoints_worldPosOrigin",
                            r.connectionPoints_worldPosOrigin,
                            "connectionPoints_worldPosDestination",
                            r.connectionPoints_worldPosDestination);
    }
};

template <>
struct SavegameRecordFields<MinecartTrackSegmentData> {
    // The ids in vec_tracks run from the depot outward, and their order matters.
    static auto of(auto& r) {
        return savegameKeys("id", r.id, "slotLength", r.slotLength, "vec_tracks", r.vec_tracks);
    }
};

template <>
struct SavegameRecordFields<RailMinerTargetBlockData> {
    static auto of(auto& r) {
        return savegameKeys("cidx", r.cidx, "blockIdx", r.blockIdx, "worldCoords", r.worldCoords,
                            "tbtId", r.tbtId, "tickProgressUntilItem", r.tickProgressUntilItem,
                            "itemCount", r.itemCount, "passedTargetTest", r.passedTargetTest);
    }
};

template <>
struct SavegameRecordFields<MinecartData> {
    // The key names differ from the live members: emptySlotsAtBack is emptySlotsAfterMinecart, and
    // ticksUntilMovingBack is waitTimer.
    static auto of(auto& r) {
        return savegameKeys("emptySlotsAtBack", r.emptySlotsAtBack, "itemTemplateId",
                            r.itemTemplateId, "itemCount", r.itemCount, "ticksUntilMovingBack",
                            r.ticksUntilMovingBack);
    }
};

template <>
struct SavegameRecordFields<MinecartDepotEntityData> {
    // The keys come from MinecartDepotSaved, which also supplies the field copy used when saving
    // and loading.
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<MinecartDepotSaved>(r));
    }
};
