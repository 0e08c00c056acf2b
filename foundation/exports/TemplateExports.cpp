/*
 * Turns the host's flat C calls into template objects held by the global registry. A register call
 * builds a template, fills it from the arguments and moves it into the registry; later calls find
 * it again by id and change it in place, so a template must be registered before anything is added
 * to it. Biome layers and noise channels take the same kind of path into the chunk manager
 * instead. The game-start call has to come first because it provides the registry, and
 * post-processing belongs after the content, since the building tables are built from the registry
 * as it stands then.
 */
#include "foundation/exports/TemplateExports.h"

#include <cstring>

#include "buildings/BuildingManager.h"
#include "foundation/Log.h"
#include "foundation/exports/TemplateExportSupport.h"
#include "templates/TemplateManager.h"
#include "world/ChunkManager.h"

namespace {

// Shared body of the two walkway exports, which differ only in the list they append to. The
// position is checked before the id, so a call with both wrong logs the null pointer alone. Each
// successful call adds one record; nothing here looks for an equal record already in the list.
void addWalkwayRecord(const char* exportName, bool adjacentOverride, uint64_t id, int32_t value,
                      const int32_t* position, int32_t flags, int32_t flags2) {
    if (!pointerGiven(exportName, position, "position")) {
        return;
    }
    // The lookup also covers a missing registry: it logs the reason and returns null in both
    // cases, so the caller needs just this one test.
    BuildableObjectTemplate* bot =
        findRegistered(exportName, &TemplateManager::umap_buildableObjectTemplates, id);
    if (bot == nullptr) {
        return;
    }
    // Both flag arguments arrive as 32-bit integers but are stored as single bytes, so only the
    // low eight bits count: 0x102 is kept as 0x02, and -1 as 255. Masking before the cast makes
    // that loss explicit.
    WalkwayRecord record{value, hostInt3(position), static_cast<uint8_t>(flags & 0xFF),
                         static_cast<uint8_t>(flags2 & 0xFF)};
    (adjacentOverride ? bot->vec_adjacentWalkwayOverrides : bot->vec_intraBuildingWalkwayData).push_back(record);
}

}  // namespace

// Does nothing and creates no registry. Exports that need one still fail their check until the
// game-start call has been made.
NATIVE_EXPORT void templateManager_initialize_appStart() {}

// Provides the registry that registryFor hands out, so it has to run before the register, set and
// add calls that depend on it.
NATIVE_EXPORT void templateManager_initialize_gameStart() {
    templateManager_createForGameStart();
}

// Runs the registry's own post-processing first and then lets the building manager build its
// tables from the same registry. Templates registered after this call are not in what those two
// steps have seen, so the host should make it once its content is complete.
NATIVE_EXPORT void templateManager_postProcess() {
    if (TemplateManager* registry = registryFor("templateManager_postProcess")) {
        registry->postProcess();
        // Before the first initialisation there are no building tables to build.
        if (buildingManager != nullptr) {
            // Must stay after postProcess: the building manager reads the registry it is given,
            // and in the other order it would see the state from before post-processing.
            buildingManager->rebuildContentTables(*registry);
        }
    }
}

// Builds an item from the host's flat argument list. The strings may be null and then read as
// empty, but itemOffset must point to three 32-bit values. Ids of other templates, such as
// linkedItemId, are stored as plain numbers and not looked up here, so this export does not
// require those templates to exist yet.
NATIVE_EXPORT void templateManager_registerItemTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                        const char* name, const char* sortName,
                                                        const char* fourthName, int32_t stackSize,
                                                        int32_t relatedBuildingSelection, HostBool isNotIndexed,
                                                        int32_t runningIdx, uint64_t fuelEnergy_kj_fpm,
                                                        uint64_t linkedItemId, int32_t fuelResidualCount,
                                                        const uint32_t* itemOffset, uint32_t renderIdx,
                                                        int32_t removalRule, int32_t itemValue4,
                                                        uint64_t rubbleRecyclingResultId) {
    const char* where = "templateManager_registerItemTemplate";
    TemplateManager* registry = registryFor(where);
    // The registry is tested first and the test stops there if it fails, so one call logs one
    // error. Both tests come before the item is made, which means a refused call leaves nothing
    // half built.
    if (registry == nullptr || !pointerGiven(where, itemOffset, "item offset")) {
        return;
    }
    auto item = newTemplate<ItemTemplate>(id, identifier, secondaryId, name);
    item->sortName = hostText(sortName);
    item->fourthName = hostText(fourthName);
    item->stackSize = stackSize;
    item->relatedBuildingSelection = relatedBuildingSelection;
    item->isNotIndexed = hostBool(isNotIndexed);
    item->runningIdx = runningIdx;
    item->fuelEnergy_kj_fpm = fuelEnergy_kj_fpm;
    item->linkedItemId = linkedItemId;
    item->fuelResidualCount = fuelResidualCount;
    // Copied by hand because the offset is unsigned, while hostInt3 reads signed integers.
    item->itemOffset = {itemOffset[0], itemOffset[1], itemOffset[2]};
    item->renderIdx = renderIdx;
    item->removalRule = removalRule;
    item->itemValue4 = itemValue4;
    item->rubbleRecyclingResultId = rubbleRecyclingResultId;
    // Ownership passes to the registry here, and the local pointer is empty afterwards. Everything
    // this export sets on the item therefore has to be set above this line.
    registry->registerItemTemplate(std::move(item));
}

