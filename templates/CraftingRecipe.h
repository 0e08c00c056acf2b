#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "templates/TemplateHeader.h"

struct ElementTemplate;
struct ItemTemplate;

// The crafting tag of hand crafting; a recipe whose tag hashes hold its hash can be
// crafted by characters.
constexpr std::string_view HAND_CRAFTING_TAG = "character";

struct ItemAmount {
    ItemTemplate* itemTemplate = nullptr;
    int32_t count = 0;
};

struct ElementAmount {
    ElementTemplate* elementTemplate = nullptr;
    uint64_t amount = 0;
};

struct CraftingRecipe : TemplateHeader {
    std::string thirdName;
    std::vector<ItemAmount> vec_itemInputs;
    std::vector<ItemAmount> vec_itemOutputs;
    // One value per item output, in output order.
    std::vector<uint32_t> vec_outputValues;
    std::vector<ElementAmount> vec_elementInputs;
    std::vector<ElementAmount> vec_elementOutputs;
    uint64_t craftingTime = 0;
    std::vector<uint64_t> vec_tagHashes;
    // Recipes producing an item are listed with higher priorities first.
    int32_t sortPriority = 0;
    // Set once the tag list holds the hand-crafting tag; never cleared.
    bool isHandCraftable = false;
    int32_t runningIdx = 0;
    // The one template member that changes during a game: the host sets it on its main
    // thread while the max-craftable check reads it on a worker.
    std::atomic<bool> isUnlocked{false};
};

struct CraftingTag : TemplateHeader {
    int32_t runningIdx = 0;
};

// One operating mode of the blast furnace.
struct BlastFurnaceMode : TemplateHeader {
    std::string thirdName;
    // What one unit of content takes from the hopper and gives as fluid.
    std::vector<ItemAmount> vec_itemInputs;
    std::vector<ElementAmount> vec_elementOutputs;
    // The waste gas the furnace emits and its amount.
    std::pair<ElementTemplate*, uint64_t> wasteGasData{nullptr, 0};
    ElementTemplate* slagTemplateForShutdown = nullptr;
};
