#pragma once
// The fluid networks' C interface: emptying a building or a fluid segment, the segment
// preview and the handheld read, the debug fill of a pipe and the debug read of one fluid
// box, the polling records of pumps, pipe intakes, tanks, pumpjacks, fracking towers and
// boilers, and the pipe loader's configuration.
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"

struct PumpPollingData;
struct PipeIntakePollingData;
struct TankPollingData;
struct ModularFluidTankPollingData;
struct PumpjackPollingData;
struct FrackingTowerPollingData;
struct BoilerPollingData;

// Empties the building's fluid boxes of the element (0: every element) and those holding
// none; a pump's IO boxes too. False for a building without fluid boxes.
NATIVE_EXPORT bool EmptyFluidBoxEntityEvent_processEvent(uint64_t entityId, uint64_t elementTemplateId);
// The same for every building of the building's fluid segment; count = the buildings
// where some box was emptied.
NATIVE_EXPORT bool EmptyFluidBoxSegmentEvent_processEvent(uint64_t entityId, uint64_t elementTemplateId,
                                                          int32_t* count);
// The segment an emptying would affect: up to capacity ids in walk order (the building
// first) and the segment's size; both counts 0 for a building without fluid boxes. A
// negative capacity counts as 0.
NATIVE_EXPORT void EmptyFluidBoxSegmentEvent_renderHandler(uint64_t entityId, uint64_t* ids, int32_t capacity,
                                                           int32_t* idsWritten, int32_t* segmentSize);
// The first element the building holds with its litres, the count and litres of the
// others, and the number of elements in its segment with two of their ids.
NATIVE_EXPORT bool fluidBoxManager_getHandheldData(uint64_t entityId, uint64_t* firstElementId, float* firstLitres,
                                                   int32_t* otherElementCount, float* otherLitres,
                                                   int32_t* segmentElementCount, uint64_t* segmentElement1,
                                                   uint64_t* segmentElement2);
// Fills the first fluid box of the pipe with the element as far as it takes it.
NATIVE_EXPORT void DebugFillPipeEvent_processEvent(uint64_t entityId, uint64_t elementTemplateId);
// Writes the box's fill in percent, its litres and its three flow values (+x, +y, +z);
// nothing for a building without fluid boxes or an index beyond them.
NATIVE_EXPORT void fluidBoxManager_getFluidBoxDbgData(uint64_t entityId, uint32_t boxIdx, float* fillPercent,
                                                      float* litres, float* flowValues);

// The polling records; false for an id that names nothing, and false with an error for
// one of another class or a missing record.
NATIVE_EXPORT bool pumpEntity_queryPollingData(uint64_t entityId, PumpPollingData* record);
NATIVE_EXPORT bool pipeIntakeEntity_queryPollingData(uint64_t entityId, PipeIntakePollingData* record);
NATIVE_EXPORT bool tankEntity_queryPollingData(uint64_t entityId, TankPollingData* record);
NATIVE_EXPORT bool modularFluidTankEntity_queryPollingData(uint64_t entityId, ModularFluidTankPollingData* record);
NATIVE_EXPORT bool pumpjackEntity_queryPollingData(uint64_t entityId, PumpjackPollingData* record);
NATIVE_EXPORT bool frackingTowerEntity_queryPollingData(uint64_t entityId, FrackingTowerPollingData* record);
NATIVE_EXPORT bool boilerEntity_queryPollingData(uint64_t entityId, BoilerPollingData* record);

// Sets a pipe loader's direction and element filter (0: none) for the character.
NATIVE_EXPORT void pipeLoaderEntity_processSetConfigEvent(uint64_t characterNameHash, uint64_t entityId,
                                                          uint64_t elementTemplateId, HostBool isInput);
