/*
 * Holds the registry of game content: templates are registered, extended by further calls, and
 * later found by id, by running index or through a fixed member. Registration checks indices
 * first, then hands the template to its map, then fills the running-index arrays and raises the
 * maxima, so a refused template leaves no trace. Many links are resolved at once, which dictates
 * an order: an item comes before the building it belongs to, and the building before
 * setBuildableObjectTemplate ties it back to the item. The free lookup functions go through the
 * global pointer and cope with a missing registry.
 */
#include "templates/TemplateManager.h"

#include <algorithm>

#include "foundation/ChunkConstants.h"
#include "foundation/Log.h"
#include "templates/TemplateChecks.h"

// The lookup functions below test this for null, so they may be called before a registry exists.
TemplateManager* templateManager = nullptr;

namespace {

// The registry outlives cleanup and goes with the library when it is unloaded.
struct TemplateManagerRelease {
    // Runs during static destruction. The pointer is reset so that a lookup made later in the
    // teardown finds no registry instead of a deleted one.
    ~TemplateManagerRelease() {
        delete templateManager;
        templateManager = nullptr;
    }
} templateManagerRelease;

// Pairs an identifier with a pointer to a TemplateManager member, so one loop can fill differently
// named members from a table.
template <typename T>
struct FixedTemplate {
    const char* identifier;
    T* TemplateManager::*slot;
};

// To make another item reachable as a member, add the member to TemplateManager and a row here. An
// identifier that is never registered leaves its member untouched.
const FixedTemplate<ItemTemplate> FIXED_ITEMS[] = {
    {"_base_power_line_i", &TemplateManager::item_powerLineI},
    {"_base_ore_xenoferrite", &TemplateManager::item_oreXenoferrite},
    {"_base_ore_technum", &TemplateManager::item_oreTechnum},
    {"_base_biomass", &TemplateManager::item_biomass},
    {"_base_xenoferrite_plates", &TemplateManager::item_xenoferritePlates},
    {"_base_technum_rods", &TemplateManager::item_technumRods},
};

const FixedTemplate<CraftingRecipe> FIXED_RECIPES[] = {
    {"_base_xf_plates_t1", &TemplateManager::recipe_xfPlatesT1},
    {"_base_science_pack_ii", &TemplateManager::recipe_sciencePackII},
};

const FixedTemplate<BuildableObjectTemplate> FIXED_BUILDABLE_OBJECTS[] = {
    {"_base_building_part", &TemplateManager::bot_buildingPart},
    {"_base_logistic_container_i", &TemplateManager::bot_logisticContainerI},
    {"_base_logistic_container_iii", &TemplateManager::bot_logisticContainerIII},
    {"_base_assembler_i", &TemplateManager::bot_assemblerI},
    {"_base_loader_1st_i", &TemplateManager::bot_loader1stI},
    {"_base_conveyor_i", &TemplateManager::bot_conveyorI},
    {"_base_biomass_burner", &TemplateManager::bot_biomassBurner},
};

// Exact, case-sensitive comparison.
template <typename T, size_t N>
void rememberFixedTemplate(TemplateManager& registry, T* entry, const FixedTemplate<T> (&table)[N]) {
    // A later template with the same identifier takes over the member, even if its id differs, so
    // the member names the latest registration.
    for (const FixedTemplate<T>& fixed : table) {
        if (entry->identifier == fixed.identifier) {
            registry.*(fixed.slot) = entry;
        }
    }
}

}  // namespace

// Deleting the old registry destroys every template it owns, including replaced ones. Pointers
// obtained from it must not be used after this call.
void templateManager_createForGameStart() {
    delete templateManager;
    templateManager = new TemplateManager();
}

// Both index checks come before the insertion: a refused item is in neither the map nor the array
// and is freed with its unique_ptr.
void TemplateManager::registerItemTemplate(std::unique_ptr<ItemTemplate> item) {
    const char* where = "templateManager_registerItemTemplate";
    // An item marked isNotIndexed is never written to the running-index array, so its running
    // index may hold anything. The render index below is checked for both sorts.
    if (!item->isNotIndexed &&
        !indexFits(where, "running index", item->runningIdx, ITEM_TEMPLATE_ARRAY_SIZE, item->identifier)) {
        return;
    }
    if (!indexFits(where, "render index", item->renderIdx, ITEM_RENDER_IDX_LIMIT, item->identifier)) {
        return;
    }
    // The unique_ptr is empty after the move, so everything from here on has to use the stored
    // pointer.
    ItemTemplate* stored = umap_itemTemplates.insertOrAssign(std::move(item));
    if (!stored->isNotIndexed) {
        itemTemplatesByRunningIdx[stored->runningIdx] = stored;
        // This is the highest index so far, not a count: after index 3, registering index 1 leaves
        // it at 3.
        maxItemRunningIdx = std::max(maxItemRunningIdx, stored->runningIdx);
    }
    maxItemRenderIdx = std::max(maxItemRenderIdx, static_cast<int32_t>(stored->renderIdx));
    rememberFixedTemplate(*this, stored, FIXED_ITEMS);
}

