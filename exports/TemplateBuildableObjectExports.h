/*
 * Declares the exported calls through which a host describes one building template piece by piece.
 * A single wide call carries the scalar settings, smaller calls add boxes, positions, emitters,
 * walkway data, buffer entries and fuel settings, and one more call finalizes the template.
 * Nothing is returned by these functions, so a caller gets no handle and no status: the id is the
 * only link between the calls, and the same value has to be passed each time.
 */
#pragma once
// Buildable-object templates (see TemplateExports.h for what every registration checks).
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"

// Buildable objects. The loader-interface byte is inverted: 0 means the building has one.
NATIVE_EXPORT void templateManager_registerBuildableObjectTemplate(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, uint64_t itemTemplateId,
    int32_t typeCode, int32_t simulationType, uint8_t sleepStateMask, HostBool startsAwake, const int32_t* size,
    HostBool needsFoundation, HostBool meshingFlag, int32_t foundationSide, HostBool isSuperBuilding,
    HostBool destructibleByDynamite, HostBool leavesDebris, HostBool canBeRotatedAroundXAxis, int32_t powerRole,
    int64_t energyDemand_kjPerTick_fpm, HostBool hasEnergyGridManager, int32_t producerPriorityIdx,
    HostBool hasPoleGridManager, int32_t powerLineRange, const int32_t* poleConnectionOffset,
    int32_t maxPowerLineConnections, int32_t reservedPowerLineConnections, uint32_t poleCategory,
    uint32_t poleAcceptedCategories, uint32_t loaderInterfaceByte, HostBool supportsPipeLoaders,
    HostBool hasFuelManagerSolid, int32_t loaderHeight, HostBool hasLightInterface,
    HostBool hasIntraBuildingWalkways, HostBool shownOnMap, uint8_t mapColourIndex, HostBool isNotIndexed,
    int32_t runningIdx_all, int32_t runningTypeIdx_energyProducer, int32_t transformerIdx,
    HostBool hasAdjacentWalkwayOverrides, int32_t powerType, uint8_t colorRed, uint8_t colorGreen, uint8_t colorBlue,
    int32_t trackingId);
// The array arrives as a bare pointer with no length, so caller and implementation must agree on
// how many int32_t values it holds.
NATIVE_EXPORT void templateManager_bot_registerAdditionalAABB(uint64_t id, const int32_t* box);
NATIVE_EXPORT void templateManager_bot_registerBlockedLoaderPosition(uint64_t id, const int32_t* position);
// The emitter is passed as raw bytes, unlike the int32_t arrays of the neighbouring calls.
NATIVE_EXPORT void templateManager_bot_registerLightEmitter(uint64_t id, const uint8_t* emitter);
NATIVE_EXPORT void templateManager_bot_registerIntraBuildingWalkwayData(uint64_t id, int32_t value,
                                                                        const int32_t* position, int32_t flags,
                                                                        int32_t flags2);
// Has the same parameter list as the walkway data call above, so mixing up the two compiles
// without complaint.
NATIVE_EXPORT void templateManager_bot_registerAdjacentWalkwayOverrides(uint64_t id, int32_t value,
                                                                        const int32_t* position, int32_t flags,
                                                                        int32_t flags2);
NATIVE_EXPORT void templateManager_bot_addItemBufferMapEntry(uint64_t id, int32_t entry);
// The mask has room for eight category bits.
NATIVE_EXPORT void templateManager_bot_enableFuelManagerElemental(uint64_t id, uint8_t fuelCategoryMask,
                                                                  uint64_t elementId);
NATIVE_EXPORT void templateManager_finalizeBuildableObjectTemplate(uint64_t id);
