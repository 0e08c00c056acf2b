#pragma once
#include <cstdint>

#include "exports/ProductionExports.h"

// Signatures of the producer exports and the building's quick insert, as the host calls
// them by name.
namespace native {
using ProducerSetTaskFn = bool (*)(uint64_t entityId, uint64_t recipeId, uint64_t characterNameHash);
using ProducerPollingFn = bool (*)(uint64_t entityId, ::ProducerPollingData* record, ::ItemBufferPollingData* entries,
                                   int32_t entryCount, ::ProducerFluidBoxPollingData* ioEntries, int32_t ioEntryCount);
using AutoProducerPollingFn = bool (*)(uint64_t entityId, ::AutoProducerPollingData* record,
                                       ::ItemBufferPollingData* entries, int32_t entryCount,
                                       ::ProducerFluidBoxPollingData* ioEntries, int32_t ioEntryCount);
using GreenhousePollingFn = bool (*)(uint64_t entityId, ::GreenhousePollingData* record, ::ItemBufferPollingData* entries,
                                     int32_t entryCount, ::ProducerFluidBoxPollingData* ioEntries,
                                     int32_t ioEntryCount);
using DissolverPollingFn = bool (*)(uint64_t entityId, ::DissolverPollingData* record);
using BaseStationFurnacePollingFn = bool (*)(uint64_t entityId, ::BaseStationFurnacePollingData* entries,
                                             uint32_t entryCount);
using BaseStationInteractionFn = void (*)(uint64_t characterNameHash, uint64_t entityId, uint32_t furnaceIdx,
                                          uint32_t insert, uint64_t itemTemplateId);
using BlastFurnaceSetModeFn = bool (*)(uint64_t entityId, uint64_t modeId, uint64_t characterNameHash);
using BlastFurnacePollingFn = bool (*)(uint64_t entityId, ::BlastFurnacePollingData* record);
using ResourceConverterPollingFn = bool (*)(uint64_t entityId, ::ResourceConverterPollingData* record);
using BuildingCharacterEventFn = void (*)(uint64_t entityId, uint64_t characterNameHash);
}  // namespace native
