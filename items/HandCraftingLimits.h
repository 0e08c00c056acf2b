#pragma once
#include <array>
#include <cstdint>
#include <set>

#include "items/ItemSet.h"

struct CraftingRecipe;
struct ItemTemplate;
class TemplateManager;

// The fixed sizes of a planned craft.
constexpr uint32_t CRAFTING_ACTION_MAX_ITEMS = 8;
constexpr uint32_t CRAFTING_MAX_PRODUCING_RECIPES = 128;

// Hand-crafting planners recurse into the recipes that produce a missing input. Content
// is outside input, so the recipes they plan with are checked first: a recipe with more
// than 8 item inputs or outputs, a missing item or a negative amount, or one that lies
// on a cycle of producing recipes (an item needed, through sub-recipes, to make itself)
// is left out, and of an item's producing recipes only the first 128 are candidates.
// That bounds the recursion on any content; buildings still craft such recipes.
class HandCraftingLimits {
public:
    // Which recipes have been reported already: each offender is logged once.
    struct Reports {
        std::set<uint64_t> recipeIds;
        std::set<uint64_t> itemIds;
    };

    // Checks every hand-craftable recipe of the registry; reports may be null.
    void compute(const TemplateManager& registry, Reports* reports);

    bool isPlannable(const CraftingRecipe& recipe) const;
    // Whether a plan may start at the recipe: a plannable one, or one that characters do
    // not craft (asked about by the host) whose sizes fit an action.
    bool canPlanRoot(const CraftingRecipe& recipe) const;
    static bool fitsAnAction(const CraftingRecipe& recipe);
    // How many of the item's hand-crafting recipes are candidates for sub-crafts.
    static uint32_t candidateCount(const ItemTemplate& item);

private:
    // By running index: the plannable recipe there, or null.
    std::array<const CraftingRecipe*, 512> plannable_{};
};