NATIVE_EXPORT void templateManager_setItemTemplateFlag(uint64_t itemId, int32_t flags) {
    const char* where = "templateManager_setItemTemplateFlag";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        // The global can be used without a test of its own: findRegistered returns an item only
        // when the registry exists. The cast keeps the bit pattern, so a host value of -1 arrives
        // as all 32 bits set.
        templateManager->setItemTemplateFlag(*item, static_cast<uint32_t>(flags));
    }
}

// Only the item is looked up here. The building id goes on to the registry as a number, together
// with the mode index, so an unknown building is not reported by this export's own check.
NATIVE_EXPORT void templateManager_setBuildableObjectTemplate(uint64_t itemId, uint64_t buildableObjectTemplateId,
                                                              int32_t itemModeIdx) {
    const char* where = "templateManager_setBuildableObjectTemplate";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        templateManager->setBuildableObjectTemplate(*item, buildableObjectTemplateId, itemModeIdx);
    }
}

// Writes straight into the registered item, and a second call for the same item replaces all three
// values. No item flag is set or tested here, so the values are stored whatever kind of item the
// id belongs to.
NATIVE_EXPORT void templateManager_itTypeSpecific_railMiner(uint64_t itemId, int32_t railMinerValue3,
                                                            int32_t railMinerSpeed, int32_t railMinerLength) {
    const char* where = "templateManager_itTypeSpecific_railMiner";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        item->railMinerValue3 = railMinerValue3;
        item->railMinerSpeed = railMinerSpeed;
        item->railMinerLength = railMinerLength;
    }
}

// Adds one mining target per call; the host repeats the call for an item with several. The block
// type is passed on by id, and only the item is looked up here.
NATIVE_EXPORT void templateManager_itTypeSpecific_railMiner_addMiningTarget(uint64_t itemId,
                                                                            uint64_t terrainBlockTypeId) {
    const char* where = "templateManager_itTypeSpecific_railMiner_addMiningTarget";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        templateManager->addRailMinerMiningTarget(*item, terrainBlockTypeId);
    }
}

// Stores both ids unresolved. A repeated call overwrites them, so an item holds one such pair at a
// time.
NATIVE_EXPORT void templateManager_itTypeSpecific_alStart_setALOT(uint64_t itemId, uint64_t alotId,
                                                                  uint64_t sellItemId) {
    const char* where = "templateManager_itTypeSpecific_alStart_setALOT";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        item->alotId = alotId;
        item->al_sellItemTemplateId = sellItemId;
    }
}

NATIVE_EXPORT void templateManager_itTypeSpecific_registerAutoProducerRecipe(uint64_t itemId, uint64_t craftingTagId,
                                                                             uint64_t recipeId) {
    const char* where = "templateManager_itTypeSpecific_registerAutoProducerRecipe";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        // Only the two ids are known at this point, so the last two members of the entry start out
        // null. Entries keep the order of the calls, and the same pair sent twice gives two
        // entries.
        item->vec_autoProducerRecipes.push_back({craftingTagId, recipeId, nullptr, nullptr});
    }
}

// The currency is kept by id and is not looked up here, so this call does not depend on the
// currency item being registered first. A repeated call replaces all three sales values.
NATIVE_EXPORT void templateManager_itTypeSpecific_registerSalesItemData(uint64_t itemId, uint64_t currencyItemId,
                                                                        int32_t salesValue, uint64_t salesParam) {
    const char* where = "templateManager_itTypeSpecific_registerSalesItemData";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        item->currencyTemplateId = currencyItemId;
        item->salesValue = salesValue;
        item->salesParam = salesParam;
    }
}

NATIVE_EXPORT void templateManager_itTypeSpecific_registerSalesCurrencyData(uint64_t itemId,
                                                                            uint64_t salesCurrencyParam) {
    const char* where = "templateManager_itTypeSpecific_registerSalesCurrencyData";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        item->salesCurrencyParam = salesCurrencyParam;
    }
}

// Accepts the id and does nothing with it, so an unknown id is not logged and leaving the call out
// changes nothing. Items are already in the registry once their register call returns.
NATIVE_EXPORT void templateManager_finalizeItemTemplate(uint64_t /*itemId*/) {}

// Takes no pointers apart from the strings, which may be null, so the registry is the only thing
// to test before the element is built. Fuel data is not part of this call and comes through
// templateManager_setElementTemplateAsFuel.
NATIVE_EXPORT void templateManager_registerElementTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                           const char* name, const char* thirdName,
                                                           int32_t runningIdx) {
    TemplateManager* registry = registryFor("templateManager_registerElementTemplate");
    if (registry == nullptr) {
        return;
    }
    auto element = newTemplate<ElementTemplate>(id, identifier, secondaryId, name);
    element->thirdName = hostText(thirdName);
    element->runningIdx = runningIdx;
    registry->registerElementTemplate(std::move(element));
}

