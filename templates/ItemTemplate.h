#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "templates/TemplateHeader.h"

struct AssemblyLineObjectTemplate;
struct BuildableObjectTemplate;
struct CraftingRecipe;
struct CraftingTag;
class TemplateManager;
struct TerrainBlockType;

// The buildings one item can place, one per item mode.
constexpr int32_t ITEM_TEMPLATE_MAX_RELATED_BOT_COUNT = 32;

// Bits of ItemTemplate::flags that the library tests.
namespace ItemFlag {
constexpr uint32_t SOLID_FUEL = 0x10;
// What the category lock of the same name takes.
constexpr uint32_t UNSPECIFIED_ITEM_CLASS = 0x40;
constexpr uint32_t RAIL_MINER = 0x100;
constexpr uint32_t AL_STARTER = 0x200;
constexpr uint32_t JETPACK_FUEL = 0x400;
constexpr uint32_t CONSTRUCTION_MATERIAL = 0x1000;
constexpr uint32_t RUBBLE = 0x2000;
constexpr uint32_t GREENHOUSE = 0x4000;
constexpr uint32_t SALES_CURRENCY = 0x8000;
constexpr uint32_t SALES_ITEM = 0x10000;
constexpr uint32_t SALES_ITEM_2 = 0x20000;
}  // namespace ItemFlag

struct AutoProducerRecipe {
    uint64_t craftingTagId = 0;
    uint64_t recipeId = 0;
    CraftingRecipe* recipe = nullptr;
    CraftingTag* craftingTag = nullptr;
};

// One kind of item: what inventories, item buffers, belts and recipes carry.
struct ItemTemplate : TemplateHeader {
    // Compared case-insensitively when inventories sort.
    std::string sortName;
    std::string fourthName;
    int32_t stackSize = 0;
    uint32_t flags = 0;
    // 1: an upgrade with this item converts into relatedBuildings at the upgrade's
    // index; otherwise always into the first entry.
    int32_t relatedBuildingSelection = 0;
    // 1: never destroyed nor dropped; 2: only while at least two are held.
    int32_t removalRule = 0;
    // Three raw 32-bit values, interpreted by the host.
    std::array<uint32_t, 3> itemOffset{};
    bool isNotIndexed = false;
    int32_t runningIdx = 0;
    std::array<BuildableObjectTemplate*, ITEM_TEMPLATE_MAX_RELATED_BOT_COUNT> relatedBuildings{};
    int32_t relatedBuildingCount = 0;
    uint64_t fuelEnergy_kj_fpm = 0;
    uint64_t linkedItemId = 0;
    // For a fuel item: the residue that burning one unit leaves.
    ItemTemplate* linkedItem = nullptr;
    int32_t fuelResidualCount = 0;
    std::vector<CraftingRecipe*> vec_recipesProducingItem;
    std::vector<CraftingRecipe*> vec_handCraftRecipesProducingItem;
    int32_t railMinerSlotLength = 0;
    int32_t railMinerSpeed = 0;
    int32_t minecartSpeed = 0;
    std::vector<TerrainBlockType*> vec_railMinerMiningTargets;
    uint32_t renderIdx = 0;
    uint64_t alotId = 0;
    AssemblyLineObjectTemplate* alot = nullptr;
    uint64_t al_sellItemTemplateId = 0;
    ItemTemplate* al_sellItemTemplate = nullptr;
    std::vector<AutoProducerRecipe> vec_autoProducerRecipes;
    int32_t itemValue4 = 0;
    uint64_t rubbleRecyclingResultId = 0;
    ItemTemplate* rubble_recyclingResultTemplate = nullptr;
    uint64_t currencyTemplateId = 0;
    ItemTemplate* currencyTemplate = nullptr;
    int32_t salesValue = 0;
    uint64_t salesParam = 0;
    uint64_t salesCurrencyParam = 0;

    bool hasFlag(uint32_t bits) const { return (flags & bits) != 0; }

    // Resolves the ids stored at registration once all content is registered; every
    // missing link is logged and left null.
    void postProcess(const TemplateManager& registry);
};
