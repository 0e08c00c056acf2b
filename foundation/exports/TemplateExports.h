#pragma once
// The content registry's C interface: the host registers every template between
// templateManager_initialize_gameStart and templateManager_postProcess. Strings are
// zero-terminated (null reads as empty); a null pointer to a fixed-size record, an
// unknown template id or a running index outside its array logs an error and changes
// nothing; an item-mode index outside 0 to 31 trips an assertion.
#include <cstdint>

#include "foundation/HostBool.h"
#include "foundation/exports/Export.h"

// Life cycle of the registry
NATIVE_EXPORT void templateManager_initialize_appStart();
NATIVE_EXPORT void templateManager_initialize_gameStart();
NATIVE_EXPORT void templateManager_postProcess();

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
NATIVE_EXPORT void templateManager_setItemTemplateFlag(uint64_t itemId, int32_t flags);
NATIVE_EXPORT void templateManager_setBuildableObjectTemplate(uint64_t itemId, uint64_t buildableObjectTemplateId,
                                                              int32_t itemModeIdx);
NATIVE_EXPORT void templateManager_itTypeSpecific_railMiner(uint64_t itemId, int32_t railMinerValue3,
                                                            int32_t railMinerSpeed, int32_t railMinerLength);
NATIVE_EXPORT void templateManager_itTypeSpecific_railMiner_addMiningTarget(uint64_t itemId,
                                                                            uint64_t terrainBlockTypeId);
NATIVE_EXPORT void templateManager_itTypeSpecific_alStart_setALOT(uint64_t itemId, uint64_t alotId,
                                                                  uint64_t sellItemId);
NATIVE_EXPORT void templateManager_itTypeSpecific_registerAutoProducerRecipe(uint64_t itemId, uint64_t craftingTagId,
                                                                             uint64_t recipeId);
NATIVE_EXPORT void templateManager_itTypeSpecific_registerSalesItemData(uint64_t itemId, uint64_t currencyItemId,
                                                                        int32_t salesValue, uint64_t salesParam);
NATIVE_EXPORT void templateManager_itTypeSpecific_registerSalesCurrencyData(uint64_t itemId,
                                                                            uint64_t salesCurrencyParam);
NATIVE_EXPORT void templateManager_finalizeItemTemplate(uint64_t itemId);

// Elements
NATIVE_EXPORT void templateManager_registerElementTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                           const char* name, const char* thirdName,
                                                           int32_t runningIdx);
NATIVE_EXPORT void templateManager_setElementTemplateAsFuel(uint64_t elementId, int64_t energyPerLitre_kj_fpm,
                                                            uint64_t residualElementId,
                                                            float residualLitresPerBurntLitre,
                                                            uint8_t fuelCategoryBits, float litresPerBatch);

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
NATIVE_EXPORT void templateManager_bot_registerAdditionalAABB(uint64_t id, const int32_t* box);
NATIVE_EXPORT void templateManager_bot_registerBlockedLoaderPosition(uint64_t id, const int32_t* position);
NATIVE_EXPORT void templateManager_bot_registerLightEmitter(uint64_t id, const uint8_t* emitter);
NATIVE_EXPORT void templateManager_bot_registerIntraBuildingWalkwayData(uint64_t id, int32_t value,
                                                                        const int32_t* position, int32_t flags,
                                                                        int32_t flags2);
NATIVE_EXPORT void templateManager_bot_registerAdjacentWalkwayOverrides(uint64_t id, int32_t value,
                                                                        const int32_t* position, int32_t flags,
                                                                        int32_t flags2);
NATIVE_EXPORT void templateManager_bot_addItemBufferMapEntry(uint64_t id, int32_t entry);
NATIVE_EXPORT void templateManager_bot_enableFuelManagerElemental(uint64_t id, uint8_t fuelCategoryMask,
                                                                  uint64_t elementId);
NATIVE_EXPORT void templateManager_finalizeBuildableObjectTemplate(uint64_t id);

// Crafting recipes, crafting tags and blast-furnace modes
NATIVE_EXPORT void templateManager_registerCraftingRecipe(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                          const char* name, const char* thirdName,
                                                          uint64_t craftingTime, int32_t sortPriority,
                                                          int32_t runningIdx);
NATIVE_EXPORT void templateManager_addCraftingRecipeItemTemplateIO(uint64_t recipeId, HostBool isInput,
                                                                   uint64_t itemId, int32_t count,
                                                                   uint32_t outputValue);
NATIVE_EXPORT void templateManager_addCraftingRecipeElementTemplateIO(uint64_t recipeId, HostBool isInput,
                                                                      uint64_t elementId, uint64_t amount);
NATIVE_EXPORT void templateManager_addCraftingRecipeTagHash(uint64_t recipeId, uint64_t tagHash);
NATIVE_EXPORT void templateManager_setCraftingRecipeUnlockedState(uint64_t recipeId, HostBool unlocked);
NATIVE_EXPORT void templateManager_registerCraftingTag(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                       const char* name, int32_t runningIdx);
NATIVE_EXPORT void templateManager_registerBlastFurnaceMode(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                            const char* name, const char* thirdName,
                                                            uint64_t wasteGasElementId, uint64_t wasteGasAmount,
                                                            uint64_t slagElementId);
NATIVE_EXPORT void templateManager_addBlastFurnaceModeItemTemplateIO(uint64_t modeId, HostBool unused,
                                                                     uint64_t itemId, int32_t count);
NATIVE_EXPORT void templateManager_addBlastFurnaceModeElementTemplateIO(uint64_t modeId, HostBool unused,
                                                                        uint64_t elementId, uint64_t amount);
