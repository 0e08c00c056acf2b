/*
 * Declares the C calls by which the host describes train track pieces and train vehicles. A track
 * is registered first; its orientation variants, their connections and their boxes are then added
 * by calls that look the track up by id. A vehicle needs only its single registration call. Points
 * and boxes cross the boundary as bare int32 pointers without a length, so the host must supply
 * three values for a point and six for a box.
 */
#pragma once
// Train tracks and vehicles (see TemplateExports.h for what every registration checks).
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"

// Train tracks and vehicles
NATIVE_EXPORT void templateManager_registerTrainTrackTemplate(uint64_t id, const char* identifier,
                                                              uint64_t secondaryId, const char* name,
                                                              const char* thirdName, uint64_t slotCount,
                                                              uint64_t trackParam2);
// With a track id that is not registered, nothing is added.
NATIVE_EXPORT void templateManager_addTrainTrackTemplateOrientationVariant(uint64_t trackId);
// Answers the match value as given.
NATIVE_EXPORT uint32_t templateManager_addTrainTrackTemplateOrientationVariantData(uint64_t trackId,
                                                                                   uint32_t variantIdx,
                                                                                   uint32_t connectionIdx,
                                                                                   const int32_t* pointA,
                                                                                   const int32_t* pointB,
                                                                                   uint32_t matchValue);
NATIVE_EXPORT void templateManager_addTrainTrackTemplateOrientationAABB(uint64_t trackId, uint32_t variantIdx,
                                                                        const int32_t* box);
// slotLength is signed here, but the two bogie values are unsigned words that end up in signed
// fields, so a negative one is passed as its two's complement.
NATIVE_EXPORT void templateManager_registerTrainVehicleTemplate(uint64_t id, const char* identifier,
                                                                uint64_t secondaryId, const char* name,
                                                                const char* thirdName, uint64_t vehicleParam1,
                                                                int64_t slotLength, uint64_t bogieSlotLength,
                                                                uint64_t bogieEndOffset, uint64_t vehicleParam4);
