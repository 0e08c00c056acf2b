/*
 * Declares the calls that extend an already registered building with modular data and with
 * conveyor, strut and fluid components. Several of them form chains: one call appends an entry and
 * answers its index, and the next call takes that index to add detail. The host therefore has to
 * keep the answers and make the calls in that order. Arrays are read during the call and their
 * values copied, so they need not outlive it.
 */
#pragma once
// Modular buildings and building components (see TemplateExports.h for what every
// registration checks).
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"

// Modular buildings and building components, keyed by the building template id
NATIVE_EXPORT void templateManager_setAsModularBuilding(uint64_t id, int32_t modularKind,
                                                        const int32_t* attachProbeOffset, int32_t moduleItemCount,
                                                        int32_t objectKind, HostBool requiresPowerModule);
// Start of the node chain: the answer is the nodeIdx for the next two calls, or 0xFFFFFFFF if no
// node was added.
NATIVE_EXPORT uint32_t templateManager_registerModularBuildingConnectionNode(uint64_t id);
// Answers the entry index, to be used together with the node index it was added under.
NATIVE_EXPORT uint32_t templateManager_registerModularConnectionNodeData(uint64_t id, uint32_t nodeIdx,
                                                                         uint64_t moduleTemplateId);
// Answers the rotation as given.
NATIVE_EXPORT uint32_t templateManager_registerModularConnectionNodeData_PositionData(uint64_t id, uint32_t nodeIdx,
                                                                                      uint32_t entryIdx,
                                                                                      const int32_t* position,
                                                                                      uint32_t rotation);
// Names one module template per call, with the lower bound before the upper one.
NATIVE_EXPORT void templateManager_registerModularBuildingLimit(uint64_t id, uint64_t moduleTemplateId,
                                                                int32_t minCount, int32_t maxCount);
// Appends to the building's cost list, so a total should be given in one call and not built up by
// repeating the item.
NATIVE_EXPORT void templateManager_registerModularItemCost(uint64_t id, uint64_t itemId, int32_t count);
NATIVE_EXPORT void templateManager_registerModularDemolishRubble(uint64_t id, uint64_t itemId, int32_t count);
// Needed in addition to registering connections, since adding a connection does not set this mark
// in the export.
NATIVE_EXPORT void templateManager_enableComponent_ConveyorConnectionManager(uint64_t id);
// Each point is a triple, and neither may be null.
NATIVE_EXPORT void templateManager_component_ConveyorConnectionManager_registerConnection(uint64_t id,
                                                                                          const int32_t* pointA,
                                                                                          const int32_t* pointB,
                                                                                          HostBool isInput);
NATIVE_EXPORT void templateManager_enableComponent_StrutManager(uint64_t id, uint64_t strutPillarTemplateId);
// Takes one box of six values, the first triple directly followed by the second; further boxes are
// added by further calls.
NATIVE_EXPORT void templateManager_component_StrutManager_registerStrutPillarAABB(uint64_t id, const int32_t* box);
NATIVE_EXPORT void templateManager_enableComponent_FluidBoxManager(uint64_t id, HostBool sendsFluidBoxEvents);
// The capacity has to be finite. The answer identifies the box to the connector call below.
NATIVE_EXPORT uint32_t templateManager_component_FluidBoxManager_registerFluidBox(uint64_t id, float capacity_l);
NATIVE_EXPORT void templateManager_component_FluidBoxManager_registerFluidBoxConnector(uint64_t id,
                                                                                       uint32_t fluidBoxIdx,
                                                                                       uint64_t pipeGroupId,
                                                                                       const int32_t* position,
                                                                                       uint32_t connectorFlag);
// IO fluid boxes have a connector call of their own, which takes the index answered here; do not
// pass it to the connector call of the plain fluid boxes. Both the capacity and the transfer rate
// must be finite, or the answer is 0xFFFFFFFF.
NATIVE_EXPORT uint32_t templateManager_component_FluidBoxManager_registerIOFluidBox(uint64_t id, uint8_t fuelRole,
                                                                                    uint8_t usesSpeedModifier,
                                                                                    float capacity_l,
                                                                                    float transferRate,
                                                                                    HostBool isInput,
                                                                                    uint64_t fixedElementId);
// Unlike the plain connector, this one takes two triples, and both are required.
NATIVE_EXPORT void templateManager_component_FluidBoxManager_registerIOFluidBoxConnector(uint64_t id,
                                                                                         uint32_t ioFluidBoxIdx,
                                                                                         uint64_t pipeGroupId,
                                                                                         const int32_t* pointA,
                                                                                         const int32_t* pointB);