// Makes an already registered element a fuel. The residual element is stored by id without a
// lookup, so it may be registered later.
NATIVE_EXPORT void templateManager_setElementTemplateAsFuel(uint64_t elementId, int64_t energyPerLitre_kj_fpm,
                                                            uint64_t residualElementId,
                                                            float residualLitresPerBurntLitre,
                                                            uint8_t fuelCategoryBits, float litresPerBatch) {
    const char* where = "templateManager_setElementTemplateAsFuel";
    if (ElementTemplate* element = findRegistered(where, &TemplateManager::umap_elementTemplates, elementId)) {
        // The bit is added with OR so that other flags on the element survive. The values below
        // are plain assignments: calling again replaces the numbers but leaves the flag set.
        element->flags |= ElementFlag::FUEL;
        element->energyPerLitre_kj_fpm = energyPerLitre_kj_fpm;
        element->residualElementId = residualElementId;
        element->residualLitresPerBurntLitre = residualLitresPerBurntLitre;
        element->fuelCategoryBits = fuelCategoryBits;
        element->litresPerBatch = litresPerBatch;
    }
}

// Fills a building template from one long positional list, in which many neighbours share a type,
// so two swapped arguments would still compile. The size and the pole connection offset must each
// point to three 32-bit integers. For the loader interface only the low byte of its argument is
// read: 0x100 has a zero low byte and gives the building an interface, 0x101 does not. Lists such
// as extra boxes, walkways and light emitters are added by later calls under the same id.
NATIVE_EXPORT void templateManager_registerBuildableObjectTemplate(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, uint64_t itemTemplateId,
    int32_t typeCode, int32_t simulationType, uint8_t sleepStateMask, HostBool startsAwake, const int32_t* size,
    HostBool needsFoundation, HostBool meshingFlag, int32_t foundationSide, HostBool isSuperBuilding,
    HostBool destructibleByDynamite, HostBool leavesDebris, HostBool canBeRotatedAroundXAxis, int32_t powerRole,
    int64_t energyDemand_kjPerTick_fpm, HostBool hasEnergyGridManager, int32_t producerPriorityIdx,
    HostBool hasPoleGridManager, int32_t powerLineRange, const int32_t* poleConnectionOffset,
    int32_t maxPowerLineConnections, int32_t reservedPowerLineConnections, uint32_t poleCategory,
    uint32_t poleAcceptedCategories, uint32_t loaderInterfaceByte, HostBool supportsPipeLoaders,
    HostBool hasFuelManagerSolid, int32_t loaderHeight, HostBool hasLightInterface,
    HostBool hasIntraBuildingWalkways, HostBool shownOnMap, uint8_t mapColourIndex, HostBool isNotIndexed,
    int32_t runningIdx_all, int32_t runningTypeIdx_energyProducer, int32_t transformerIdx,
    HostBool hasAdjacentWalkwayOverrides, int32_t powerType, uint8_t colorRed, uint8_t colorGreen, uint8_t colorBlue,
    int32_t trackingId) {
    const char* where = "templateManager_registerBuildableObjectTemplate";
    TemplateManager* registry = registryFor(where);
    // All conditions are tested before anything is allocated, and the first that fails ends the
    // call. Further down, hostInt3 reads three values from each of the two pointers without a test
    // of its own, so it relies on this line.
    if (registry == nullptr || !pointerGiven(where, size, "size") ||
        !pointerGiven(where, poleConnectionOffset, "pole connection offset")) {
        return;
    }
    auto bot = newTemplate<BuildableObjectTemplate>(id, identifier, secondaryId, name);
    bot->typeCode = typeCode;
    bot->simulationType = simulationType;
    bot->sleepStateMask = sleepStateMask;
    bot->startsAwake = hostBool(startsAwake);
    bot->size = hostInt3(size);
    bot->needsFoundation = hostBool(needsFoundation);
    bot->meshingFlag = hostBool(meshingFlag);
    bot->foundationSide = foundationSide;
    bot->isSuperBuilding = hostBool(isSuperBuilding);
    bot->destructibleByDynamite = hostBool(destructibleByDynamite);
    bot->leavesDebris = hostBool(leavesDebris);
    bot->canBeRotatedAroundXAxis = hostBool(canBeRotatedAroundXAxis);
    bot->powerRole = powerRole;
    // The amount is kept in the host's own unit and scale; no conversion takes place at this
    // boundary.
    bot->energyDemand_kjPerTick_fpm = energyDemand_kjPerTick_fpm;
    bot->hasEnergyGridManager = hostBool(hasEnergyGridManager);
    bot->producerPriorityIdx = producerPriorityIdx;
    bot->hasPoleGridManager = hostBool(hasPoleGridManager);
    bot->powerLineRange = powerLineRange;
    bot->poleConnectionOffset = hostInt3(poleConnectionOffset);
    bot->maxPowerLineConnections = maxPowerLineConnections;
    bot->reservedPowerLineConnections = reservedPowerLineConnections;
    bot->poleCategory = poleCategory;
    bot->poleAcceptedCategories = poleAcceptedCategories;
    // The one inverted host boolean: a zero byte means the building has a loader interface.
    bot->hasLoaderInterface = (loaderInterfaceByte & 0xFFu) == 0;
    bot->hasFuelManagerSolid = hostBool(hasFuelManagerSolid);
    bot->loaderHeight = loaderHeight;
    bot->hasLightInterface = hostBool(hasLightInterface);
    bot->hasIntraBuildingWalkways = hostBool(hasIntraBuildingWalkways);
    bot->shownOnMap = hostBool(shownOnMap);
    bot->mapColourIndex = mapColourIndex;
    bot->isNotIndexed = hostBool(isNotIndexed);
    // The running indices come from the host and are stored as given. This export neither assigns
    // them nor checks that they are unique.
    bot->runningIdx_all = runningIdx_all;
    bot->_runningTypeIdx_energyProducer = runningTypeIdx_energyProducer;
    bot->transformerIdx = transformerIdx;
    bot->hasAdjacentWalkwayOverrides = hostBool(hasAdjacentWalkwayOverrides);
    bot->powerType = powerType;
    bot->defaultObjectColor = {colorRed, colorGreen, colorBlue};
    bot->trackingId = trackingId;
    // The item id and the pipe-loader flag are not written to the template above; they travel
    // beside it, for the registry to deal with while it registers the building.
    registry->registerBuildableObjectTemplate(std::move(bot), itemTemplateId, hostBool(supportsPipeLoaders));
}