// Adds bits and never clears one: an item with 0x10 that is given RUBBLE (0x2000) ends with
// 0x2010. The maps keep the item's address, so the item must be the one owned by the registry, not
// a temporary.
void TemplateManager::setItemTemplateFlag(ItemTemplate& item, uint32_t flags) {
    item.flags |= flags;
    // Only the bits of this call enter the maps; keyed by id, so an item is there once.
    if (flags & ItemFlag::CONSTRUCTION_MATERIAL) {
        map_constructionMaterialItems[item.id] = &item;
    }
    if (flags & ItemFlag::RUBBLE) {
        map_rubbleItems[item.id] = &item;
    }
    if (flags & ItemFlag::SALES_CURRENCY) {
        map_salesCurrencyItems[item.id] = &item;
    }
    if (flags & (ItemFlag::SALES_ITEM | ItemFlag::SALES_ITEM_2)) {
        map_salesItems[item.id] = &item;
    }
}

void TemplateManager::setBuildableObjectTemplate(ItemTemplate& item, uint64_t buildableObjectTemplateId,
                                                 int32_t itemModeIdx) {
    // Content data, refused without a trap. Both ends are checked: a negative mode would
    // write before the array.
    if (itemModeIdx >= ITEM_TEMPLATE_MAX_RELATED_BOT_COUNT) {
        logFailedAssertion("itemModeIdx < ITEM_TEMPLATE_MAX_RELATED_BOT_COUNT");
        return;
    }
    if (itemModeIdx < 0) {
        logFailedAssertion("itemModeIdx >= 0");
        return;
    }
    // The building has to be registered by now; an unknown id stores null and logs a warning.
    item.relatedBuildings[itemModeIdx] = getBuildableObjectTemplate(buildableObjectTemplateId);
    // Counts accepted calls, so setting modes 0, 1 and 2 once each gives 3.
    ++item.relatedBuildingCount;
}

void TemplateManager::addRailMinerMiningTarget(ItemTemplate& item, uint64_t terrainBlockTypeId) {
    TerrainBlockType* target = umap_terrainBlockTypes.find(terrainBlockTypeId);
    if (target == nullptr) {
        logError("templateManager_itTypeSpecific_railMiner_addMiningTarget: invalid tbt!");
    }
    // An unknown block type is logged but still takes its place in the list, as null.
    item.vec_railMinerMiningTargets.push_back(target);
}

// Elements have no running-index array here, so there is no index to check. Registering an id
// again makes lookups give the new element, while pointers already stored in recipes keep naming
// the old one.
void TemplateManager::registerElementTemplate(std::unique_ptr<ElementTemplate> element) {
    umap_elementTemplates.insertOrAssign(std::move(element));
}

