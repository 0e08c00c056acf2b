/*
 * Declares the calls through which the host describes items and elements. An item or element is
 * registered first, and the other calls then refine it through the same id. None of these
 * functions returns a value, so the host learns of a refused call from the log and not from a
 * result.
 */
#pragma once
// Item and element templates (see TemplateExports.h for what every registration checks).
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"

// Items
NATIVE_EXPORT void templateManager_registerItemTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                        const char* name, const char* sortName,
                                                        const char* fourthName, int32_t stackSize,
                                                        int32_t relatedBuildingSelection, HostBool isNotIndexed,
                                                        int32_t runningIdx, uint64_t fuelEnergy_kj_fpm,
                                                        uint64_t linkedItemId, int32_t fuelResidualCount,
                                                        const uint32_t* itemOffset, uint32_t renderIdx,
                                                        int32_t removalRule, int32_t itemValue4,
                                                        uint64_t rubbleRecyclingResultId);
// The flags are declared signed but are used as 32 unsigned bits, so a negative number is a valid
// way to pass the top bit.
NATIVE_EXPORT void templateManager_setItemTemplateFlag(uint64_t itemId, int32_t flags);
NATIVE_EXPORT void templateManager_setBuildableObjectTemplate(uint64_t itemId, uint64_t buildableObjectTemplateId,
                                                              int32_t itemModeIdx);
// The first number after the id ends up as the minecart speed, followed by the miner speed and the
// slot length; keep this order when calling.
NATIVE_EXPORT void templateManager_itTypeSpecific_railMiner(uint64_t itemId, int32_t railMinerValue3,
                                                            int32_t railMinerSpeed, int32_t railMinerLength);
// Call once per terrain block type, after the item itself is registered.
NATIVE_EXPORT void templateManager_itTypeSpecific_railMiner_addMiningTarget(uint64_t itemId,
                                                                            uint64_t terrainBlockTypeId);
NATIVE_EXPORT void templateManager_itTypeSpecific_alStart_setALOT(uint64_t itemId, uint64_t alotId,
                                                                  uint64_t sellItemId);
// Adds one recipe entry per call, so repeating a call repeats the entry.
NATIVE_EXPORT void templateManager_itTypeSpecific_registerAutoProducerRecipe(uint64_t itemId, uint64_t craftingTagId,
                                                                             uint64_t recipeId);
// Overwrites what an earlier call for the same item set, unlike the recipe call above, which
// appends.
NATIVE_EXPORT void templateManager_itTypeSpecific_registerSalesItemData(uint64_t itemId, uint64_t currencyItemId,
                                                                        int32_t salesValue, uint64_t salesParam);
NATIVE_EXPORT void templateManager_itTypeSpecific_registerSalesCurrencyData(uint64_t itemId,
                                                                            uint64_t salesCurrencyParam);
// Accepted for any id and without effect, so leaving it out changes nothing in the registry.
NATIVE_EXPORT void templateManager_finalizeItemTemplate(uint64_t itemId);

// Elements
NATIVE_EXPORT void templateManager_registerElementTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                           const char* name, const char* thirdName,
                                                           int32_t runningIdx);
// The element must already be registered, and both float amounts must be finite, or the element
// stays as it was. The category bits are eight wide. Energy is a signed 64-bit value here, whereas
// the item registration takes its fuel energy unsigned.
NATIVE_EXPORT void templateManager_setElementTemplateAsFuel(uint64_t elementId, int64_t energyPerLitre_kj_fpm,
                                                            uint64_t residualElementId,
                                                            float residualLitresPerBurntLitre,
                                                            uint8_t fuelCategoryBits, float litresPerBatch);
