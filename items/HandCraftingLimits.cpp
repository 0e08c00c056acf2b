/*
 * Works out which hand-craftable recipes a planner may recurse into. compute marks the recipes
 * that pass the local checks as candidates, lets CycleSearch find the candidates that lie on a
 * cycle, and stores the remaining ones in plannable_. That order is needed because the search
 * follows the item pointers of inputs, which the local checks have shown to be non-null.
 * isPlannable then answers from the table, which holds only nulls until compute has run.
 */
#include "items/HandCraftingLimits.h"

#include <algorithm>
#include <vector>

#include "foundation/Log.h"
#include "templates/TemplateManager.h"

namespace {

// The insert reports true only for an id not yet in the chosen set, so a repeat returns false.
// With null reports the answer is false as well, which silences the log.
bool firstReport(HandCraftingLimits::Reports* reports, std::set<uint64_t> HandCraftingLimits::Reports::*ids,
                 uint64_t id) {
    return reports != nullptr && (reports->*ids).insert(id).second;
}

// Why the recipe alone cannot be planned, or null.
const char* localFault(const CraftingRecipe& recipe) {
    // Exactly 8 entries in a list still pass; 9 fail.
    if (recipe.vec_itemInputs.size() > CRAFTING_ACTION_MAX_ITEMS ||
        recipe.vec_itemOutputs.size() > CRAFTING_ACTION_MAX_ITEMS) {
        return "more than 8 item inputs or outputs";
    }
    for (const auto* list : {&recipe.vec_itemInputs, &recipe.vec_itemOutputs}) {
        for (const ItemAmount& amount : *list) {
            if (amount.itemTemplate == nullptr || amount.count < 0) {
                return "a missing item or a negative amount";
            }
        }
    }
    return nullptr;
}

// Tarjan's strongly connected components over the recipes that passed the local checks;
// an edge leads from a recipe to each candidate recipe producing one of its inputs.
class CycleSearch {
public:
    // Keeps references to the registry and the candidates, so both must outlive the search.
    CycleSearch(const TemplateManager& registry, const std::array<uint8_t, 512>& candidates,
                HandCraftingLimits::Reports* reports)
        : registry_(registry), candidates_(candidates), reports_(reports) {
        // -1 marks a recipe as not visited; 0 would not do, as it is the index of the first one
        // visited.
        index_.fill(-1);
    }

    void run() {
        for (int32_t r = 0; r < CRAFTING_RECIPE_ARRAY_SIZE; ++r) {
            if (candidates_[r] != 0 && index_[r] < 0) {
                visit(r);
            }
        }
    }

    std::array<uint8_t, 512> onCycle{};

private:
    template <typename Fn>
    void forEachEdge(int32_t r, Fn&& fn) {
        // A recipe that produces two of the inputs is passed to fn twice, which does not change
        // the components found.
        for (const ItemAmount& input : registry_.craftingRecipesByRunningIdx[r]->vec_itemInputs) {
            const ItemTemplate& item = *input.itemTemplate;
            if (item.vec_handCraftRecipesProducingItem.size() > CRAFTING_MAX_PRODUCING_RECIPES &&
                firstReport(reports_, &HandCraftingLimits::Reports::itemIds, item.id)) {
                logError("hand crafting uses only the first {} of the {} recipes producing item {}",
                         CRAFTING_MAX_PRODUCING_RECIPES, item.vec_handCraftRecipesProducingItem.size(),
                         item.identifier);
            }
            const uint32_t count = HandCraftingLimits::candidateCount(item);
            for (uint32_t j = 0; j < count; ++j) {
                const CraftingRecipe* producer = item.vec_handCraftRecipesProducingItem[j];
                // The producer must be the very recipe the registry holds at its index; otherwise
                // the edge would lead to a different recipe or index outside the arrays.
                if (producer != nullptr && producer->runningIdx >= 0 &&
                    producer->runningIdx < CRAFTING_RECIPE_ARRAY_SIZE &&
                    registry_.craftingRecipesByRunningIdx[producer->runningIdx] == producer &&
                    candidates_[producer->runningIdx] != 0) {
                    fn(producer->runningIdx);
                }
            }
        }
    }

