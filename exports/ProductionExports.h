#pragma once
// The producers' C interface: choosing the recipe and reading the polling record. An id
// that names no producer answers false and changes nothing.
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"
#include "items/ItemBufferSlot.h"
#include "production/AutoProducerEntity.h"
#include "production/BaseStationEntity.h"
#include "production/BlastFurnaceEntity.h"
#include "production/DissolverEntity.h"
#include "production/GreenhouseEntity.h"
#include "production/DroneMinerEntity.h"
#include "production/OreVeinMinerEntity.h"
#include "production/ProducerEntity.h"
#include "production/ResourceConverterEntity.h"

// The recipe (0: none) as the character sets it; false for an unknown character or
// recipe, and for every refusal of the producer.
NATIVE_EXPORT bool producerEntity_setTask(uint64_t entityId, uint64_t recipeId, uint64_t characterNameHash);
// The 56-byte record, the 16 slot entries (inputs, then outputs; another count is logged
// and at most that many written) and one entry per recipe IO fluid box. Either array may be
// null or have count 0.
NATIVE_EXPORT bool producerEntity_queryPollingData(uint64_t entityId, ProducerPollingData* record,
                                                   ItemBufferPollingData* entries, int32_t entryCount,
                                                   ProducerFluidBoxPollingData* ioEntries, int32_t ioEntryCount);

// The miner's 32-byte record and, when entries is given and count is not 0, the three
// depot entries (another count is logged and at most count written).
NATIVE_EXPORT bool oreVeinMinerEntity_queryPollingData(uint64_t entityId, OreVeinMinerPollingData* record,
                                                       ItemBufferPollingData* entries, int32_t count);

// The drone miner's 168-byte record; another building under the id is logged.
NATIVE_EXPORT bool droneMinerEntity_queryPollingData(uint64_t entityId, DroneMinerPollingData* record);
// Drone droneIdx's state (0xFFFFFFFF for a wrong id or index) with its current instruction,
// the ticks into it and whether it is the last of its leg.
NATIVE_EXPORT uint32_t droneMiner_queryVisualStateForDrone(uint64_t entityId, uint32_t droneIdx,
                                                           DroneInstruction* instruction, int32_t* ticks, bool* last);

// The auto producer's 56-byte record, its 9 slot entries (input, then outputs; another
// count is logged and at most that many written) and one entry per IO fluid box that is
// not a fuel box. Either array may be null or have count 0. Another building's id is
// logged; false.
NATIVE_EXPORT bool autoProducerEntity_queryPollingData(uint64_t entityId, AutoProducerPollingData* record,
                                                       ItemBufferPollingData* entries, int32_t entryCount,
                                                       ProducerFluidBoxPollingData* ioEntries, int32_t ioEntryCount);
// The greenhouse's 20-byte record and its slot entries: seed, used inputs, output (6
// expected; another count is logged and at most that many written).
NATIVE_EXPORT bool greenhouseEntity_queryPollingData(uint64_t entityId, GreenhousePollingData* record,
                                                     ItemBufferPollingData* entries, int32_t entryCount,
                                                     ProducerFluidBoxPollingData* ioEntries, int32_t ioEntryCount);
// The dissolver's 63-byte record.
NATIVE_EXPORT bool dissolverEntity_queryPollingData(uint64_t entityId, DissolverPollingData* record);

// The base station's 8-byte record.
NATIVE_EXPORT bool baseStationEntity_queryPollingData(uint64_t entityId, BaseStationPollingData* record);
// One 20-byte entry per furnace; a count below 2 is logged, nothing written, and still true.
NATIVE_EXPORT bool baseStationEntity_queryFurnacePollingData(uint64_t entityId, BaseStationFurnacePollingData* entries,
                                                             uint32_t entryCount);
// The character moves items of the template into furnace furnaceIdx (insert) or takes its
// output; nothing happens for an unknown station or character.
NATIVE_EXPORT void baseStationEntity_processFurnaceInteraction(uint64_t characterNameHash, uint64_t entityId,
                                                               uint32_t furnaceIdx, HostBool insert,
                                                               uint64_t itemTemplateId);
// The furnace's mode (0: none) as the character sets it: false for an id that names no
// blast furnace, an unknown character or mode; true otherwise, also on an enabled furnace,
// which keeps its mode.
NATIVE_EXPORT bool blastFurnaceEntity_setModeTemplate(uint64_t entityId, uint64_t modeId, uint64_t characterNameHash);
// The furnace's 171-byte record.
NATIVE_EXPORT bool blastFurnaceEntity_queryPollingData(uint64_t entityId, BlastFurnacePollingData* record);
// The converter's 73-byte record.
NATIVE_EXPORT bool resourceConverterEntity_queryPollingData(uint64_t entityId, ResourceConverterPollingData* record);
