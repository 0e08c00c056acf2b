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

// Rebuilding a modular building to a pushed configuration.
namespace native {
using ModularInitPushFn = void (*)(uint64_t entityId, int32_t kind);
using ModularPushFn = void (*)(uint64_t entityId, int32_t kind, int32_t nodeId, uint64_t templateId,
                               int32_t parentNodeId, uint32_t attachmentPointIdx);
using ModularValidateStartFn = uint8_t (*)(uint64_t entityId, uint32_t* code);
using ModularStartFn = uint32_t (*)(uint64_t entityId);
using ModularStopFn = uint8_t (*)(uint64_t entityId);
using ModularProgressFn = void (*)(uint64_t entityId, uint64_t* itemIds, int32_t* itemsTotal, int32_t* itemsProcessed,
                                   int64_t* constructionProgressFpm, uint32_t capacity);
// The box is the library's: min, size and max as 32-bit integers, then a link pointer.
struct ModularBox {
    int32_t min[3];
    int32_t size[3];
    int32_t max[3];
    void* link;
};
using ModularConstructionObjectFn = uint8_t (*)(uint64_t entityId, uint32_t recordIdx, ModularBox* box,
                                                uint8_t* buildOrientationY, uint8_t* isRootAABB, uint8_t* type,
                                                uint64_t* templateId);
using ModularGenericDataFn = uint32_t (*)(uint64_t entityId, uint8_t* underConstruction, uint8_t* enabled,
                                          uint8_t* canBeEnabled, uint8_t* dismantle, uint32_t* dronePortCount);
}  // namespace native