// Reads six consecutive integers as two triples. An array of 1, 2, 3, 4, 5, 6 becomes {1, 2, 3}
// and {4, 5, 6}; the step of 3 counts integers, not bytes. The host must supply all six, since
// only the pointer itself can be checked.
NATIVE_EXPORT void templateManager_bot_registerAdditionalAABB(uint64_t id, const int32_t* box) {
    const char* where = "templateManager_bot_registerAdditionalAABB";
    if (!pointerGiven(where, box, "box")) {
        return;
    }
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        bot->vec_additionalAABBs.push_back({hostInt3(box), hostInt3(box + 3)});
    }
}

// Appends one position per call, read from three integers. The null test comes before the lookup
// because hostInt3 reads through the pointer at once.
NATIVE_EXPORT void templateManager_bot_registerBlockedLoaderPosition(uint64_t id, const int32_t* position) {
    const char* where = "templateManager_bot_registerBlockedLoaderPosition";
    if (!pointerGiven(where, position, "position")) {
        return;
    }
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        bot->vec_blockedLoaderPositions.push_back(hostInt3(position));
    }
}

// Takes the emitter as raw bytes laid out exactly like LightEmitter. The host's structure must
// match it in size, field order and padding, so a change to that type has to be made on both sides
// together.
NATIVE_EXPORT void templateManager_bot_registerLightEmitter(uint64_t id, const uint8_t* emitter) {
    const char* where = "templateManager_bot_registerLightEmitter";
    if (!pointerGiven(where, emitter, "light emitter")) {
        return;
    }
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        LightEmitter record;
        // Copying the bytes avoids reading the host's buffer through a LightEmitter pointer, which
        // would need suitable alignment. The buffer must hold at least sizeof(LightEmitter) bytes,
        // as no length is passed to check against.
        std::memcpy(&record, emitter, sizeof(record));
        bot->vec_lightEmitters.push_back(record);
    }
}

// Appends to the intra-building list only. The hasIntraBuildingWalkways flag is set by the
// building's registration and is not touched here, so the host has to pass the two consistently.
NATIVE_EXPORT void templateManager_bot_registerIntraBuildingWalkwayData(uint64_t id, int32_t value,
                                                                        const int32_t* position, int32_t flags,
                                                                        int32_t flags2) {
    addWalkwayRecord("templateManager_bot_registerIntraBuildingWalkwayData", false, id, value, position, flags,
                     flags2);
}

// The counterpart for adjacent overrides; the true argument selects the other list. Here too the
// matching flag, hasAdjacentWalkwayOverrides, comes from registration and not from adding a
// record.
NATIVE_EXPORT void templateManager_bot_registerAdjacentWalkwayOverrides(uint64_t id, int32_t value,
                                                                        const int32_t* position, int32_t flags,
                                                                        int32_t flags2) {
    addWalkwayRecord("templateManager_bot_registerAdjacentWalkwayOverrides", true, id, value, position, flags,
                     flags2);
}

NATIVE_EXPORT void templateManager_bot_addItemBufferMapEntry(uint64_t id, int32_t entry) {
    const char* where = "templateManager_bot_addItemBufferMapEntry";
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        // Entries are bare bytes without a key, so the order of the calls fixes each one's
        // position in the map. Only the low eight bits are kept: 300 is stored as 44.
        bot->vec_itemBufferMap.push_back(static_cast<uint8_t>(entry & 0xFF));
    }
}

// Leaves the work to the registry, which receives the building, the category mask and the element
// as an id. Only the building is looked up in this function.
NATIVE_EXPORT void templateManager_bot_enableFuelManagerElemental(uint64_t id, uint8_t fuelCategoryMask,
                                                                  uint64_t elementId) {
    const char* where = "templateManager_bot_enableFuelManagerElemental";
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        templateManager->enableFuelManagerElemental(*bot, fuelCategoryMask, elementId);
    }
}

// An empty call like its item counterpart: the id is ignored, and later additions to the building
// still work after it.
NATIVE_EXPORT void templateManager_finalizeBuildableObjectTemplate(uint64_t /*id*/) {}

