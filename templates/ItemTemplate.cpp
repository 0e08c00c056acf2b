/*
 * Resolves the ids an item template carries into pointers by looking them up in the registry, and
 * caches the recipes that produce the item. The item's flags decide which of the optional links
 * are looked up. It needs a registry whose content is complete, since a failed lookup stays null
 * and the pass simply goes on to the next link.
 */
#include "templates/ItemTemplate.h"

#include "foundation/Log.h"
#include "templates/TemplateManager.h"

void ItemTemplate::postProcess(const TemplateManager& registry) {
    if (linkedItemId != 0) {
        linkedItem = registry.umap_itemTemplates.find(linkedItemId);
    }
    // Both lists are assigned whole, so a second run replaces them instead of appending. A recipe
    // registered later, or given this item as output later, is not in them.
    vec_recipesProducingItem = registry.recipesProducingItem(*this, false);
    vec_handCraftRecipesProducingItem = registry.recipesProducingItem(*this, true);

    if (hasFlag(ItemFlag::AL_STARTER)) {
        alot = registry.umap_assemblyLineObjectTemplates.find(alotId);
        if (alot == nullptr) {
            logError("ItemTemplate::postProcess ({}) AL_STARTER is missing its ALOT.", identifier);
        }
        al_sellItemTemplate = registry.umap_itemTemplates.find(al_sellItemTemplateId);
        if (al_sellItemTemplate == nullptr) {
            logError("ItemTemplate::postProcess ({}) AL_STARTER is missing its al_sellItemTemplate.", identifier);
        }
    }
    for (AutoProducerRecipe& entry : vec_autoProducerRecipes) {
        entry.recipe = registry.umap_craftingRecipes.find(entry.recipeId);
        if (entry.recipe == nullptr) {
            logError("ItemTemplate::postProcess({}) auto producer recipe is invalid!", identifier);
        }
        entry.craftingTag = registry.umap_craftingTags.find(entry.craftingTagId);
        if (entry.craftingTag == nullptr) {
            logError("ItemTemplate::postProcess({}) auto producer crafting tag is invalid!", identifier);
        }
    }
    // hasFlag is true when at least one of the given bits is set, so either sales flag alone makes
    // a currency necessary.
    if (hasFlag(ItemFlag::SALES_ITEM | ItemFlag::SALES_ITEM_2)) {
        currencyTemplate = registry.umap_itemTemplates.find(currencyTemplateId);
        if (currencyTemplate == nullptr) {
            logError("ItemTemplate::postProcess ({}) salesItemData.currencyTemplate is invalid.", identifier);
        }
    }
    if (hasFlag(ItemFlag::RUBBLE)) {
        rubble_recyclingResultTemplate = registry.umap_itemTemplates.find(rubbleRecyclingResultId);
        if (rubble_recyclingResultTemplate == nullptr) {
            logError(
                "ItemTemplate::postProcess ({}) typeSpecificData.constructionSystemData.rubble_recyclingResultTemplate "
                "is invalid.",
                identifier);
        }
    }
}
