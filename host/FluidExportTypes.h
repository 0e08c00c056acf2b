#pragma once
// The signatures of the fluid exports the host calls: the debug fill of a pipe and the
// debug read of a fluid box.
#include <cstdint>

namespace native {
using DebugFillPipeFn = void (*)(uint64_t entityId, uint64_t elementTemplateId);
using FluidBoxDbgDataFn = void (*)(uint64_t entityId, uint32_t boxIdx, float* fillPercent, float* litres,
                                   float* flowValues);
}  // namespace native
