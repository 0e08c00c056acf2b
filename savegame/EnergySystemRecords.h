/*
 * Maps the power records onto msgpack keys, from the section with its two lists down to chunk
 * groups and transformer groups. A save empties the section first and fills it only when an energy
 * system manager exists; without one it is packed in its fresh state. A load passes the same
 * record to the manager twice, once before the buildings, so that they find their grids, and again
 * after them, when both ends of a power line exist. Anything the first pass took out of the record
 * would be missing in the second.
 */
#pragma once
// The keys of the energy system manager's section: the energy systems' records
// ("vec_energySystems", each with its chunk groups) and the pole grids' records
// ("vec_poleGrids", each with its transformer groups); a building's energy-grid and
// pole-grid consumers ("vec_egm", "vec_pgm") are keyed with the common entity record.
// Their owners fill and read them (power/EnergySystem.h, power/PoleGrid.h,
// entities/BuildableEntityData.h).
#include "power/EnergySystem.h"
#include "power/PoleGrid.h"
#include "entities/records/EntityRecords.h"
#include "entities/records/SavegameRecord.h"

template <>
struct SavegameRecordFields<BuildingPartChunkGroupData> {
    static auto of(auto& r) {
        return savegameKeys("id", r.id, "parentChunkId", r.parentChunkId,
                            "vec_connectedChunkGroups", r.vec_connectedChunkGroups,
                            "enabledBuildingsArray", r.enabledBuildingsArray,
                            "disabledBuildingsArray", r.disabledBuildingsArray,
                            "permanentEnergyDemand", r.permanentEnergyDemand);
    }
};

template <>
struct SavegameRecordFields<EnergySystemData> {
    static auto of(auto& r) {
        return savegameKeys("id", r.id, "gridState", r.gridState, "gridState_previous",
                            r.gridState_previous, "energySatisfactionLevel",
                            r.energySatisfactionLevel, "vec_chunkGroups", r.vec_chunkGroups);
    }
};

// The compiler cannot check a key's text against its member. If two members of the same type were
// exchanged here, saving and loading with the same build would still agree, since both go through
// this list; savegames written with the former pairing would come back with the two values
// swapped.
template <>
struct SavegameRecordFields<TransformerGroupData> {
    static auto of(auto& r) {
        return savegameKeys("lvgId", r.lvgId, "transmissionCapacity", r.transmissionCapacity,
                            "vec_transformers_enabled", r.vec_transformers_enabled,
                            "vec_transformers_disabled", r.vec_transformers_disabled,
                            "enabledTransformerArray", r.enabledTransformerArray,
                            "disabledTransformerArray", r.disabledTransformerArray);
    }
};

template <>
struct SavegameRecordFields<PoleGridData> {
    static auto of(auto& r) {
        // Sixteen pairs are one more than msgpack's one-byte map header can count, so a pole
        // grid's map opens with a three-byte header instead.
        return savegameKeys(
            "id", r.id, "gridState", r.gridState, "energySatisfactionLevel", r.energySatisfactionLevel,
            "enabledBuildingsArray", r.enabledBuildingsArray, "disabledBuildingsArray", r.disabledBuildingsArray,
            "permanentEnergyDemand", r.permanentEnergyDemand, "battery_capacity_kj", r.battery_capacity_kj,
            "battery_storedCharge_kj", r.battery_storedCharge_kj, "energyPerProducerPriorityGroup",
            r.energyPerProducerPriorityGroup, "energyAvailablePerTick", r.energyAvailablePerTick,
            "energyRequestedPerTick", r.energyRequestedPerTick, "energyDrawnPerTick", r.energyDrawnPerTick,
            "maxTotalProducerOutputPerTick_current", r.maxTotalProducerOutputPerTick_current,
            "maxTotalProducerOutputPerTick_lastTick", r.maxTotalProducerOutputPerTick_lastTick, "battery_delta_kj",
            r.battery_delta_kj, "map_transformerGroups", r.map_transformerGroups);
    }
};

template <>
struct SavegameRecordFields<EnergySystemManagerData> {
    static auto of(auto& r) {
        return savegameKeys("vec_energySystems", r.vec_energySystems, "vec_poleGrids",
                            r.vec_poleGrids);
    }
};