void TemplateManager::registerBuildableObjectTemplate(std::unique_ptr<BuildableObjectTemplate> bot,
                                                      uint64_t itemTemplateId, bool pipeLoaderSupportRequested) {
    const char* where = "templateManager_registerBuildableObjectTemplate";
    // Content data: a building wider than a chunk is refused, without a trap.
    if (bot->size.x > CHUNKSIZE_XZ || bot->size.z > CHUNKSIZE_XZ) {
        logFailedAssertion("size.x <= CHUNKSIZE_XZ && size.z <= CHUNKSIZE_XZ");
        return;
    }
    // These checks mirror the array writes after the insertion, with the same conditions on
    // isNotIndexed and powerRole. A new array written below needs its own check here, because
    // after the insertion it is too late to refuse the building.
    if (!bot->isNotIndexed) {
        if (!indexFits(where, "running index", bot->runningIdx_all, BUILDABLE_OBJECT_TEMPLATE_ARRAY_SIZE,
                       bot->identifier)) {
            return;
        }
        if (bot->powerRole == 1 && !indexFits(where, "energy producer index", bot->_runningTypeIdx_energyProducer,
                                              ENERGY_PRODUCER_ARRAY_SIZE, bot->identifier)) {
            return;
        }
        if (bot->powerRole == 2 && !indexFits(where, "transformer index", bot->transformerIdx,
                                              TRANSFORMER_ARRAY_SIZE, bot->identifier)) {
            return;
        }
    }
    // An unknown item id gives null without a log entry.
    bot->itemTemplate = umap_itemTemplates.find(itemTemplateId);
    // Pipe loader support is turned off for every building; the request only decides whether that
    // is logged.
    if (pipeLoaderSupportRequested) {
        logInfo("overriding pipeloader support to prevent crashing: {}", bot->identifier);
    }
    bot->supportsPipeLoaders = false;

    BuildableObjectTemplate* stored = umap_buildableObjectTemplates.insertOrAssign(std::move(bot));
    if (!stored->isNotIndexed) {
        buildableObjectTemplatesByRunningIdx[stored->runningIdx_all] = stored;
        maxBuildableObjectRunningIdx = std::max(maxBuildableObjectRunningIdx, stored->runningIdx_all);
        // Energy producers (role 1) and transformers (role 2) are also numbered within their own
        // role, so a building can hold a different position in each array.
        if (stored->powerRole == 1) {
            energyProducerTemplatesByIdx[stored->_runningTypeIdx_energyProducer] = stored;
            maxEnergyProducerIdx = std::max(maxEnergyProducerIdx, stored->_runningTypeIdx_energyProducer);
        } else if (stored->powerRole == 2) {
            transformerTemplatesByIdx[stored->transformerIdx] = stored;
            maxTransformerIdx = std::max(maxTransformerIdx, stored->transformerIdx);
        }
    }
    rememberFixedTemplate(*this, stored, FIXED_BUILDABLE_OBJECTS);
}

// Calling this again replaces the mask and the element instead of merging them. Id 0 means no
// fixed element; an unknown id ends in the same null but is logged.
void TemplateManager::enableFuelManagerElemental(BuildableObjectTemplate& bot, uint8_t fuelCategoryMask,
                                                 uint64_t elementId) {
    bot.hasFuelManagerElemental = true;
    bot.fuelCategoryMask = fuelCategoryMask;
    bot.fixedFuelElement = nullptr;
    if (elementId != 0) {
        bot.fixedFuelElement = umap_elementTemplates.find(elementId);
        if (bot.fixedFuelElement == nullptr) {
            logError("templateManager_bot_enableFuelManagerElemental: missing element template!");
        }
    }
}

// The recipe may be stored before its inputs, outputs and tags are added. The map owns it through
// a pointer, so its address stays the same however many recipes follow.
void TemplateManager::registerCraftingRecipe(std::unique_ptr<CraftingRecipe> recipe) {
    if (!indexFits("templateManager_registerCraftingRecipe", "running index", recipe->runningIdx,
                   CRAFTING_RECIPE_ARRAY_SIZE, recipe->identifier)) {
        return;
    }
    CraftingRecipe* stored = umap_craftingRecipes.insertOrAssign(std::move(recipe));
    maxCraftingRecipeRunningIdx = std::max(maxCraftingRecipeRunningIdx, stored->runningIdx);
    // If two recipes share a running index, the array names the later one, while both stay
    // reachable by id.
    craftingRecipesByRunningIdx[stored->runningIdx] = stored;
    rememberFixedTemplate(*this, stored, FIXED_RECIPES);
}

// A missing item is logged but still added as null, which keeps the positions of the other
// entries; recipesProducingItem skips such outputs. outputValue is ignored for inputs.
void TemplateManager::addCraftingRecipeItemIO(CraftingRecipe& recipe, bool isInput, uint64_t itemId, int32_t count,
                                              uint32_t outputValue) {
    ItemTemplate* item = umap_itemTemplates.find(itemId);
    if (item == nullptr) {
        logError("templateManager_addCraftingRecipeItemTemplateIO: missing item template {} in recipe {}", itemId,
                 recipe.identifier);
    }
    if (isInput) {
        recipe.vec_itemInputs.push_back({item, count});
    } else {
        // Both lists must grow together, because the value of output k is read at position k of
        // vec_outputValues.
        recipe.vec_itemOutputs.push_back({item, count});
        recipe.vec_outputValues.push_back(outputValue);
    }
}

// As with items, an unknown element is logged and stored as null with its amount, so the entry
// keeps its position.
void TemplateManager::addCraftingRecipeElementIO(CraftingRecipe& recipe, bool isInput, uint64_t elementId,
                                                 uint64_t amount) {
    ElementTemplate* element = umap_elementTemplates.find(elementId);
    if (element == nullptr) {
        logError("templateManager_addCraftingRecipeElementTemplateIO: missing element template {} in recipe {}",
                 elementId, recipe.identifier);
    }
    (isInput ? recipe.vec_elementInputs : recipe.vec_elementOutputs).push_back({element, amount});
}

