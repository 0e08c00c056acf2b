#pragma once
// The records of the world's savegame sections: "chunkSystemData" (the chunks with their
// dropped items and byte sections, and the chunks still waiting for generation) and
// "oreVeinSystemDataV2". The world fills and reads the records; this names their keys.
#include "foundation/Geometry.h"
#include "savegame/SavegameRecord.h"
#include "world/ChunkData.h"
#include "world/OreVeinSystem.h"

// "Int3Data": an integer vector.
template <>
struct SavegameRecordFields<Int3> {
    static auto of(auto& r) { return msgpack::type::make_define_map("x", r.x, "y", r.y, "z", r.z); }
};

template <>
struct SavegameRecordFields<DroppedItemData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("id", r.id, "itemTemplateId", r.itemTemplateId, "itemCount",
                                              r.itemCount, "position", r.position, "chunkId", r.chunkId);
    }
};

template <>
struct SavegameRecordFields<ChunkData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map(
            "id", r.id, "chunkX", r.chunkX, "chunkZ", r.chunkZ, "vec_droppedItems", r.vec_droppedItems,
            "vec_critters", r.vec_critters, "critterSimEnabledUntilTickId", r.critterSimEnabledUntilTickId,
            "bin_terrainData", r.bin_terrainData, "bin_additionalBlockData", r.bin_additionalBlockData,
            "bin_worldDecorData", r.bin_worldDecorData, "bin_orePatchData", r.bin_orePatchData, "bin_mapData",
            r.bin_mapData);
    }
};

template <>
struct SavegameRecordFields<ChunkAsyncGenData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("chunkIdx", r.chunkIdx, "ticksLeftUntilLoad", r.ticksLeftUntilLoad,
                                              "idArray_orePatches", r.idArray_orePatches, "idArray_reservoirs",
                                              r.idArray_reservoirs);
    }
};

template <>
struct SavegameRecordFields<ChunkSystemData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("vec_chunks", r.vec_chunks, "vec_chunksAsyncGen",
                                              r.vec_chunksAsyncGen);
    }
};

template <>
struct SavegameRecordFields<OreVeinData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map(
            "id", r.id, "templateId", r.templateId, "worldCellPos", r.worldCellPos,
            "miningProgressAvailableForConsumption_fpm", r.miningProgressAvailableForConsumption_fpm,
            "maxMiningProgressAvailableForConsumption_fpm", r.maxMiningProgressAvailableForConsumption_fpm,
            "connectedMinerCount", r.connectedMinerCount);
    }
};

template <>
struct SavegameRecordFields<OreVeinSystemDataV2> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("saveDataVersion", r.saveDataVersion, "oreVeinData", r.oreVeinData);
    }
};
