#pragma once
#include <cstdint>

// Signatures of the content registry's exports, as the host calls them by name.
// Host booleans are passed as 32-bit values (1 true, 0 false).
namespace native {
using RegisterItemTemplateFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId, const char* name,
                                        const char* sortName, const char* fourthName, int32_t stackSize,
                                        int32_t relatedBuildingSelection, uint32_t isNotIndexed, int32_t runningIdx,
                                        uint64_t fuelEnergy_kj_fpm, uint64_t linkedItemId, int32_t fuelResidualCount,
                                        const uint32_t* itemOffset, uint32_t renderIdx, int32_t removalRule,
                                        int32_t itemValue4, uint64_t rubbleRecyclingResultId);
using SetItemTemplateFlagFn = void (*)(uint64_t itemId, int32_t flags);
using SetBuildableObjectTemplateFn = void (*)(uint64_t itemId, uint64_t botId, int32_t itemModeIdx);
using RegisterElementTemplateFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId,
                                           const char* name, const char* thirdName, int32_t runningIdx);
using SetElementTemplateAsFuelFn = void (*)(uint64_t elementId, int64_t energyPerLitre_kj_fpm,
                                            uint64_t residualElementId, float residualLitresPerBurntLitre,
                                            uint8_t fuelCategoryBits, float litresPerBatch);
using RegisterBuildableObjectTemplateFn = void (*)(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, uint64_t itemTemplateId,
    int32_t typeCode, int32_t simulationType, uint8_t sleepStateMask, uint32_t startsAwake, const int32_t* size,
    uint32_t needsFoundation, uint32_t meshingFlag, int32_t foundationSide, uint32_t isSuperBuilding,
    uint32_t destructibleByDynamite, uint32_t leavesDebris, uint32_t canBeRotatedAroundXAxis, int32_t powerRole,
    int64_t energyDemand_kjPerTick_fpm, uint32_t hasEnergyGridManager, int32_t producerPriorityIdx,
    uint32_t hasPoleGridManager, int32_t powerLineRange, const int32_t* poleConnectionOffset,
    int32_t maxPowerLineConnections, int32_t reservedPowerLineConnections, uint32_t poleCategory,
    uint32_t poleAcceptedCategories, uint32_t loaderInterfaceByte, uint32_t supportsPipeLoaders,
    uint32_t hasFuelManagerSolid, int32_t loaderHeight, uint32_t hasLightInterface, uint32_t hasIntraBuildingWalkways,
    uint32_t shownOnMap, uint8_t mapColourIndex, uint32_t isNotIndexed, int32_t runningIdx_all,
    int32_t runningTypeIdx_energyProducer, int32_t transformerIdx, uint32_t hasAdjacentWalkwayOverrides,
    int32_t powerType, uint8_t colorRed, uint8_t colorGreen, uint8_t colorBlue, int32_t trackingId);
using BotAddItemBufferMapEntryFn = void (*)(uint64_t id, int32_t entry);
using BotEnableFuelManagerElementalFn = void (*)(uint64_t id, uint8_t fuelCategoryMask, uint64_t elementId);
using FinalizeTemplateFn = void (*)(uint64_t id);
using RegisterCraftingRecipeFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId, const char* name,
                                          const char* thirdName, uint64_t craftingTime, int32_t sortPriority,
                                          int32_t runningIdx);
using AddCraftingRecipeItemIOFn = void (*)(uint64_t recipeId, uint32_t isInput, uint64_t itemId, int32_t count,
                                           uint32_t outputValue);
using AddCraftingRecipeElementIOFn = void (*)(uint64_t recipeId, uint32_t isInput, uint64_t elementId,
                                              uint64_t amount);
using AddCraftingRecipeTagHashFn = void (*)(uint64_t recipeId, uint64_t tagHash);
using SetCraftingRecipeUnlockedStateFn = void (*)(uint64_t recipeId, uint32_t unlocked);
using RegisterCraftingTagFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId, const char* name,
                                       int32_t runningIdx);
using RegisterBlastFurnaceModeFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId,
                                            const char* name, const char* thirdName, uint64_t wasteGasElementId,
                                            uint64_t wasteGasAmount, uint64_t slagElementId);
using AddBlastFurnaceModeItemIOFn = void (*)(uint64_t modeId, uint32_t unused, uint64_t itemId, int32_t count);
using AddBlastFurnaceModeElementIOFn = void (*)(uint64_t modeId, uint32_t unused, uint64_t elementId,
                                                uint64_t amount);

// Per-type building data, modular buildings and building components. Triples are three
// 32-bit values.
using BotConveyorFn = void (*)(uint64_t id, uint32_t isSlopeConveyor, uint64_t upgradeTemplateId, uint32_t speed);
using BotProducerFn = void (*)(uint64_t id, int32_t usesFixedRecipe, uint64_t craftingSpeed_fpm,
                               uint64_t fixedRecipeId, uint32_t finishSoundClip);
