#pragma once
// The content registry's C interface: the host registers every template between
// templateManager_initialize_gameStart and templateManager_postProcess. Strings are
// zero-terminated (null reads as empty); a null pointer to a fixed-size record, an
// unknown template id or a running index outside its array logs an error and changes
// nothing; an item-mode index outside 0 to 31 trips an assertion.
#include <cstdint>

#include "foundation/HostBool.h"
#include "exports/Export.h"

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

// World content. Terrain block types and liquids are indexed by one byte. Biome layers
// and the noise channels live in the chunk manager, so these need an initialised plugin.
NATIVE_EXPORT void templateManager_addTerrainBlockType(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, const char* thirdName,
    uint8_t blockIdx, HostBool isRemovable, uint64_t blockDropItemId, uint64_t oreItemId, float mapColorRed,
    float mapColorGreen, float mapColorBlue, HostBool blockFlag, int32_t unused14, int32_t unused15, int32_t unused16,
    int32_t miningHardness, int32_t railMiningTime, uint64_t railMiningYieldItemId, int32_t railMiningPasses,
    uint64_t extraItemId);
NATIVE_EXPORT void templateManager_setTerrainBlockTypeFlag(uint64_t terrainBlockTypeId, int32_t flags);
NATIVE_EXPORT void templateManager_setTerrainBlockTypeDecorFlag(uint64_t terrainBlockTypeId, int32_t flags);
NATIVE_EXPORT void templateManager_addLiquidTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                     const char* name, const char* thirdName, uint64_t elementId,
                                                     int32_t liquidIdx, int32_t liquidValue1, int32_t liquidValue2,
                                                     int32_t liquidValue3, int32_t liquidValue4);
NATIVE_EXPORT void templateManager_registerOreVeinTemplate(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, uint64_t outerLayerBlockTypeId,
    uint64_t mineableBlockTypeId, uint64_t coreBlockTypeId, uint64_t requiredMiningFluidElementId, float oreVeinFloat,
    int32_t mapColorRgb, int32_t oreVeinValue2, HostBool oreVeinFlag, int32_t oreVeinValue3, int32_t oreVeinValue4,
    int32_t oreVeinValue5, uint32_t oreVeinValue6);
NATIVE_EXPORT void templateManager_addBiomeLayer(uint64_t layerId);
NATIVE_EXPORT void templateManager_registerBiomeLayerWithBiome(uint64_t layerId, uint64_t biomeId);
// Noise arguments 5 to 16 are read only when the entry uses noise, the lake arguments 26
// and 27 only when it also places noise lakes.
NATIVE_EXPORT void templateManager_addBiomeLayerData(
    uint64_t layerId, int32_t entryKind, int32_t placementChancePercent, HostBool usesNoise, int32_t seedOffset,
    int32_t noiseType, int32_t fractalType, float frequency, int32_t octaves, float lacunarity, float unused11,
    float gain, float unused13, int32_t cellularDistanceFunction, int32_t cellularReturnType, float cellularJitter,
    float noiseThreshold, uint64_t subLayerId, HostBool isTerrainVariant, uint8_t topBlockType,
    uint8_t subsurfaceBlockType, uint8_t underLiquidBlockType, HostBool suppressesWorldDecor,
    HostBool suppressesVegetation, HostBool placesNoiseLakes, uint64_t lakeLiquidTemplateId, int32_t lakeDepth);
// decorType: the pointer WorldDecorGenerationSystem_createDecorType answered; any other
// pointer is refused with an error, as is a layer-data index the layer does not have.
NATIVE_EXPORT void templateManager_addBiomeLayerDecor(uint64_t layerId, int32_t layerDataIdx, void* decorType,
                                                      int32_t placementKind);
// Configures noise channel 0 to 18 of world generation from a noise template.
NATIVE_EXPORT void templateManager_setNoiseFromNoiseTemplate(
    uint64_t unusedId, const char* unusedIdentifier, uint64_t unusedSecondaryId, int32_t channel, int32_t noiseType,
    int32_t fractalType, float frequency, int32_t octaves, float lacunarity, float weightedStrength, float gain,
    float pingPongStrength, int32_t cellularDistanceFunction, int32_t cellularReturnType, float cellularJitter,
    int32_t domainWarpType, float domainWarpAmp);
NATIVE_EXPORT void templateManager_registerSpecialWorldObjectTemplate(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, uint64_t placedTemplateId,
    int32_t minDistance, int32_t maxDistance, uint64_t spawnChancePerMillion, HostBool allowedOnLand,
    HostBool allowedInLiquid, HostBool swoFlag3);
NATIVE_EXPORT void templateManager_registerBiomeIdWithSpecialWorldObjectTemplate(uint64_t templateId,
                                                                                 uint64_t biomeId);
NATIVE_EXPORT void templateManager_registerCritterTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                           const char* name, const char* unused5,
                                                           const char* unused6, int32_t critterValue);