// Creates the recipe without ingredients, products or tags. Those are added one at a time by the
// calls below, which find the recipe by this id, so this call has to precede them.
NATIVE_EXPORT void templateManager_registerCraftingRecipe(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                          const char* name, const char* thirdName,
                                                          uint64_t craftingTime, int32_t sortPriority,
                                                          int32_t runningIdx) {
    TemplateManager* registry = registryFor("templateManager_registerCraftingRecipe");
    if (registry == nullptr) {
        return;
    }
    auto recipe = newTemplate<CraftingRecipe>(id, identifier, secondaryId, name);
    recipe->thirdName = hostText(thirdName);
    recipe->craftingTime = craftingTime;
    recipe->sortPriority = sortPriority;
    recipe->runningIdx = runningIdx;
    registry->registerCraftingRecipe(std::move(recipe));
}

// Adds one item line to a recipe, with isInput choosing between ingredient and product. The recipe
// must already be registered; the item is passed on by id. The value outputValue is handed over
// for inputs as well, so the host has to fill the argument in both cases.
NATIVE_EXPORT void templateManager_addCraftingRecipeItemTemplateIO(uint64_t recipeId, HostBool isInput,
                                                                   uint64_t itemId, int32_t count,
                                                                   uint32_t outputValue) {
    const char* where = "templateManager_addCraftingRecipeItemTemplateIO";
    if (CraftingRecipe* recipe = findRegistered(where, &TemplateManager::umap_craftingRecipes, recipeId)) {
        templateManager->addCraftingRecipeItemIO(*recipe, hostBool(isInput), itemId, count, outputValue);
    }
}

// The element version of the call above. Its amount is a 64-bit number where the item count is a
// signed 32-bit one, so the two signatures are not interchangeable on the host side.
NATIVE_EXPORT void templateManager_addCraftingRecipeElementTemplateIO(uint64_t recipeId, HostBool isInput,
                                                                      uint64_t elementId, uint64_t amount) {
    const char* where = "templateManager_addCraftingRecipeElementTemplateIO";
    if (CraftingRecipe* recipe = findRegistered(where, &TemplateManager::umap_craftingRecipes, recipeId)) {
        templateManager->addCraftingRecipeElementIO(*recipe, hostBool(isInput), elementId, amount);
    }
}

// Ties a recipe to a tag by hash alone. This function does not look the tag up, so it logs nothing
// about a hash that matches no tag.
NATIVE_EXPORT void templateManager_addCraftingRecipeTagHash(uint64_t recipeId, uint64_t tagHash) {
    const char* where = "templateManager_addCraftingRecipeTagHash";
    if (CraftingRecipe* recipe = findRegistered(where, &TemplateManager::umap_craftingRecipes, recipeId)) {
        templateManager->addCraftingRecipeTagHash(*recipe, tagHash);
    }
}

NATIVE_EXPORT void templateManager_setCraftingRecipeUnlockedState(uint64_t recipeId, HostBool unlocked) {
    const char* where = "templateManager_setCraftingRecipeUnlockedState";
    if (CraftingRecipe* recipe = findRegistered(where, &TemplateManager::umap_craftingRecipes, recipeId)) {
        // The new state goes in through exchange, and the previous one it returns is dropped.
        // Sending the same state twice therefore does no harm, and the host is not told whether
        // anything changed.
        recipe->isUnlocked.exchange(hostBool(unlocked));
    }
}

// Registers only the tag itself. Recipes are linked to tags from the other side, through
// templateManager_addCraftingRecipeTagHash.
NATIVE_EXPORT void templateManager_registerCraftingTag(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                       const char* name, int32_t runningIdx) {
    TemplateManager* registry = registryFor("templateManager_registerCraftingTag");
    if (registry == nullptr) {
        return;
    }
    auto tag = newTemplate<CraftingTag>(id, identifier, secondaryId, name);
    tag->runningIdx = runningIdx;
    registry->registerCraftingTag(std::move(tag));
}

// Creates a mode without inputs; these follow through the two IO exports below.
NATIVE_EXPORT void templateManager_registerBlastFurnaceMode(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                            const char* name, const char* thirdName,
                                                            uint64_t wasteGasElementId, uint64_t wasteGasAmount,
                                                            uint64_t slagElementId) {
    TemplateManager* registry = registryFor("templateManager_registerBlastFurnaceMode");
    if (registry == nullptr) {
        return;
    }
    auto mode = newTemplate<BlastFurnaceMode>(id, identifier, secondaryId, name);
    mode->thirdName = hostText(thirdName);
    // The waste gas and slag arguments are not stored on the mode here but handed over next to it.
    // Two of the three are ids and the middle one is an amount, all of the same integer type, so
    // the compiler would not notice a wrong order.
    registry->registerBlastFurnaceMode(std::move(mode), wasteGasElementId, wasteGasAmount, slagElementId);
}

// The second argument of both blast-furnace IO exports is not read: a mode has inputs only.
NATIVE_EXPORT void templateManager_addBlastFurnaceModeItemTemplateIO(uint64_t modeId, HostBool /*unused*/,
                                                                     uint64_t itemId, int32_t count) {
    const char* where = "templateManager_addBlastFurnaceModeItemTemplateIO";
    // The mode has to be registered first. The item is passed on by id, so this lookup reports an
    // unknown mode but says nothing about the item.
    if (BlastFurnaceMode* mode = findRegistered(where, &TemplateManager::umap_blastFurnaceModes, modeId)) {
        templateManager->addBlastFurnaceModeItemInput(*mode, itemId, count);
    }
}

