/*
 * Gives the host typed function pointers for exports that it looks up by a string name. The
 * compiler cannot compare such a type with the export behind the name, so the order, width and
 * signedness of the parameters must be kept equal by hand. Block positions and offsets travel as
 * pointers to three int32_t, and results either as return values or through buffers of the caller.
 * Some calls feed others: the index returned for a part or a fluid box is the argument that later
 * calls use to refer to it. Types written with a leading :: live outside this namespace.
 */
#pragma once
#include <cstdint>

#include "exports/AssemblyLineExports.h"

// Signatures of the assembly-line exports, as the host calls them by name.
namespace native {
using RegisterSplineFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId, const char* name,
                                  uint32_t pointCount);
using AddSplinePointFn = void (*)(uint64_t id, uint32_t variant, const float* point, const int64_t* point_fpm,
                                  const float* orientation);
using RegisterAlotFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId, const char* name,
                                uint64_t itemId);
using AddAlotPartFn = uint32_t (*)(uint64_t id, uint64_t partId, uint32_t partFlag, uint64_t partParam);
using AddAlotColorVariantFn = int32_t (*)(uint64_t id, uint32_t partIdx, uint64_t variantId, int32_t colorIndex,
                                          uint64_t paintElementId, uint64_t paintParam);
using AddAlotStageFn = void (*)(uint64_t id, uint64_t stageId);
using AddAlotStageActionFn = void (*)(uint64_t id, uint64_t stageId, uint64_t nodeId, uint64_t actionTemplateId);
using RegisterAlActionFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId, const char* name,
                                    uint64_t parentAlotId, uint64_t actionParam, int32_t actionValue);
using AddAlActionItemFn = void (*)(uint64_t actionId, uint64_t itemId, int32_t count);
using SetAlotOfItemFn = void (*)(uint64_t itemId, uint64_t alotId, uint64_t sellItemId);
using AlStartDataFn = void (*)(uint64_t id, int32_t slotLength, int32_t speed, const int32_t* outputOrigin,
                               const int32_t* outputTarget, uint64_t energyPerItem, uint64_t sdcId);
using AlRailDataFn = void (*)(uint64_t id, int32_t slotLength, int32_t speed, const int32_t* inputOrigin,
                              const int32_t* inputTarget, const int32_t* outputOrigin, const int32_t* outputTarget,
                              uint64_t sdcId);
using SetAlotFn = void (*)(uint64_t entityId, uint64_t characterNameHash, uint64_t alotId);

using AlItemDetailsFn = bool (*)(uint64_t itemId, ::AlItemDetails* details);
// The collider query answers the first container holding items near the block; the
// containers' entries are the items' ids and places.
using QueryAlCollidersFn = int32_t (*)(const int32_t* blockPosition);
// One item as the collider query writes it into the caller's array, so size and offsets are part
// of the interface: 8 bytes of id, 12 of position, 16 of rotation, 1 of state and 3 of filler make
// 40. Adding, reordering or widening a field would shift every entry after the first. The host
// passes room for 64 entries, 2560 bytes, and reads as many as the returned count says.
struct AlColliderEntry {
    // The same id that the item details call takes, which is how the host gets from a collider to
    // the item's stage and error. Being the widest field, it sets the struct's alignment to 8 and
    // stands first, so no gap arises before the floats.
    uint64_t itemId;
    // Three floats at offset 8, so a place can lie between blocks, unlike the whole block
    // coordinates that the query itself takes.
    float position[3];
    // Four floats at offset 20, as many as the orientation given with a spline point. They need
    // only 4-byte alignment and follow the position without a gap.
    float rotation[4];
    // A single byte at offset 36. The host's play does not read it, but the field has to stay for
    // the entry to keep its size.
    uint8_t state;
    // Brings the entry from 37 to 40 bytes, a multiple of its 8-byte alignment. The compiler would
    // pad by the same amount; as a named member these bytes are also zeroed when the host
    // value-initialises its array, which is not promised for padding.
    uint8_t unused[3];
};
using PopulateAlCollidersFn = int32_t (*)(int32_t containerIdx, AlColliderEntry* entries, uint32_t capacity,
                                          const void** objectTemplate, uint32_t* count);
}  // namespace native

