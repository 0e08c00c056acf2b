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
        return makeSavegameKeyMap("type", r.type, "connectedTracksId", r.connectedTracksId,
                                  "connectedDepotId", r.connectedDepotId);
    }
};

template <>
struct SavegameRecordFields<MinecartTracksData> {
    static auto of(auto& r) {
        return makeSavegameKeyMap("BuildableEntityData", commonRecordOf(r), "connectionData",
                                  r.connectionData, "connectionPoints_worldPosOrigin",
                                  r.connectionPoints_worldPosOrigin,
                                  "connectionPoints_worldPosDestination",
                                  r.connectionPoints_worldPosDestination);
    }
};

template <>
struct SavegameRecordFields<MinecartTrackSegmentData> {
    static auto of(auto& r) {
        return makeSavegameKeyMap("id", r.id, "slotLength", r.slotLength, "vec_tracks", r.vec_tracks);
    }
};

template <>
struct SavegameRecordFields<RailMinerTargetBlockData> {
    static auto of(auto& r) {
        return makeSavegameKeyMap("cidx", r.cidx, "blockIdx", r.blockIdx, "worldCoords", r.worldCoords,
                                  "tbtId", r.tbtId, "tickProgressUntilItem", r.tickProgressUntilItem,
                                  "itemCount", r.itemCount, "passedTargetTest", r.passedTargetTest);
    }
};

template <>
struct SavegameRecordFields<MinecartData> {
    static auto of(auto& r) {
        return makeSavegameKeyMap("emptySlotsAtBack", r.emptySlotsAtBack, "itemTemplateId",
                                  r.itemTemplateId, "itemCount", r.itemCount, "ticksUntilMovingBack",
                                  r.ticksUntilMovingBack);
    }
};

template <>
struct SavegameRecordFields<MinecartDepotEntityData> {
    static auto of(auto& r) {
        return makeSavegameKeyMap(
            "BuildableEntityData", commonRecordOf(r), "inventory_output", r.inventory_output,
            "inventory_output_total", r.inventory_output_total, "inventory_railMiner", r.inventory_railMiner,
            "inventory_depot_input", r.inventory_depot_input, "hasSegment", r.hasSegment, "segmentData",
            r.segmentData, "connectedTracksId", r.connectedTracksId, "cp_origin", r.cp_origin, "cp_destination",
            r.cp_destination, "currentState", r.currentState, "transitionInProgress", r.transitionInProgress,
            "transitionState", r.transitionState, "transitionTickTimer", r.transitionTickTimer,
            "railMiner_itemTemplateId", r.railMiner_itemTemplateId, "railMiner_state", r.railMiner_state,
            "railMiner_waitTimer", r.railMiner_waitTimer, "railMiner_drillOffset", r.railMiner_drillOffset,
            "railMiner_targetBlocks", r.railMiner_targetBlocks, "railMiner_targetBlockCount",
            r.railMiner_targetBlockCount, "railMiner_inventoryItemSet", r.railMiner_inventoryItemSet,
            "railMiner_inventoryItemSet_count", r.railMiner_inventoryItemSet_count,
            "railMiner_miningInventoryFullWaitTickTimer", r.railMiner_miningInventoryFullWaitTickTimer,
            "railMiner_slotPosition", r.railMiner_slotPosition, "minecarts_timerForNextPossibleSpawn",
            r.minecarts_timerForNextPossibleSpawn, "vec_minecartsToDepot", r.vec_minecartsToDepot,
            "minecartsToDepot_emptySlotsInFront", r.minecartsToDepot_emptySlotsInFront,
            "vec_waitlistBeforeMovingBack", r.vec_waitlistBeforeMovingBack, "vec_minecartsToMiner",
            r.vec_minecartsToMiner, "minecartsToMiner_emptySlotsInFront", r.minecartsToMiner_emptySlotsInFront,
            "railMiner_targetBlockValidationIdx", r.railMiner_targetBlockValidationIdx, "reservedAreaIds",
            r.reservedAreaIds, "missingTracks", r.missingTracks, "railMiner_isDrilling", r.railMiner_isDrilling,
            "railMiner_internalInventoryFull", r.railMiner_internalInventoryFull, "railMiner_parentChunkIsSet",
            r.railMiner_parentChunkIsSet, "railMiner_parentChunkId", r.railMiner_parentChunkId,
            "railMiner_miningEfficiencyCounter_fpm", r.railMiner_miningEfficiencyCounter_fpm);
    }
};
