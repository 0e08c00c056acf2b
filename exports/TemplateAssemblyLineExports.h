/*
 * Lets the host describe assembly lines to the template manager, one call per template or entry.
 * Ids tie the calls together: a register call creates a template, and later add calls find it by
 * id and extend it. The order therefore matters. Spline containers come before the buildings that
 * refer to them, because those ids are resolved at once; an object comes before its parts and
 * stages, and a part before its colour variants, which need the index its call returned. The
 * building calls create nothing but fill in a building that is already registered.
 */
#pragma once
// Assembly lines: the assembly-line buildings, spline data containers, assembly-line
// objects and producer actions (see TemplateExports.h for what every registration checks).
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"

// Assembly-line buildings. Each connection is two triples; the spline containers are
// looked up at once (a missing one is logged and left null).
NATIVE_EXPORT void templateManager_botTypeSpecific_AL_Start(uint64_t id, int32_t alValue1, int32_t alValue2,
                                                            const int32_t* outputA, const int32_t* outputB,
                                                            uint64_t alStartParam, uint64_t sdcId);
// The input and output connections share the one container. A null pointer or an unknown building
// leaves the record unchanged.
NATIVE_EXPORT void templateManager_botTypeSpecific_AL_Rail(uint64_t id, int32_t alValue1, int32_t alValue2,
                                                           const int32_t* inputA, const int32_t* inputB,
                                                           const int32_t* outputA, const int32_t* outputB,
                                                           uint64_t sdcId);
// machineType is expected to be 0 or 1; another value is logged but kept. sdcInputId belongs to
// the input connection and sdcOutputId to the output.
NATIVE_EXPORT void templateManager_botTypeSpecific_AL_ProducerEntity(uint64_t id, uint32_t machineType,
                                                                     int32_t alValue1, int32_t alValue2,
                                                                     int32_t alValue3, const int32_t* inputA,
                                                                     const int32_t* inputB, const int32_t* outputA,
                                                                     const int32_t* outputB, uint64_t sdcInputId,
                                                                     uint64_t sdcOutputId);
// All eight pointers are required, each to three ints. Every input names two containers, a plain
// one and an internal one; the output names one.
NATIVE_EXPORT void templateManager_botTypeSpecific_AL_MergerEntity(
    uint64_t id, int32_t alValue1, int32_t alValue2, int32_t alValue3, int32_t alValue4, int32_t alValue5,
    int32_t alValue6, int32_t alValue7, int32_t alValue8, const int32_t* input1A, const int32_t* input1B,
    const int32_t* input2A, const int32_t* input2B, const int32_t* input3A, const int32_t* input3B,
    const int32_t* outputA, const int32_t* outputB, uint64_t sdcInput1Id, uint64_t sdcInput2Id, uint64_t sdcInput3Id,
    uint64_t sdcInput1InternalId, uint64_t sdcInput2InternalId, uint64_t sdcInput3InternalId, uint64_t sdcOutputId);
// The container ids run from output 1 to output 3 and end with the input, unlike the connections,
// where the input comes first.
NATIVE_EXPORT void templateManager_botTypeSpecific_AL_SplitterEntity(
    uint64_t id, int32_t alValue1, int32_t alValue2, int32_t alValue3, int32_t alValue4, int32_t alValue5,
    const int32_t* inputA, const int32_t* inputB, const int32_t* output1A, const int32_t* output1B,
    const int32_t* output2A, const int32_t* output2B, const int32_t* output3A, const int32_t* output3B,
    uint64_t sdcOutput1Id, uint64_t sdcOutput2Id, uint64_t sdcOutput3Id, uint64_t sdcInputId);
// Takes an input connection only. Both of its pointers are required, and without them nothing is
// stored.
NATIVE_EXPORT void templateManager_botTypeSpecific_AL_EndConsumer(uint64_t id, int32_t alValue1, int32_t alValue2,
                                                                  int32_t alValue3, const int32_t* inputA,
                                                                  const int32_t* inputB, uint64_t sdcId);

// Spline data containers, assembly-line objects and producer actions
NATIVE_EXPORT void templateManager_registerSplineDataContainerTemplate(uint64_t id, const char* identifier,
                                                                       uint64_t secondaryId, const char* name,
                                                                       uint32_t pointCount);
// point: three floats; point_fpm: three fixed-point values; orientation: a quaternion
// (x, y, z, w).
NATIVE_EXPORT void templateManager_addSplineDataContainerPoint(uint64_t id, uint32_t variant, const float* point,
                                                               const int64_t* point_fpm, const float* orientation);
// Must precede the part and stage calls below that take this object's id; they find nothing to
// extend otherwise.
NATIVE_EXPORT void templateManager_registerAssemblyLineObjectTemplate(uint64_t id, const char* identifier,
                                                                      uint64_t secondaryId, const char* name,
                                                                      uint64_t itemId);
// Answers the new part's index, counted from 0 in call order, or NO_TEMPLATE_INDEX when the object
// is unknown. The host has to keep the answer, since it is the partIdx of the next function.
NATIVE_EXPORT uint32_t templateManager_addAssemblyLineObjectPart(uint64_t id, uint64_t partId, HostBool partFlag,
                                                                 uint64_t partParam);
// Answers the highest colour index of any variant registered so far.
NATIVE_EXPORT int32_t templateManager_addAssemblyLineObjectPartColorVariant(uint64_t id, uint32_t partIdx,
                                                                            uint64_t variantId, int32_t colorIndex,
                                                                            uint64_t paintElementId,
                                                                            uint64_t paintParam);
// The sequence of calls fixes the sequence of stages. A stage starts without actions.
NATIVE_EXPORT void templateManager_addAssemblyLineObjectAssemblyStage(uint64_t id, uint64_t stageId);
// nodeId labels the new action, so that nested actions can name it as their parent.
NATIVE_EXPORT void templateManager_addAssemblyLineObjectAssemblyStageAction(uint64_t id, uint64_t stageId,
                                                                            uint64_t nodeId,
                                                                            uint64_t actionTemplateId);
// parentNodeId is the nodeId given to an earlier action of the same object, not a stage id.
NATIVE_EXPORT void templateManager_addAssemblyLineObjectAssemblyStageAction_nested(uint64_t id,
                                                                                   uint64_t parentNodeId,
                                                                                   uint64_t nodeId,
                                                                                   uint64_t actionTemplateId);
// parentAlotId is the id of an assembly-line object template. Requirements are not part of this
// call; the two functions below add them one by one to the registered action.
NATIVE_EXPORT void templateManager_registerAssemblyLineProducerActionTemplate(uint64_t id, const char* identifier,
                                                                              uint64_t secondaryId, const char* name,
                                                                              uint64_t parentAlotId,
                                                                              uint64_t actionParam,
                                                                              int32_t actionValue);
// One call per required item. An unknown action id changes nothing.
NATIVE_EXPORT void templateManager_addAssemblyLineProducerActionItemRequirement(uint64_t actionId, uint64_t itemId,
                                                                                int32_t count);
// One call per required element. Elements are added apart from items and take a wider, unsigned
// amount.
NATIVE_EXPORT void templateManager_addAssemblyLineProducerActionElementRequirement(uint64_t actionId,
                                                                                   uint64_t elementId,
                                                                                   uint64_t amount);
