#pragma once
// The keys of the energy systems' records ("vec_energySystems" of the energy system
// manager's section, each with its chunk groups); a building's energy-grid consumer
// ("vec_egm") is keyed with the common entity record. Their owners fill and read them
// (power/EnergySystem.h, entities/BuildableEntityData.h).
#include "power/EnergySystem.h"
#include "savegame/EntityRecords.h"
#include "savegame/SavegameRecord.h"

template <>
struct SavegameRecordFields<BuildingPartChunkGroupData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("id", r.id, "parentChunkId", r.parentChunkId,
                                              "vec_connectedChunkGroups", r.vec_connectedChunkGroups,
                                              "enabledBuildingsArray", r.enabledBuildingsArray,
                                              "disabledBuildingsArray", r.disabledBuildingsArray,
                                              "permanentEnergyDemand", r.permanentEnergyDemand);
    }
};

template <>
struct SavegameRecordFields<EnergySystemData> {
    static auto of(auto& r) {
        return msgpack::type::make_define_map("id", r.id, "gridState", r.gridState, "gridState_previous",
                                              r.gridState_previous, "energySatisfactionLevel",
                                              r.energySatisfactionLevel, "vec_chunkGroups", r.vec_chunkGroups);
    }
};