// The given hash must come from the same case-insensitive function as the one computed here, or
// the tag will not match. The whole list is searched after each addition, so the order in which
// tags arrive does not matter.
void TemplateManager::addCraftingRecipeTagHash(CraftingRecipe& recipe, uint64_t tagHash) {
    recipe.vec_tagHashes.push_back(tagHash);
    const uint64_t handCraftingTag = caseInsensitiveStringHash(HAND_CRAFTING_TAG);
    if (std::find(recipe.vec_tagHashes.begin(), recipe.vec_tagHashes.end(), handCraftingTag) !=
        recipe.vec_tagHashes.end()) {
        recipe.isHandCraftable = true;
    }
}

void TemplateManager::registerCraftingTag(std::unique_ptr<CraftingTag> tag) {
    if (!indexFits("templateManager_registerCraftingTag", "running index", tag->runningIdx, CRAFTING_TAG_ARRAY_SIZE,
                   tag->identifier)) {
        return;
    }
    CraftingTag* stored = umap_craftingTags.insertOrAssign(std::move(tag));
    maxCraftingTagRunningIdx = std::max(maxCraftingTagRunningIdx, stored->runningIdx);
    // Written only after the range check above, which keeps the index inside the array.
    craftingTagsByRunningIdx[stored->runningIdx] = stored;
}

void TemplateManager::registerBlastFurnaceMode(std::unique_ptr<BlastFurnaceMode> mode, uint64_t wasteGasElementId,
                                               uint64_t wasteGasAmount, uint64_t slagElementId) {
    // A furnace cannot run a mode without both elements: such a mode is refused (content
    // data, so without a trap) and never inserted.
    mode->slagTemplateForShutdown = umap_elementTemplates.find(slagElementId);
    // Stricter than the item inputs and element outputs of a mode, where a missing template is
    // kept as null. Both elements must therefore be registered before the mode.
    if (mode->slagTemplateForShutdown == nullptr) {
        logFailedAssertion("bfmt->slagTemplateForShutdown != nullptr");
        return;
    }
    mode->wasteGasData = {umap_elementTemplates.find(wasteGasElementId), wasteGasAmount};
    if (mode->wasteGasData.first == nullptr) {
        logFailedAssertion("bfmt->wasteGasData.first != nullptr");
        return;
    }
    umap_blastFurnaceModes.insertOrAssign(std::move(mode));
}

void TemplateManager::addBlastFurnaceModeItemInput(BlastFurnaceMode& mode, uint64_t itemId, int32_t count) {
    ItemTemplate* item = umap_itemTemplates.find(itemId);
    if (item == nullptr) {
        logError("templateManager_addBlastFurnaceModeItemTemplateIO: missing item template {} in mode {}", itemId,
                 mode.identifier);
    }
    // Kept even when the item is null, so an input's position follows the order of the calls.
    mode.vec_itemInputs.push_back({item, count});
}

void TemplateManager::addBlastFurnaceModeElementOutput(BlastFurnaceMode& mode, uint64_t elementId, uint64_t amount) {
    ElementTemplate* element = umap_elementTemplates.find(elementId);
    if (element == nullptr) {
        logError("templateManager_addBlastFurnaceModeElementTemplateIO: missing element template {} in mode {}",
                 elementId, mode.identifier);
    }
    mode.vec_elementOutputs.push_back({element, amount});
}

// Scans the recipes in id order and sorts the matches by descending priority. If recipes 4, 7 and
// 9 match with priorities 0, 5 and 0, the result is 7, 4, 9. The sort has to stay stable, or 4 and
// 9 could change places. An item that nothing produces gives an empty list.
std::vector<CraftingRecipe*> TemplateManager::recipesProducingItem(const ItemTemplate& item,
                                                                   bool handCraftableOnly) const {
    const uint64_t handCraftingTag = caseInsensitiveStringHash(HAND_CRAFTING_TAG);
    std::vector<CraftingRecipe*> recipes;
    for (CraftingRecipe* recipe : umap_craftingRecipes.sortedById()) {
        // Tests the tag hashes themselves and not isHandCraftable, so the result depends only on
        // the tags the recipe holds at this moment.
        if (handCraftableOnly && std::find(recipe->vec_tagHashes.begin(), recipe->vec_tagHashes.end(),
                                           handCraftingTag) == recipe->vec_tagHashes.end()) {
            continue;
        }
        for (const ItemAmount& output : recipe->vec_itemOutputs) {
            // Compares ids and not addresses: if an item id was registered again, a recipe that
            // still points to the replaced template matches too.
            if (output.itemTemplate != nullptr && output.itemTemplate->id == item.id) {
                recipes.push_back(recipe);
            }
        }
    }
    // Stable over the id order: equal priorities keep ascending ids on every peer.
    std::stable_sort(recipes.begin(), recipes.end(),
                     [](const CraftingRecipe* a, const CraftingRecipe* b) { return a->sortPriority > b->sortPriority; });
    return recipes;
}