using BotIdValueFn = void (*)(uint64_t id, uint64_t value);
using BotIdIdValueFn = void (*)(uint64_t id, uint64_t firstId, uint64_t value);
using BotAutoProducerFn = void (*)(uint64_t id, uint64_t craftingTagId, uint64_t craftingSpeed_fpm,
                                   int32_t finishSoundClip);
using BotGreenhouseFn = void (*)(uint64_t id, int32_t growthTime, int32_t doubleYieldChancePercent,
                                 int32_t finishSoundClip);
using BotGreenhouseInputFn = void (*)(uint64_t id, uint64_t templateId, uint32_t amount, uint32_t isElement);
using BotDissolverFn = void (*)(uint64_t id, float fluidDissolveRatePerSecond, uint64_t itemDissolveTime_fpm,
                                uint32_t dissolvesFluid);
using BotInt32Fn = void (*)(uint64_t id, int32_t value);
using BotLoaderFn = void (*)(uint64_t id, const int32_t* connectionOffset, int32_t ticksPerItem,
                             uint64_t idlePowerPerSecond_kj_fpm, uint32_t isFilterLoader);
using BotBurnerGeneratorFn = void (*)(uint64_t id, uint64_t outputPerSecond_kj_fpm, int64_t fuelEnergyMultiplier_fpm);
using BotLvgGeneratorFn = void (*)(uint64_t id, uint64_t fuelItemId, uint64_t outputPerSecond_kj_fpm,
                                   int64_t fuelEnergyMultiplier_fpm);
using BotPipeFn = void (*)(uint64_t id, uint32_t hasFlowAnimation, int32_t flowAnimationFluidBoxIdx);
using SetAsModularBuildingFn = void (*)(uint64_t id, int32_t modularKind, const int32_t* attachProbeOffset,
                                        int32_t moduleItemCount, int32_t objectKind, uint32_t requiresPowerModule);
using RegisterModularConnectionNodeFn = uint32_t (*)(uint64_t id);
using RegisterModularConnectionNodeDataFn = uint32_t (*)(uint64_t id, uint32_t nodeIdx, uint64_t moduleTemplateId);
using RegisterModularConnectionNodePositionFn = uint32_t (*)(uint64_t id, uint32_t nodeIdx, uint32_t entryIdx,
                                                             const int32_t* position, uint32_t rotation);
using RegisterModularBuildingLimitFn = void (*)(uint64_t id, uint64_t moduleTemplateId, int32_t minCount,
                                                int32_t maxCount);
using RegisterModularItemAmountFn = void (*)(uint64_t id, uint64_t itemId, int32_t count);
using EnableComponentFn = void (*)(uint64_t id);
using EnableStrutManagerFn = void (*)(uint64_t id, uint64_t strutPillarTemplateId);
using RegisterStrutPillarBoxFn = void (*)(uint64_t id, const int32_t* box);
using RegisterConveyorConnectionFn = void (*)(uint64_t id, const int32_t* pointA, const int32_t* pointB,
                                              uint32_t isInput);
// Blast furnaces and resource converters.
using BotBlastFurnaceFn = void (*)(uint64_t id, uint64_t baseConversionSpeed_fpm, uint64_t outputBufferFactor_fpm,
                                   uint64_t maximumTemperature_fpm, uint64_t minimumWorkingTemperature_fpm,
                                   uint64_t hotAirElementId, int32_t shutdownBaseSeconds,
                                   int32_t shutdownSecondsAtMaximumTemperature, uint64_t contentPerTower_fpm,
                                   uint64_t speedBonusPerExtraTower_fpm, uint64_t towerModuleBOTId,
                                   uint64_t gasExhaustDrainModuleBOTId, uint64_t hotAirIncreasePerExtraTower_fpm,
                                   uint64_t hotAirPerTick_l_fpm, uint64_t temperatureLossWithoutHotAir_fpm,
                                   uint64_t temperatureGainPerTick_fpm, uint64_t minimumConversionSpeed_fpm);
using BotResourceConverterFn = void (*)(uint64_t id, uint32_t converterAdjacencyEnabled,
                                        uint64_t converterAdjacencyBonus_fpm, uint8_t converterAdjacencyAlongZ,
                                        uint64_t converterPowerPerTick_fpm);
// The input flag comes before the template id; litres per second in fixed point.
using BotResourceConverterElementalFn = void (*)(uint32_t isInput, uint64_t id, uint64_t elementId,
                                                 uint64_t amount);
using EnableFluidBoxManagerFn = void (*)(uint64_t id, uint32_t fluidBoxManagerFlag);
using RegisterFluidBoxFn = uint32_t (*)(uint64_t id, float capacity_l);
using RegisterFluidBoxConnectorFn = void (*)(uint64_t id, uint32_t fluidBoxIdx, uint64_t connectorParam,
                                             const int32_t* position, uint32_t connectorFlag);

