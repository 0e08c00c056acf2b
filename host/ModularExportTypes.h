#pragma once
// The signatures of the modular-building and strut exports the host calls.
#include <cstdint>

namespace native {
using ModularSetStateFn = uint8_t (*)(uint64_t entityId, uint32_t enable, uint64_t characterNameHash, uint16_t* code,
                                      int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4);
using ModularModuleCountsFn = uint8_t (*)(uint64_t entityId, int32_t* counts, int32_t length, uint64_t lastHash,
                                          uint64_t* hashOut);
using ModuleBaseFn = uint64_t (*)(uint64_t moduleId);
using StrutSetStateFn = void (*)(uint64_t entityId, uint8_t command);
using StrutGetStateFn = uint8_t (*)(uint64_t entityId);
}  // namespace native