// The assembly-line machines' exports.
#include "exports/AssemblyLineMachineExports.h"

namespace native {
using AlProducerDataFn = void (*)(uint64_t id, uint32_t machineType, int32_t inputLength, int32_t outputLength,
                                  int32_t speed, const int32_t* inputOrigin, const int32_t* inputTarget,
                                  const int32_t* outputOrigin, const int32_t* outputTarget, uint64_t sdcInputId,
                                  uint64_t sdcOutputId);
using AlSplitterDataFn = void (*)(uint64_t id, int32_t speed, int32_t lane0Length, int32_t lane1Length,
                                  int32_t lane2Length, int32_t inputLength, const int32_t* inputOrigin,
                                  const int32_t* inputTarget, const int32_t* output1Origin,
                                  const int32_t* output1Target, const int32_t* output2Origin,
                                  const int32_t* output2Target, const int32_t* output3Origin,
                                  const int32_t* output3Target, uint64_t sdcOutput1Id, uint64_t sdcOutput2Id,
                                  uint64_t sdcOutput3Id, uint64_t sdcInputId);
using AlMergerDataFn = void (*)(uint64_t id, int32_t speed, int32_t input1Length, int32_t input2Length,
                                int32_t input3Length, int32_t internal1Length, int32_t internal2Length,
                                int32_t internal3Length, int32_t outputLength, const int32_t* input1Origin,
                                const int32_t* input1Target, const int32_t* input2Origin, const int32_t* input2Target,
                                const int32_t* input3Origin, const int32_t* input3Target, const int32_t* outputOrigin,
                                const int32_t* outputTarget, uint64_t sdcInput1Id, uint64_t sdcInput2Id,
                                uint64_t sdcInput3Id, uint64_t sdcInput1InternalId, uint64_t sdcInput2InternalId,
                                uint64_t sdcInput3InternalId, uint64_t sdcOutputId);
using AlEndConsumerDataFn = void (*)(uint64_t id, int32_t capacity, int32_t slotLength, int32_t speed,
                                     const int32_t* inputOrigin, const int32_t* inputTarget, uint64_t sdcId);
using PushAlInteractionPointFn = void (*)(uint64_t id, const int32_t* position, float yaw, const int32_t* after,
                                          uint32_t seconds);
using RegisterIOFluidBoxFn = uint32_t (*)(uint64_t id, uint8_t fuelRole, uint8_t usesSpeedModifier, float capacity_l,
                                          float transferRate, uint32_t isInput, uint64_t fixedElementId);
using RegisterIOFluidBoxConnectorFn = void (*)(uint64_t id, uint32_t ioFluidBoxIdx, uint64_t pipeGroupId,
                                               const int32_t* pointA, const int32_t* pointB);
using RegisterSalesItemDataFn = void (*)(uint64_t itemId, uint64_t currencyItemId, int32_t salesValue,
                                        uint64_t salesParam);
using AlSetActionFn = void (*)(uint64_t entityId, uint64_t characterNameHash, uint64_t actionId);
using AlSetPaintingActionFn = void (*)(uint64_t entityId, uint64_t unused, uint64_t alotId);
using AlSetPaintingStepFn = void (*)(uint64_t entityId, uint64_t unused, uint64_t partId, uint64_t colorVariantId);
using AlFinalizePaintingFn = void (*)(uint64_t entityId);
using AlTogglePriorityFn = void (*)(uint64_t entityId, uint8_t laneIdx);
using AlEndConsumerSetItemFn = uint32_t (*)(uint64_t entityId, uint64_t itemTemplateId);
using AlEndConsumerEmptyFn = uint32_t (*)(uint64_t entityId);
using AlEndConsumerPollingFn = bool (*)(uint64_t entityId, ::AL_EndConsumerPollingData* data);
using AlProducerPollingFn = bool (*)(uint64_t entityId, ::AL_ProducerEntityPollingData* data,
                                     ::ItemBufferPollingData* slots, uint32_t slotCount,
                                     ::AL_ProducerIOFluidBoxPollingData* boxes, uint32_t boxCount);
}  // namespace native
