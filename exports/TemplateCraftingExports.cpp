/*
 * Turns host calls into crafting recipes, crafting tags and blast-furnace modes held by the
 * template manager. A register call obtains the manager, builds a template from the host's values
 * and moves it into the manager. Later calls look the entry up by id and pass it back to the
 * manager with one more input, output or tag. Registration therefore has to come first: when the
 * lookup yields null, the call ends without changing the entry.
 */
#include "exports/TemplateCraftingExports.h"

#include "exports/ExportChecks.h"
#include "exports/TemplateExportSupport.h"

// newTemplate fills the four values shared by the template kinds here, and the recipe's own fields
// are set afterwards.
NATIVE_EXPORT void templateManager_registerCraftingRecipe(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                          const char* name, const char* thirdName,
                                                          uint64_t craftingTime, int32_t sortPriority,
                                                          int32_t runningIdx) {
    TemplateManager* registry = templateManagerForExport("templateManager_registerCraftingRecipe");
    // Leaves before a recipe is built, so without a manager the host's text is not converted and
    // nothing is registered.
    if (registry == nullptr) {
        return;
    }
    auto recipe = newTemplate<CraftingRecipe>(id, identifier, secondaryId, name);
    recipe->thirdName = hostText(thirdName);
    recipe->craftingTime = craftingTime;
    recipe->sortPriority = sortPriority;
    recipe->runningIdx = runningIdx;
    // The fields have to be set before this line, because the move gives the recipe away and the
    // local handle must not be used afterwards.
    registry->registerCraftingRecipe(std::move(recipe));
}

// outputValue is forwarded for inputs as well as outputs; this function does not filter it by
// isInput.
NATIVE_EXPORT void templateManager_addCraftingRecipeItemTemplateIO(uint64_t recipeId, HostBool isInput,
                                                                   uint64_t itemId, int32_t count,
                                                                   uint32_t outputValue) {
    const char* where = "templateManager_addCraftingRecipeItemTemplateIO";
    // The member pointer selects the map to search, which lets the same helper serve recipes and
    // blast-furnace modes. The result is scoped to the if, so it cannot be used when nothing was
    // found.
    if (CraftingRecipe* recipe = findRegistered(where, &TemplateManager::umap_craftingRecipes, recipeId)) {
        templateManager->addCraftingRecipeItemIO(*recipe, hostBool(isInput), itemId, count, outputValue);
    }
}

// Amounts of elements are unsigned 64-bit, unlike the signed 32-bit item counts, and carry no
// extra output value.
NATIVE_EXPORT void templateManager_addCraftingRecipeElementTemplateIO(uint64_t recipeId, HostBool isInput,
                                                                      uint64_t elementId, uint64_t amount) {
    const char* where = "templateManager_addCraftingRecipeElementTemplateIO";
    if (CraftingRecipe* recipe = findRegistered(where, &TemplateManager::umap_craftingRecipes, recipeId)) {
        templateManager->addCraftingRecipeElementIO(*recipe, hostBool(isInput), elementId, amount);
    }
}

NATIVE_EXPORT void templateManager_addCraftingRecipeTagHash(uint64_t recipeId, uint64_t tagHash) {
    const char* where = "templateManager_addCraftingRecipeTagHash";
    if (CraftingRecipe* recipe = findRegistered(where, &TemplateManager::umap_craftingRecipes, recipeId)) {
        templateManager->addCraftingRecipeTagHash(*recipe, tagHash);
    }
}

NATIVE_EXPORT void templateManager_setCraftingRecipeUnlockedState(uint64_t recipeId, HostBool unlocked) {
    const char* where = "templateManager_setCraftingRecipeUnlockedState";
    if (CraftingRecipe* recipe = findRegistered(where, &TemplateManager::umap_craftingRecipes, recipeId)) {
        // The flag is written directly on the recipe and not through a manager method. exchange
        // replaces it in a single step, and the old value it returns is ignored, so repeating a
        // call with the same state leaves the flag as it was.
        recipe->isUnlocked.exchange(hostBool(unlocked));
    }
}

NATIVE_EXPORT void templateManager_registerCraftingTag(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                       const char* name, int32_t runningIdx) {
    TemplateManager* registry = templateManagerForExport("templateManager_registerCraftingTag");
    if (registry == nullptr) {
        return;
    }
    // A tag needs only its running index beyond the shared values, so there is no third name to
    // convert.
    auto tag = newTemplate<CraftingTag>(id, identifier, secondaryId, name);
    tag->runningIdx = runningIdx;
    registry->registerCraftingTag(std::move(tag));
}

NATIVE_EXPORT void templateManager_registerBlastFurnaceMode(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                            const char* name, const char* thirdName,
                                                            uint64_t wasteGasElementId, uint64_t wasteGasAmount,
                                                            uint64_t slagElementId) {
    TemplateManager* registry = templateManagerForExport("templateManager_registerBlastFurnaceMode");
    if (registry == nullptr) {
        return;
    }
    auto mode = newTemplate<BlastFurnaceMode>(id, identifier, secondaryId, name);
    mode->thirdName = hostText(thirdName);
    // The waste gas and slag values are not stored on the mode here. They go along with it,
    // leaving the manager to deal with them during registration.
    registry->registerBlastFurnaceMode(std::move(mode), wasteGasElementId, wasteGasAmount, slagElementId);
}

// The second argument of both blast-furnace IO exports is not read: a mode has inputs only.
NATIVE_EXPORT void templateManager_addBlastFurnaceModeItemTemplateIO(uint64_t modeId, HostBool /*unused*/,
                                                                     uint64_t itemId, int32_t count) {
    const char* where = "templateManager_addBlastFurnaceModeItemTemplateIO";
    if (BlastFurnaceMode* mode = findRegistered(where, &TemplateManager::umap_blastFurnaceModes, modeId)) {
        // The flag cannot change the side: this export goes to the item input method whatever the
        // host passes.
        templateManager->addBlastFurnaceModeItemInput(*mode, itemId, count);
    }
}

// The unnamed flag must stay in the signature, since removing it would shift elementId and amount
// for a host that still passes four arguments.
NATIVE_EXPORT void templateManager_addBlastFurnaceModeElementTemplateIO(uint64_t modeId, HostBool /*unused*/,
                                                                        uint64_t elementId, uint64_t amount) {
    const char* where = "templateManager_addBlastFurnaceModeElementTemplateIO";
    if (BlastFurnaceMode* mode = findRegistered(where, &TemplateManager::umap_blastFurnaceModes, modeId)) {
        templateManager->addBlastFurnaceModeElementOutput(*mode, elementId, amount);
    }
}