// Adds an element input to a mode. The ignored second argument keeps the host's list the same
// shape as the recipe calls, and removing it would shift the id and amount behind it.
NATIVE_EXPORT void templateManager_addBlastFurnaceModeElementTemplateIO(uint64_t modeId, HostBool /*unused*/,
                                                                        uint64_t elementId, uint64_t amount) {
    const char* where = "templateManager_addBlastFurnaceModeElementTemplateIO";
    if (BlastFurnaceMode* mode = findRegistered(where, &TemplateManager::umap_blastFurnaceModes, modeId)) {
        templateManager->addBlastFurnaceModeElementInput(*mode, elementId, amount);
    }
}

// --- World content ---

NATIVE_EXPORT void templateManager_addTerrainBlockType(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, const char* thirdName,
    uint8_t blockIdx, HostBool isRemovable, uint64_t blockDropItemId, uint64_t oreItemId, float mapColorRed,
    float mapColorGreen, float mapColorBlue, HostBool blockFlag, int32_t /*unused14*/, int32_t /*unused15*/,
    int32_t /*unused16*/, int32_t miningHardness, int32_t railMiningTime, uint64_t railMiningYieldItemId,
    int32_t railMiningPasses, uint64_t extraItemId) {
    // The three unnamed integers in the signature are never read, but they hold their places:
    // without them the host's mining values would land in the wrong parameters.
    TemplateManager* registry = registryFor("templateManager_addTerrainBlockType");
    if (registry == nullptr) {
        return;
    }
    auto type = newTemplate<TerrainBlockType>(id, identifier, secondaryId, name);
    type->thirdName = hostText(thirdName);
    type->blockIdx = blockIdx;
    type->isRemovable = hostBool(isRemovable);
    type->mapColorRed = mapColorRed;
    type->mapColorGreen = mapColorGreen;
    type->mapColorBlue = mapColorBlue;
    type->blockFlag = hostBool(blockFlag);
    type->miningHardness = miningHardness;
    type->railMiningTime = railMiningTime;
    type->railMiningPasses = railMiningPasses;
    // The four item ids travel beside the block type, and not in the order the host sent them: the
    // extra item comes before the rail mining yield here, while the export receives it last. All
    // four are uint64_t, so mixing them up would still compile.
    registry->registerTerrainBlockType(std::move(type), blockDropItemId, oreItemId, extraItemId,
                                       railMiningYieldItemId);
}

NATIVE_EXPORT void templateManager_setTerrainBlockTypeFlag(uint64_t terrainBlockTypeId, int32_t flags) {
    const char* where = "templateManager_setTerrainBlockTypeFlag";
    if (TerrainBlockType* type = findRegistered(where, &TemplateManager::umap_terrainBlockTypes, terrainBlockTypeId)) {
        // Bits are added and never cleared by this call, so several calls build up a set: 1
        // followed by 4 leaves 5. Passing 0 changes nothing.
        type->flags |= static_cast<uint32_t>(flags);
    }
}

NATIVE_EXPORT void templateManager_setTerrainBlockTypeDecorFlag(uint64_t terrainBlockTypeId, int32_t flags) {
    const char* where = "templateManager_setTerrainBlockTypeDecorFlag";
    if (TerrainBlockType* type = findRegistered(where, &TemplateManager::umap_terrainBlockTypes, terrainBlockTypeId)) {
        // A word of its own, separate from the general flags, but filled in the same additive way.
        // A bit sent to the wrong one of these two exports therefore sets something else entirely.
        type->decorFlags |= static_cast<uint32_t>(flags);
    }
}

// Registers a liquid and ties it to an element. The index is cut to its low byte, so 257 is stored
// as 1; the host has to keep its numbers within 0 to 255 for them to stay distinct.
NATIVE_EXPORT void templateManager_addLiquidTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                     const char* name, const char* thirdName, uint64_t elementId,
                                                     int32_t liquidIdx, int32_t liquidValue1, int32_t liquidValue2,
                                                     int32_t liquidValue3, int32_t liquidValue4) {
    TemplateManager* registry = registryFor("templateManager_addLiquidTemplate");
    if (registry == nullptr) {
        return;
    }
    auto liquid = newTemplate<LiquidTemplate>(id, identifier, secondaryId, name);
    liquid->thirdName = hostText(thirdName);
    // The liquid cells hold the number in one byte.
    liquid->liquidIdx = static_cast<uint8_t>(liquidIdx & 0xFF);
    liquid->liquidValue1 = liquidValue1;
    liquid->liquidValue2 = liquidValue2;
    liquid->liquidValue3 = liquidValue3;
    liquid->liquidValue4 = liquidValue4;
    // The element id is not stored by this function but given to the registry along with the
    // liquid.
    registry->registerLiquidTemplate(std::move(liquid), elementId);
}

