/*
 * Gives the chunks, long chunks, ore veins and critters their savegame keys, each outer record
 * holding its inner ones as nested maps or lists. A load reads all of them into the staging record
 * first, so one value of the wrong type refuses the whole document before the world changes. The
 * sections are then handed over in turn: chunks, critters, and the long chunk and ore vein
 * systems. The chunk section is used once more at the very end, when the chunks look up their
 * critters by id.
 */
#pragma once
// The records of the world's savegame sections: "chunkSystemData" (the chunks with their
// dropped items and byte sections, and the chunks still waiting for generation),
// "longChunkSystemData", "oreVeinSystemDataV2" and "critterSystemData". The world and the
// critters fill and read the records; this names their keys.
#include "progression/CritterData.h"
#include "entities/records/SavegameRecord.h"
#include "entities/records/SharedRecords.h"
#include "world/ChunkData.h"
#include "world/LongChunkSystem.h"
#include "world/OreVeinSystem.h"

// A dropped item carries its own chunkId although it is stored within a chunk's list; the two are
// read independently of each other.
template <>
struct SavegameRecordFields<DroppedItemData> {
    static auto of(auto& r) {
        return savegameKeys("id", r.id, "itemTemplateId", r.itemTemplateId, "itemCount",
                            r.itemCount, "position", r.position, "chunkId", r.chunkId);
    }
};

// The bin_ members are carried as they are; nothing in this record tells their layout. The chunk
// readers choose it by the version passed to loadData, so a change of layout has to be told apart
// by that version.
template <>
struct SavegameRecordFields<ChunkData> {
    static auto of(auto& r) {
        return savegameKeys(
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
        return savegameKeys("chunkIdx", r.chunkIdx, "ticksLeftUntilLoad", r.ticksLeftUntilLoad,
                            "idArray_orePatches", r.idArray_orePatches, "idArray_reservoirs",
                            r.idArray_reservoirs);
    }
};

template <>
struct SavegameRecordFields<ChunkSystemData> {
    static auto of(auto& r) {
        return savegameKeys("vec_chunks", r.vec_chunks, "vec_chunksAsyncGen",
                            r.vec_chunksAsyncGen);
    }
};

template <>
struct SavegameRecordFields<OreVeinData> {
    // The two _fpm keys are 41 and 44 characters long, past the 31 a one-byte string header
    // allows. With two header bytes each they cost 43 + 46 = 89 bytes per vein before any value.
    static auto of(auto& r) {
        return savegameKeys(
            "id", r.id, "templateId", r.templateId, "worldCellPos", r.worldCellPos,
            "miningProgressAvailableForConsumption_fpm", r.miningProgressAvailableForConsumption_fpm,
            "maxMiningProgressAvailableForConsumption_fpm", r.maxMiningProgressAvailableForConsumption_fpm,
            "connectedMinerCount", r.connectedMinerCount);
    }
};

template <>
struct SavegameRecordFields<OreVeinSystemDataV2> {
    static auto of(auto& r) {
        return savegameKeys("saveDataVersion", r.saveDataVersion, "oreVeinData", r.oreVeinData);
    }
};

template <>
struct SavegameRecordFields<LongChunkEntityBoxData> {
    static auto of(auto& r) {
        return savegameKeys("x", r.x, "y", r.y, "z", r.z, "wx", r.wx, "wy", r.wy, "wz", r.wz);
    }
};

// The host's 88-byte entity struct, its spare word left out.
template <>
struct SavegameRecordFields<LongChunkEntityData> {
    // A member that is not listed is neither packed nor read, so after a load it holds whatever a
    // fresh record starts with.
    static auto of(auto& r) {
        return savegameKeys(
            "regularChunkId", r.regularChunkId, "entityId", r.entityId, "aabb", r.aabb, "shared_posX", r.shared_posX,
            "shared_posY", r.shared_posY, "shared_posZ", r.shared_posZ, "shared_sizeX", r.shared_sizeX,
            "shared_sizeY", r.shared_sizeY, "shared_sizeZ", r.shared_sizeZ, "shared_subTypeId", r.shared_subTypeId,
            "shared_miningLayerHardness", r.shared_miningLayerHardness, "shared_isSurface", r.shared_isSurface,
            "shared_isFixedStartObject", r.shared_isFixedStartObject);
    }
};

template <>
struct SavegameRecordFields<LongChunkData> {
    static auto of(auto& r) { return savegameKeys("id", r.id, "vec_entities", r.vec_entities); }
};

// The staging record starts with saveDataVersion 0. A section that has simLongChunkData but lacks
// the version key therefore still arrives with version 0, the mark of a section that was never
// written.
template <>
struct SavegameRecordFields<LongChunkSystemData> {
    static auto of(auto& r) {
        return savegameKeys("saveDataVersion", r.saveDataVersion, "simLongChunkData",
                            r.simLongChunkData);
    }
};

// Only the first three keys are named here; the remaining fields come from
// savedFieldsOf<CritterSaved>, so a change to what a critter saves may belong there.
template <>
struct SavegameRecordFields<CritterData> {
    static auto of(auto& r) {
        return savegameKeys("id", r.id, "critterTemplateId", r.critterTemplateId, "parentChunkId", r.parentChunkId,
                            savedFieldsOf<CritterSaved>(r));
    }
};

// The critter manager gets this record once, in initFromSavegame. Its finalizeSavegameLoad takes
// no record, so whatever it needs by then must have been kept from the first call.
template <>
struct SavegameRecordFields<CritterSystemData> {
    static auto of(auto& r) {
        return savegameKeys("vec_critterData", r.vec_critterData, "vec_enabledChunkIds",
                            r.vec_enabledChunkIds, "vec_enabledCritters", r.vec_enabledCritters,
                            "nextCritterVecIdxToUpdate", r.nextCritterVecIdxToUpdate);
    }
};
