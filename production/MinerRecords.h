/*
 * Ties record members to the text keys they are stored under in a savegame, one specialization per
 * record type. Because of() takes auto&, the same list binds a const record and one being filled.
 * Records nest: a line holds minecarts, a drone miner holds drones and a drone holds instructions,
 * and each level brings its own keys. A renamed key no longer meets the data of existing
 * savegames.
 */
#pragma once
// The keys of the ore-vein miner's and the drone miner's records, with their minecart
// lines, mined blocks, rail-miner slots, drones and flight instructions.
#include "production/DroneMinerEntity.h"
#include "production/MinecartBeltLine.h"
#include "production/OreVeinMinerEntity.h"
#include "entities/records/EntityRecords.h"
#include "entities/records/SharedRecords.h"

// Has to stand above the line's record, since a specialization must be declared before the first
// use that would instantiate it.
template <>
struct SavegameRecordFields<MinecartBeltLineData::Minecart> {
    static auto of(auto& r) {
        return savegameKeys("nodeId", r.nodeId, "itemTemplateId", r.itemTemplateId, "count", r.count,
                            "emptySlotsAfterMinecart", r.emptySlotsAfterMinecart);
    }
};

// Files of the line's earlier form keep the id under "id", the count under
// "emptySlotsAfterItem" and the gap under "gapBehindItem": read first, so that the
// current keys win wherever both stand.
namespace msgpack {
// msgpack looks for convert specializations in its versioned API namespace, which this macro
// opens.
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS) {
    namespace adaptor {

    template <>
    struct convert<MinecartBeltLineData::Minecart> {
        // An entry with id 7, emptySlotsAfterItem 40 and gapBehindItem 500 becomes nodeId 7, count
        // 40 and a gap of 500. With the two passes swapped, an earlier key would overwrite a
        // current one.
        const msgpack::object& operator()(const msgpack::object& object, MinecartBeltLineData::Minecart& r) const {
            savegameKeys("id", r.nodeId, "emptySlotsAfterItem", r.count, "gapBehindItem",
                         r.emptySlotsAfterMinecart)
                .msgpack_unpack(object);
            SavegameRecordFields<MinecartBeltLineData::Minecart>::of(r).msgpack_unpack(object);
            return object;
        }
    };

    }  // namespace adaptor
}
}  // namespace msgpack

// vec_minecarts goes through the conversion above entry by entry, so each minecart is read in
// whichever form it has.
template <>
struct SavegameRecordFields<MinecartBeltLineData> {
    static auto of(auto& r) {
        return savegameKeys("totalSlotLength", r.totalSlotLength, "emptySlotsInFront",
                            r.emptySlotsInFront, "vec_minecarts", r.vec_minecarts,
                            "firstNodeIdWithGapBehindIt", r.firstNodeIdWithGapBehindIt,
                            "speedInSlotsPerTick", r.speedInSlotsPerTick);
    }
};

// Chunk and block type are stored as ids; on load restoreBlocks looks both up and drops the entry
// when either is gone.
template <>
struct SavegameRecordFields<OreVeinMinerEntityData::BlockEntry> {
    static auto of(auto& r) {
        return savegameKeys("chunkId", r.chunkId, "blockIdx", r.blockIdx, "tbtId", r.tbtId,
                            "worldPos", r.worldPos);
    }
};

// Slots carry no index: their order in the vector decides which rail-miner slot gets which entry
// on load.
template <>
struct SavegameRecordFields<OreVeinMinerEntityData::RailMinerSlotData> {
    static auto of(auto& r) {
        return savegameKeys("itemTemplateId", r.itemTemplateId, "count", r.count, "maxCount",
                            r.maxCount, "ticksSinceLastItemAdded", r.ticksSinceLastItemAdded);
    }
};

// The miner fills this pair from the chunk's id and the block index, and finds the chunk by that
// id on load.
template <>
struct SavegameRecordFields<OreVeinMinerEntityData::LightSourceData> {
    static auto of(auto& r) { return savegameKeys("chunkIdx", r.chunkIdx, "blockIdx", r.blockIdx); }
};

template <>
struct SavegameRecordFields<OreVeinMinerEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<OreVeinMinerSaved>(r));
    }
};

template <>
struct SavegameRecordFields<DroneInstructionData> {
    static auto of(auto& r) {
        return savegameKeys("originPosition", r.originPosition, "originOrientation",
                            r.originOrientation, "command", r.command);
    }
};

template <>
struct SavegameRecordFields<MiningDroneData> {
    static auto of(auto& r) {
        return savegameKeys(
            "droneIdx", r.droneIdx, "ticksToIdle", r.ticksToIdle, "operationState", r.operationState,
            "storedCharge_kJ_fpm", r.storedCharge_kJ_fpm, "vec_instructions", r.vec_instructions,
            "instructionsUntilMiningDestIsReached", r.instructionsUntilMiningDestIsReached,
            "currentlyNoPathAvailable", r.currentlyNoPathAvailable, "ticksLeftForMovement", r.ticksLeftForMovement,
            "miningTarget", r.miningTarget, "miningProgress", r.miningProgress, "progressPerTick", r.progressPerTick,
            "carryingItem_templateId", r.carryingItem_templateId, "carryingItem_count", r.carryingItem_count,
            "miningEfficiencyCounter", r.miningEfficiencyCounter);
    }
};

// Keys such as ticksToIdle and vec_instructions also occur in the drones' records; they do not
// clash, because those lie one level down under vec_miningDrones.
template <>
struct SavegameRecordFields<DroneMinerEntityData> {
    static auto of(auto& r) {
        return savegameKeys(
            "BuildableEntityData", commonRecordOf(r), "itemBufferData", r.itemBufferData, "state", r.state,
            "messageState", r.messageState, "vec_miningDrones", r.vec_miningDrones, "queryMiningTargetRefresh",
            r.queryMiningTargetRefresh, "miningTarget", r.miningTarget, "ticksToIdle", r.ticksToIdle,
            "ticksSinceLastDroneStart", r.ticksSinceLastDroneStart, "navAreaSize", r.navAreaSize, "navAreaWorldPos",
            r.navAreaWorldPos, "vec_navArray", r.vec_navArray, "navArraySize", r.navArraySize, "vec_instructions",
            r.vec_instructions, "instructionsUntilMiningDestIsReached", r.instructionsUntilMiningDestIsReached);
    }
};