// World content.
using AddTerrainBlockTypeFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId, const char* name,
                                       const char* thirdName, uint8_t blockIdx, uint32_t isRemovable,
                                       uint64_t blockDropItemId, uint64_t oreItemId, float mapColorRed,
                                       float mapColorGreen, float mapColorBlue, uint32_t blockFlag, int32_t unused14,
                                       int32_t unused15, int32_t unused16, int32_t miningHardness,
                                       int32_t railMiningTime, uint64_t railMiningYieldItemId,
                                       int32_t railMiningPasses, uint64_t extraItemId);
using SetTerrainBlockTypeFlagFn = void (*)(uint64_t terrainBlockTypeId, int32_t flags);
using AddLiquidTemplateFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId, const char* name,
                                     const char* thirdName, uint64_t elementId, int32_t liquidIdx,
                                     int32_t liquidValue1, int32_t liquidValue2, int32_t liquidValue3,
                                     int32_t liquidValue4);
using BotDroneMinerFn = void (*)(uint64_t id, int32_t miningRange, int32_t orePerTrip,
                                uint64_t miningSpeedPerSecond_fpm, uint64_t tripEnergy_kj_fpm, int32_t droneCount,
                                const int32_t* droneMinerOffset1, const int32_t* droneMinerOffset2);
using BotOreVeinMinerFn = void (*)(uint64_t id, int32_t unreadValue, int32_t railMinerWaitingDistance,
                                   int32_t railMinerSpeed, uint64_t miningWorkPerBlock_fpm, int32_t minecartCapacity,
                                   int32_t minecartSpeed, int32_t loadedMinecartSpacing, int32_t emptyMinecartSpacing,
                                   int32_t depotDeadZone, int32_t minerDeadZone, float loadedTrackOffset,
                                   float emptyTrackOffset, uint64_t permanentPowerDemand_fpm,
                                   uint64_t energyPerMiningTick_kj_fpm);
using RegisterOreVeinTemplateFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId,
                                           const char* name, uint64_t outerLayerBlockTypeId,
                                           uint64_t mineableBlockTypeId, uint64_t coreBlockTypeId,
                                           uint64_t requiredMiningFluidElementId, float oreVeinFloat,
                                           int32_t mapColorRgb, int32_t oreVeinValue2, uint32_t oreVeinFlag,
                                           int32_t oreVeinValue3, int32_t oreVeinValue4, int32_t oreVeinValue5,
                                           uint32_t oreVeinValue6);
using AddBiomeLayerFn = void (*)(uint64_t layerId);
using RegisterBiomeLayerWithBiomeFn = void (*)(uint64_t layerId, uint64_t biomeId);
using AddBiomeLayerDataFn = void (*)(uint64_t layerId, int32_t entryKind, int32_t placementChancePercent,
                                     uint32_t usesNoise, int32_t seedOffset, int32_t noiseType, int32_t fractalType,
                                     float frequency, int32_t octaves, float lacunarity, float unused11, float gain,
                                     float unused13, int32_t cellularDistanceFunction, int32_t cellularReturnType,
                                     float cellularJitter, float noiseThreshold, uint64_t subLayerId,
                                     uint32_t isTerrainVariant, uint8_t topBlockType, uint8_t subsurfaceBlockType,
                                     uint8_t underLiquidBlockType, uint32_t suppressesWorldDecor,
                                     uint32_t suppressesVegetation, uint32_t placesNoiseLakes,
                                     uint64_t lakeLiquidTemplateId, int32_t lakeDepth);
using AddBiomeLayerDecorFn = void (*)(uint64_t layerId, int32_t layerDataIdx, void* decorType, int32_t placementKind);
using SetNoiseFromNoiseTemplateFn = void (*)(uint64_t unusedId, const char* unusedIdentifier,
                                             uint64_t unusedSecondaryId, int32_t channel, int32_t noiseType,
                                             int32_t fractalType, float frequency, int32_t octaves, float lacunarity,
                                             float weightedStrength, float gain, float pingPongStrength,
                                             int32_t cellularDistanceFunction, int32_t cellularReturnType,
                                             float cellularJitter, int32_t domainWarpType, float domainWarpAmp);
using RegisterSpecialWorldObjectTemplateFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                      const char* name, uint64_t placedTemplateId,
                                                      int32_t minDistance, int32_t maxDistance,
                                                      uint64_t spawnChancePerMillion, uint32_t allowedOnLand,
                                                      uint32_t allowedInLiquid, uint32_t swoFlag3);
using RegisterBiomeIdWithSpecialWorldObjectTemplateFn = void (*)(uint64_t templateId, uint64_t biomeId);
using RegisterCritterTemplateFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId,
                                           const char* name, const char* unused5, const char* unused6,
                                           int32_t critterValue);
}  // namespace native
