/*
 * Declares the calls that build crafting data in two stages: a register call creates a recipe, tag
 * or blast-furnace mode, and further calls extend a recipe or mode by its id. An id must be
 * registered before it is extended, as the later calls find their target by lookup.
 */
#pragma once
// Crafting recipes, crafting tags and blast-furnace modes (see TemplateExports.h for
// what every registration checks).
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"

// Crafting recipes, crafting tags and blast-furnace modes
NATIVE_EXPORT void templateManager_registerCraftingRecipe(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                          const char* name, const char* thirdName,
                                                          uint64_t craftingTime, int32_t sortPriority,
                                                          int32_t runningIdx);
// One item per call; isInput picks the side of the recipe, so two inputs and one output take three
// calls.
NATIVE_EXPORT void templateManager_addCraftingRecipeItemTemplateIO(uint64_t recipeId, HostBool isInput,
                                                                   uint64_t itemId, int32_t count,
                                                                   uint32_t outputValue);
NATIVE_EXPORT void templateManager_addCraftingRecipeElementTemplateIO(uint64_t recipeId, HostBool isInput,
                                                                      uint64_t elementId, uint64_t amount);
NATIVE_EXPORT void templateManager_addCraftingRecipeTagHash(uint64_t recipeId, uint64_t tagHash);
// Can be called again later to lock or unlock the recipe, as it only replaces a flag.
NATIVE_EXPORT void templateManager_setCraftingRecipeUnlockedState(uint64_t recipeId, HostBool unlocked);
NATIVE_EXPORT void templateManager_registerCraftingTag(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                       const char* name, int32_t runningIdx);
NATIVE_EXPORT void templateManager_registerBlastFurnaceMode(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                            const char* name, const char* thirdName,
                                                            uint64_t wasteGasElementId, uint64_t wasteGasAmount,
                                                            uint64_t slagElementId);
// The flag is ignored but keeps its place, so the host must still pass a value for it.
NATIVE_EXPORT void templateManager_addBlastFurnaceModeItemTemplateIO(uint64_t modeId, HostBool unused,
                                                                     uint64_t itemId, int32_t count);
NATIVE_EXPORT void templateManager_addBlastFurnaceModeElementTemplateIO(uint64_t modeId, HostBool unused,
                                                                        uint64_t elementId, uint64_t amount);
