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
}  // namespace native
