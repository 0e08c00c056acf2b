#pragma once
#include <cstdint>

#include "exports/ProductionExports.h"

// Signatures of the producer exports and the building's quick insert, as the host calls
// them by name.
namespace native {
using ProducerSetTaskFn = bool (*)(uint64_t entityId, uint64_t recipeId, uint64_t characterNameHash);
using ProducerPollingFn = bool (*)(uint64_t entityId, ::ProducerPollingData* record, ::ItemBufferPollingData* entries,
                                   int32_t entryCount, ::ProducerFluidBoxPollingData* ioEntries, int32_t ioEntryCount);
using BuildingCharacterEventFn = void (*)(uint64_t entityId, uint64_t characterNameHash);
}  // namespace native