// Plain values are set on the template directly, while the three block types and the mining fluid
// arrive as ids and are left to the registry.
NATIVE_EXPORT void templateManager_registerOreVeinTemplate(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, uint64_t outerLayerBlockTypeId,
    uint64_t mineableBlockTypeId, uint64_t coreBlockTypeId, uint64_t requiredMiningFluidElementId, float oreVeinFloat,
    int32_t mapColorRgb, int32_t oreVeinValue2, HostBool oreVeinFlag, int32_t oreVeinValue3, int32_t oreVeinValue4,
    int32_t oreVeinValue5, uint32_t oreVeinValue6) {
    TemplateManager* registry = registryFor("templateManager_registerOreVeinTemplate");
    if (registry == nullptr) {
        return;
    }
    auto oreVein = newTemplate<OreVeinTemplate>(id, identifier, secondaryId, name);
    oreVein->oreVeinFloat = oreVeinFloat;
    oreVein->mapColorRgb = mapColorRgb;
    oreVein->oreVeinValue2 = oreVeinValue2;
    oreVein->oreVeinFlag = hostBool(oreVeinFlag);
    oreVein->oreVeinValue3 = oreVeinValue3;
    oreVein->oreVeinValue4 = oreVeinValue4;
    oreVein->oreVeinValue5 = oreVeinValue5;
    oreVein->oreVeinValue6 = oreVeinValue6;
    // The layer ids must stay in the order outer, mineable, core, with the fluid last. They share
    // one integer type, so a swap would go unnoticed by the compiler.
    registry->registerOreVeinTemplate(std::move(oreVein), outerLayerBlockTypeId, mineableBlockTypeId, coreBlockTypeId,
                                      requiredMiningFluidElementId);
}

// Biome layers belong to the chunk manager and not to the template registry, so this export needs
// the former and works without testing for the latter. Without a chunk manager the call does
// nothing.
NATIVE_EXPORT void templateManager_addBiomeLayer(uint64_t layerId) {
    if (ChunkManager* manager = chunkManagerForExport("templateManager_addBiomeLayer")) {
        manager->addBiomeLayer(layerId);
    }
}

// Both ids go to the chunk manager as they are; no lookup of the layer or the biome happens at
// this level.
NATIVE_EXPORT void templateManager_registerBiomeLayerWithBiome(uint64_t layerId, uint64_t biomeId) {
    if (ChunkManager* manager = chunkManagerForExport("templateManager_registerBiomeLayerWithBiome")) {
        manager->registerBiomeLayerWithBiome(layerId, biomeId);
    }
}

// Adds one entry to a biome layer. Placement and surface values are always taken over, but the
// noise and lake arguments count only when their flags are set. The two unnamed floats are never
// read and only keep the later arguments in place.
NATIVE_EXPORT void templateManager_addBiomeLayerData(
    uint64_t layerId, int32_t entryKind, int32_t placementChancePercent, HostBool usesNoise, int32_t seedOffset,
    int32_t noiseType, int32_t fractalType, float frequency, int32_t octaves, float lacunarity, float /*unused11*/,
    float gain, float /*unused13*/, int32_t cellularDistanceFunction, int32_t cellularReturnType, float cellularJitter,
    float noiseThreshold, uint64_t subLayerId, HostBool isTerrainVariant, uint8_t topBlockType,
    uint8_t subsurfaceBlockType, uint8_t underLiquidBlockType, HostBool suppressesWorldDecor,
    HostBool suppressesVegetation, HostBool placesNoiseLakes, uint64_t lakeLiquidTemplateId, int32_t lakeDepth) {
    ChunkManager* manager = chunkManagerForExport("templateManager_addBiomeLayerData");
    if (manager == nullptr) {
        return;
    }
    auto record = std::make_unique<BiomeLayerData>();
    record->entryKind = entryKind;
    record->placementChancePercent = placementChancePercent;
    record->subLayerId = subLayerId;
    record->usesNoise = hostBool(usesNoise);
    record->topBlockType = topBlockType;
    record->subsurfaceBlockType = subsurfaceBlockType;
    record->underLiquidBlockType = underLiquidBlockType;
    record->suppressesWorldDecor = hostBool(suppressesWorldDecor);
    record->suppressesVegetation = hostBool(suppressesVegetation);
    record->isTerrainVariant = hostBool(isTerrainVariant);
    record->placesNoiseLakes = hostBool(placesNoiseLakes);
    // Starts with the type's own defaults and is passed on even when the entry uses no noise, so
    // the call below has the same form in both cases.
    NoiseTemplateSettings noise;
    // An entry without noise ignores what the host sent for it: a frequency of 0.5 with usesNoise
    // at 0 never reaches the settings. The threshold is skipped as well and keeps the default of
    // the record.
    if (record->usesNoise) {
        noise.noiseType = noiseType;
        noise.fractalType = fractalType;
        noise.frequency = frequency;
        noise.octaves = octaves;
        noise.lacunarity = lacunarity;
        noise.gain = gain;
        noise.cellularDistanceFunction = cellularDistanceFunction;
        noise.cellularReturnType = cellularReturnType;
        noise.cellularJitter = cellularJitter;
        record->noiseThreshold = noiseThreshold;
        // Nested on purpose of the data: the lake liquid and depth are copied only when the entry
        // uses noise and places lakes. With either flag at 0 both fields keep their defaults.
        if (record->placesNoiseLakes) {
            record->lakeLiquidTemplateId = lakeLiquidTemplateId;
            record->lakeDepth = lakeDepth;
        }
    }
    // The record is given away here, while the noise settings and the seed offset go along as
    // separate arguments. The offset is passed even when the entry uses no noise.
    manager->addBiomeLayerData(layerId, std::move(record), noise, seedOffset);
}