// Unlike a plain find on the map, a miss is logged as a warning. Id 0 gets no special treatment,
// so asking for it warns unless a building has that id.
BuildableObjectTemplate* TemplateManager::getBuildableObjectTemplate(uint64_t id) const {
    BuildableObjectTemplate* bot = umap_buildableObjectTemplates.find(id);
    if (bot == nullptr) {
        logWarning("templateManager_getBuildableObjectTemplate: could not get bot {}", id);
    }
    return bot;
}

// The returned pointer is owned by the registry and is valid until the registry is deleted. A null
// result does not tell an unknown id from a missing registry, and neither case is logged.
ItemTemplate* templateManager_getItemTemplate(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_itemTemplates.find(id);
}

ElementTemplate* templateManager_getElementTemplate(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_elementTemplates.find(id);
}

BuildableObjectTemplate* templateManager_getBuildableObjectTemplate(uint64_t id) {
    // Without a registry the member function that would warn cannot be called, so the same warning
    // is given here and a failed building lookup is logged in both cases.
    if (templateManager == nullptr) {
        logWarning("templateManager_getBuildableObjectTemplate: could not get bot {}", id);
        return nullptr;
    }
    return templateManager->getBuildableObjectTemplate(id);
}

CraftingRecipe* templateManager_getCraftingRecipe(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_craftingRecipes.find(id);
}

CraftingTag* templateManager_getCraftingTag(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_craftingTags.find(id);
}

BlastFurnaceMode* templateManager_getBlastFurnaceMode(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_blastFurnaceModes.find(id);
}

TerrainBlockType* templateManager_getTerrainBlockType(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_terrainBlockTypes.find(id);
}

LiquidTemplate* templateManager_getLiquidTemplate(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_liquidTemplates.find(id);
}

OreVeinTemplate* templateManager_getOreVeinTemplate(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->map_oreVeinTemplates.find(id);
}

SpecialWorldObjectTemplate* templateManager_getSpecialWorldObjectTemplate(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_specialWorldObjectTemplates.find(id);
}

CritterTemplate* templateManager_getCritterTemplate(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_critterTemplates.find(id);
}

AssemblyLineObjectTemplate* templateManager_getAssemblyLineObjectTemplate(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_assemblyLineObjectTemplates.find(id);
}

AssemblyLineProducerActionTemplate* templateManager_getAssemblyLineProducerActionTemplate(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_assemblyLineProducerActionTemplates.find(id);
}

TrainVehicleTemplate* templateManager_getTrainVehicleTemplate(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_trainVehicleTemplates.find(id);
}

SplineDataContainerTemplate* templateManager_getSplineDataContainerTemplate(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_splineDataContainerTemplates.find(id);
}

ResearchTemplate* templateManager_getResearchTemplate(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_researchTemplates.find(id);
}

SkyPlatformUpgradeTemplate* templateManager_getSkyPlatformUpgradeTemplate(uint64_t id) {
    return templateManager == nullptr ? nullptr : templateManager->umap_skyPlatformUpgradeTemplates.find(id);
}

// Picks a template by the remainder of the seed: with three debris templates, seed 10 gives
// position 1. The same seed gives the same template only while the list keeps its length and
// order.
BuildableObjectTemplate* templateManager_getDebrisTemplateForSeed(uint64_t seed) {
    // The test for an empty list also protects the remainder below from a division by zero.
    if (templateManager == nullptr || templateManager->vec_debrisTemplates.empty()) {
        logWarning("templateManager_getDebrisTemplateForSeed: no debris templates registered!");
        return nullptr;
    }
    const std::vector<BuildableObjectTemplate*>& debris = templateManager->vec_debrisTemplates;
    return debris[seed % debris.size()];
}

// The list is built anew on each call and belongs to the caller, who may change it freely; the
// recipes it points to still belong to the registry.
std::vector<CraftingRecipe*> templateManager_getRecipesProducingItem(const ItemTemplate& item,
                                                                     bool handCraftableOnly) {
    if (templateManager == nullptr) {
        return {};
    }
    return templateManager->recipesProducingItem(item, handCraftableOnly);
}
