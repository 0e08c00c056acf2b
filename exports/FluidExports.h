#pragma once
// The fluid networks' C interface: the debug fill of a pipe and the debug read of one of a
// building's fluid boxes.
#include <cstdint>

#include "exports/Export.h"

// Fills the first fluid box of the pipe with the element as far as it takes it.
NATIVE_EXPORT void DebugFillPipeEvent_processEvent(uint64_t entityId, uint64_t elementTemplateId);
// Writes the box's fill in percent, its litres and its three flow values (+x, +y, +z);
// nothing for a building without fluid boxes or an index beyond them.
NATIVE_EXPORT void fluidBoxManager_getFluidBoxDbgData(uint64_t entityId, uint32_t boxIdx, float* fillPercent,
                                                      float* litres, float* flowValues);