NATIVE_EXPORT void templateManager_addBiomeLayerDecor(uint64_t layerId, int32_t layerDataIdx, void* decorType,
                                                      int32_t placementKind) {
    const char* where = "templateManager_addBiomeLayerDecor";
    ChunkManager* manager = chunkManagerForExport(where);
    if (manager == nullptr) {
        return;
    }
    // The host hands back an opaque pointer, which is not used directly. The chunk manager looks
    // it up first, and only the result goes further; if it finds nothing the call ends without
    // adding decor. The export's name is passed so that the lookup knows on whose behalf it runs.
    WorldDecorType* known = manager->findDecorType(decorType, where);
    if (known == nullptr) {
        return;
    }
    // The layer and the index of its data entry are passed on as given, so the entry has to be
    // added through templateManager_addBiomeLayerData before decor can refer to it.
    manager->addBiomeLayerDecor(layerId, layerDataIdx, known, placementKind);
}

// Fills the settings of one noise channel. The first three arguments are ignored, so the channel
// number alone decides what is set. Unlike the layer entries above, this call also takes weighted
// strength, ping-pong strength and domain warp; in the layer export, the floats after lacunarity
// and gain are the unread ones.
NATIVE_EXPORT void templateManager_setNoiseFromNoiseTemplate(
    uint64_t /*unusedId*/, const char* /*unusedIdentifier*/, uint64_t /*unusedSecondaryId*/, int32_t channel,
    int32_t noiseType, int32_t fractalType, float frequency, int32_t octaves, float lacunarity, float weightedStrength,
    float gain, float pingPongStrength, int32_t cellularDistanceFunction, int32_t cellularReturnType,
    float cellularJitter, int32_t domainWarpType, float domainWarpAmp) {
    ChunkManager* manager = chunkManagerForExport("templateManager_setNoiseFromNoiseTemplate");
    if (manager == nullptr) {
        return;
    }
    NoiseTemplateSettings noise;
    noise.noiseType = noiseType;
    noise.fractalType = fractalType;
    noise.frequency = frequency;
    noise.octaves = octaves;
    noise.lacunarity = lacunarity;
    noise.weightedStrength = weightedStrength;
    noise.gain = gain;
    noise.pingPongStrength = pingPongStrength;
    noise.cellularDistanceFunction = cellularDistanceFunction;
    noise.cellularReturnType = cellularReturnType;
    noise.cellularJitter = cellularJitter;
    noise.domainWarpType = domainWarpType;
    noise.domainWarpAmp = domainWarpAmp;
    // The channel number is handed over unchanged, with no range check at this level.
    manager->setNoiseChannel(channel, noise);
}

// Stores the placed template as a bare id, without a lookup, and takes the distances and the spawn
// chance exactly as sent. The biomes are not part of this call; they are added one by one through
// the next export.
NATIVE_EXPORT void templateManager_registerSpecialWorldObjectTemplate(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, uint64_t placedTemplateId,
    int32_t minDistance, int32_t maxDistance, uint64_t spawnChancePerMillion, HostBool allowedOnLand,
    HostBool allowedInLiquid, HostBool swoFlag3) {
    TemplateManager* registry = registryFor("templateManager_registerSpecialWorldObjectTemplate");
    if (registry == nullptr) {
        return;
    }
    auto swo = newTemplate<SpecialWorldObjectTemplate>(id, identifier, secondaryId, name);
    swo->placedTemplateId = placedTemplateId;
    swo->minDistance = minDistance;
    swo->maxDistance = maxDistance;
    swo->spawnChancePerMillion = spawnChancePerMillion;
    swo->allowedOnLand = hostBool(allowedOnLand);
    swo->allowedInLiquid = hostBool(allowedInLiquid);
    swo->swoFlag3 = hostBool(swoFlag3);
    registry->registerSpecialWorldObjectTemplate(std::move(swo));
}

// Links one biome per call. Unlike most exports that extend a template, it does not look the
// template up itself but hands both ids to the registry, so the only failure logged here is a
// missing registry.
NATIVE_EXPORT void templateManager_registerBiomeIdWithSpecialWorldObjectTemplate(uint64_t templateId,
                                                                                 uint64_t biomeId) {
    if (TemplateManager* registry = registryFor("templateManager_registerBiomeIdWithSpecialWorldObjectTemplate")) {
        registry->registerBiomeIdWithSpecialWorldObjectTemplate(templateId, biomeId);
    }
}

// The two unnamed strings are never read, so the host may pass null for them, but they must stay
// in the list to keep critterValue in its place.
NATIVE_EXPORT void templateManager_registerCritterTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                           const char* name, const char* /*unused5*/,
                                                           const char* /*unused6*/, int32_t critterValue) {
    TemplateManager* registry = registryFor("templateManager_registerCritterTemplate");
    if (registry == nullptr) {
        return;
    }
    auto critter = newTemplate<CritterTemplate>(id, identifier, secondaryId, name);
    critter->critterValue = critterValue;
    registry->registerCritterTemplate(std::move(critter));
}
