#pragma once
// The energy systems of building-part blocks as the managed side asks about them. Ids
// that name nothing answer 0 or false, without a message.
#include <cstdint>

#include "exports/Export.h"
#include "power/BatteryEntity.h"
#include "power/BurnerGeneratorEntity.h"
#include "power/EnergySystemManager.h"
#include "power/LvgGeneratorEntity.h"
#include "power/SolarPanelEntity.h"

struct TransformerPollingData;

// The energy system behind the block a building's energy-grid consumer is attached to; 0
// for a missing building, one without that consumer or a detached one.
NATIVE_EXPORT uint64_t energySystem_getEnergySystemIdByEntityId(uint64_t entityId);
// Whether an energy system of that id exists.
NATIVE_EXPORT bool energySystem_validateEnergySystemId(uint64_t energySystemId);
// The pole grid of a building's pole-grid consumer; 0 for a missing building or one
// without that consumer.
NATIVE_EXPORT uint64_t energySystem_getPoleGridIdByEntityId(uint64_t entityId);
// Whether a pole grid of that id exists.
NATIVE_EXPORT bool energySystem_validatePoleGridId(uint64_t poleGridId);
// What the host shows of a grid, raw fpm kJ of the last tick. False, nothing written, for
// an unknown id or (logged) a null output. The energy grid's building counts (256 each)
// are ADDED to what the arrays hold.
NATIVE_EXPORT bool energySystem_getUIDataForEnergyGrid(uint64_t energySystemId, uint16_t* enabledBuildings,
                                                       uint16_t* disabledBuildings,
                                                       int64_t* energyProducedPerProducerType,
                                                       int64_t* energyProducedPerTick,
                                                       int64_t* energyRequestedPerBuildingType,
                                                       int64_t* maxTotalProducerOutputPerTick,
                                                       int64_t* energyRequestedPerTick,
                                                       int64_t* energySatisfactionLevel);
NATIVE_EXPORT bool energySystem_getUIDataForPoleGrid(
    uint64_t poleGridId, int32_t* enabledBuildings, int32_t* disabledBuildings, int64_t* energyRequestedPerBuildingType,
    int64_t* energyProducedPerBuildingType, int64_t* energyRequestedPerTick, int64_t* energyDrawnPerTick,
    int64_t* battery_appliedDelta_kj, int64_t* energySatisfactionLevel, int64_t* battery_capacity_kj,
    int64_t* battery_storedCharge_kj, int64_t* maxTotalProducerOutputPerTick_current, int64_t* energyProducedPerTick);
// The pole grid's transformer group feeding the energy system lvgId.
NATIVE_EXPORT bool energySystem_getUIDataForTransformerGroup(uint64_t poleGridId, uint64_t lvgId,
                                                             uint32_t* enabledTransformers,
                                                             uint32_t* disabledTransformers, uint64_t* enabledCount,
                                                             uint64_t* disabledCount, int64_t* deliveredEnergyPerTick,
                                                             int64_t* lvgDemandPerTick);
// Enables again the short-circuited transformers that feed the same energy system as the
// given one, in every pole grid.
NATIVE_EXPORT void energySystem_processRestartShortCircuitedTransformersEvent(uint64_t transformerEntityId);

// The player joins two pole-grid buildings by a power line for one item of the template.
// False, nothing taken or built, for an unknown character, item or building, a building
// without a pole grid, equal ids, or a refusal: outKind 1 or 2 names a full side (its item
// template id in outItemTemplateId), the other refusals reach the local player as
// messages.
NATIVE_EXPORT bool poleConnectionEvent_processEvent(uint64_t characterNameHash, uint64_t itemTemplateId,
                                                    uint64_t entityId1, uint64_t entityId2, int32_t* outKind,
                                                    uint64_t* outItemTemplateId);
// The player removes the line between two buildings and gets one item of the template
// back; false, the line kept, when there is none or the inventory cannot take the item.
NATIVE_EXPORT bool poleDisconnectionEvent_processEvent(uint64_t characterNameHash, uint64_t itemTemplateId,
                                                       uint64_t entityId1, uint64_t entityId2);
// The same for a line named by its id (internal lines have none the host knows).
NATIVE_EXPORT bool poleDisconnectionEventByEntityId_processEvent(uint64_t characterNameHash, uint64_t itemTemplateId,
                                                                 uint64_t powerLineId);
// Fills the transformer's polling record; false, nothing written, for an id that names no
// transformer or a null record.
NATIVE_EXPORT bool transformerEntity_queryPollingData(uint64_t transformerEntityId, TransformerPollingData* record);
// Hides the transformer's short-circuit notice.
NATIVE_EXPORT void transformerEntity_processDismissShortCircuitEvent(uint64_t transformerEntityId);
// Fill the generator's polling record; false, nothing written, for an id that names no
// generator of the kind or (logged) a null record.
NATIVE_EXPORT bool lvgGeneratorEntity_queryPollingData(uint64_t entityId, LvgGeneratorPollingData* record);
NATIVE_EXPORT bool burnerGeneratorEntity_queryPollingData(uint64_t entityId, BurnerGeneratorPollingData* record);
// Fill the panel's or the battery's polling record (a battery's shows its pole grid's
// charge, capacity and delta). False, nothing written, for an unknown id; an id of another
// kind or a null record is also logged.
NATIVE_EXPORT bool solarPanelEntity_queryPollingData(uint64_t entityId, SolarPanelPollingData* record);
NATIVE_EXPORT bool batteryEntity_queryPollingData(uint64_t entityId, BatteryPollingData* record);

// The host's walk over the network of pole grids (Hvg) and energy systems (Lvg). The two
// callbacks are kept until replaced; a walk whose callback is not set is logged and calls
// nothing.
NATIVE_EXPORT void energySystem_pfgHelper_perIteratedTransformerGroup(
    EnergySystemManager::PerIteratedTransformerGroupCallback callback);
NATIVE_EXPORT void energySystem_pfgHelper_checkForConnectedHvgCB(EnergySystemManager::CheckForConnectedHvgCallback callback);
// The smallest pole-grid id with a transformer group for the energy system; 0 for none.
NATIVE_EXPORT uint64_t _pgfHelper_getAnyPoleGridIdForLvg(uint64_t lvgId);
// Calls the transformer-group callback (lvgId, poleGridId) once per group of the pole
// grid, in lvgId order; nothing for an unknown grid.
NATIVE_EXPORT void _pgfHelper_buildFullGridNetwork_iteratePoleGridTransformerGroups(uint64_t poleGridId);
// Calls the connected-Hvg callback for each pole grid, by id, that feeds the energy system.
NATIVE_EXPORT void _pgfHelper_checkForConnectedHvg(uint64_t lvgId);
// Whether the pole grid exists and feeds the energy system.
NATIVE_EXPORT bool _pgfHelper_validateHvgToLvgConnection(uint64_t lvgId, uint64_t poleGridId);
// Draws every transformer group's transformers in a colour of its own.
NATIVE_EXPORT void dbg_visualizeTransformerGroups();
// Appends the chunk's energy systems and chunk groups as text to "QZDBG.txt" in the working
// directory; an unknown chunk is logged and touches no file.
NATIVE_EXPORT void qzDbg_dumpChunkEnergySystemData(uint64_t chunkId);