    // Each recipe is entered once, so the recursion is at most 512 deep. Example: A needs B and B
    // needs A. A gets index 0 and B index 1; B's edge back lowers low_[B] to 0, so B returns and
    // stays on the stack. A ends with low_ equal to its index 0 and pops both as one component.
    void visit(int32_t r) {
        index_[r] = low_[r] = next_++;
        stack_.push_back(r);
        onStack_[r] = 1;
        bool selfLoop = false;
        forEachEdge(r, [&](int32_t s) {
            if (s == r) {
                // Noted separately, because a recipe that consumes its own output forms a
                // component of one, just like a recipe on no cycle.
                selfLoop = true;
            } else if (index_[s] < 0) {
                visit(s);
                low_[r] = std::min(low_[r], low_[s]);
            } else if (onStack_[s] != 0) {
                // Only recipes still on the stack count: one already popped belongs to a finished
                // component and cannot lead back to r.
                low_[r] = std::min(low_[r], index_[s]);
            }
        });
        // r can reach an earlier recipe on the stack, so it stays there for that component's first
        // recipe to pop.
        if (low_[r] != index_[r]) {
            return;
        }
        std::vector<int32_t> component;
        int32_t member = -1;
        do {
            member = stack_.back();
            stack_.pop_back();
            onStack_[member] = 0;
            component.push_back(member);
        } while (member != r);
        if (component.size() > 1 || selfLoop) {
            for (int32_t m : component) {
                onCycle[m] = 1;
            }
        }
    }

    const TemplateManager& registry_;
    const std::array<uint8_t, 512>& candidates_;
    HandCraftingLimits::Reports* reports_;
    std::array<int32_t, 512> index_{};
    std::array<int32_t, 512> low_{};
    std::array<uint8_t, 512> onStack_{};
    std::vector<int32_t> stack_;
    int32_t next_ = 0;
};

}  // namespace

// With null reports the table comes out the same, only without log lines. Each entry is written
// anew, so a repeated call leaves nothing of the previous result.
void HandCraftingLimits::compute(const TemplateManager& registry, Reports* reports) {
    static_assert(CRAFTING_RECIPE_ARRAY_SIZE == 512);
    std::array<uint8_t, 512> candidates{};
    for (int32_t r = 0; r < CRAFTING_RECIPE_ARRAY_SIZE; ++r) {
        const CraftingRecipe* recipe = registry.craftingRecipesByRunningIdx[r];
        // A recipe filed under an index other than its own is passed over, since isPlannable looks
        // it up by runningIdx.
        if (recipe == nullptr || !recipe->isHandCraftable || recipe->runningIdx != r) {
            continue;
        }
        if (const char* fault = localFault(*recipe)) {
            if (firstReport(reports, &Reports::recipeIds, recipe->id)) {
                logError("hand crafting skips recipe {}: {}", recipe->identifier, fault);
            }
            continue;
        }
        candidates[r] = 1;
    }
    CycleSearch search(registry, candidates, reports);
    search.run();
    for (int32_t r = 0; r < CRAFTING_RECIPE_ARRAY_SIZE; ++r) {
        plannable_[r] = candidates[r] != 0 && search.onCycle[r] == 0 ? registry.craftingRecipesByRunningIdx[r] : nullptr;
        if (search.onCycle[r] != 0) {
            // Not null here: the search visits only candidates, so onCycle is set only where a
            // recipe exists.
            const CraftingRecipe* recipe = registry.craftingRecipesByRunningIdx[r];
            if (firstReport(reports, &Reports::recipeIds, recipe->id)) {
                logError("hand crafting skips recipe {}: it needs, through its sub-recipes, an item it makes",
                         recipe->identifier);
            }
        }
    }
}

bool HandCraftingLimits::isPlannable(const CraftingRecipe& recipe) const {
    // The range test must precede the array access. Comparing addresses rejects another recipe
    // object that merely carries the same index.
    return recipe.runningIdx >= 0 && recipe.runningIdx < CRAFTING_RECIPE_ARRAY_SIZE &&
           plannable_[recipe.runningIdx] == &recipe;
}

bool HandCraftingLimits::canPlanRoot(const CraftingRecipe& recipe) const {
    // A hand-craftable recipe that compute left out, say for a cycle, gets no second chance
    // through its sizes.
    return isPlannable(recipe) || (!recipe.isHandCraftable && fitsAnAction(recipe));
}

bool HandCraftingLimits::fitsAnAction(const CraftingRecipe& recipe) {
    return localFault(recipe) == nullptr;
}

uint32_t HandCraftingLimits::candidateCount(const ItemTemplate& item) {
    // The minimum is taken before narrowing: 200 producers give 128, 5 give 5.
    return static_cast<uint32_t>(
        std::min<size_t>(item.vec_handCraftRecipesProducingItem.size(), CRAFTING_MAX_PRODUCING_RECIPES));
}
