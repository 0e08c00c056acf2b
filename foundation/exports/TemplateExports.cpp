#include "foundation/exports/TemplateExports.h"

#include <cstring>
#include <memory>
#include <string>

#include "foundation/Log.h"
#include "templates/TemplateManager.h"

namespace {

std::string hostText(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

Int3 hostInt3(const int32_t* values) {
    return {values[0], values[1], values[2]};
}

// The registry exists from the first game start on; the host calls that first.
TemplateManager* registryFor(const char* exportName) {
    if (templateManager == nullptr) {
        logError("{}: no template registry (templateManager_initialize_gameStart was not called)", exportName);
    }
    return templateManager;
}

template <typename T>
T* findRegistered(const char* exportName, TemplateMap<T> TemplateManager::*kind, uint64_t id) {
    TemplateManager* registry = registryFor(exportName);
    if (registry == nullptr) {
        return nullptr;
    }
    T* found = (registry->*kind).find(id);
    if (found == nullptr) {
        logError("{}: unknown template id {}", exportName, id);
    }
    return found;
}

bool pointerGiven(const char* exportName, const void* pointer, const char* what) {
    if (pointer == nullptr) {
        logError("{}: null {} pointer", exportName, what);
    }
    return pointer != nullptr;
}

void addWalkwayRecord(const char* exportName, bool adjacentOverride, uint64_t id, int32_t value,
                      const int32_t* position, int32_t flags, int32_t flags2) {
    if (!pointerGiven(exportName, position, "position")) {
        return;
    }
    BuildableObjectTemplate* bot =
        findRegistered(exportName, &TemplateManager::umap_buildableObjectTemplates, id);
    if (bot == nullptr) {
        return;
    }
    WalkwayRecord record{value, hostInt3(position), static_cast<uint8_t>(flags & 0xFF),
                         static_cast<uint8_t>(flags2 & 0xFF)};
    (adjacentOverride ? bot->vec_adjacentWalkwayOverrides : bot->vec_intraBuildingWalkwayData).push_back(record);
}

}  // namespace

NATIVE_EXPORT void templateManager_initialize_appStart() {}

NATIVE_EXPORT void templateManager_initialize_gameStart() {
    templateManager_createForGameStart();
}

NATIVE_EXPORT void templateManager_postProcess() {
    if (TemplateManager* registry = registryFor("templateManager_postProcess")) {
        registry->postProcess();
    }
}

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
    if (registry == nullptr || !pointerGiven(where, itemOffset, "item offset")) {
        return;
    }
    auto item = std::make_unique<ItemTemplate>();
    item->id = id;
    item->identifier = hostText(identifier);
    item->secondaryId = secondaryId;
    item->name = hostText(name);
    item->sortName = hostText(sortName);
    item->fourthName = hostText(fourthName);
    item->stackSize = stackSize;
    item->relatedBuildingSelection = relatedBuildingSelection;
    item->isNotIndexed = hostBool(isNotIndexed);
    item->runningIdx = runningIdx;
    item->fuelEnergy_kj_fpm = fuelEnergy_kj_fpm;
    item->linkedItemId = linkedItemId;
    item->fuelResidualCount = fuelResidualCount;
    item->itemOffset = {itemOffset[0], itemOffset[1], itemOffset[2]};
    item->renderIdx = renderIdx;
    item->removalRule = removalRule;
    item->itemValue4 = itemValue4;
    item->rubbleRecyclingResultId = rubbleRecyclingResultId;
    registry->registerItemTemplate(std::move(item));
}

NATIVE_EXPORT void templateManager_setItemTemplateFlag(uint64_t itemId, int32_t flags) {
    const char* where = "templateManager_setItemTemplateFlag";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        templateManager->setItemTemplateFlag(*item, static_cast<uint32_t>(flags));
    }
}

NATIVE_EXPORT void templateManager_setBuildableObjectTemplate(uint64_t itemId, uint64_t buildableObjectTemplateId,
                                                              int32_t itemModeIdx) {
    const char* where = "templateManager_setBuildableObjectTemplate";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        templateManager->setBuildableObjectTemplate(*item, buildableObjectTemplateId, itemModeIdx);
    }
}

NATIVE_EXPORT void templateManager_itTypeSpecific_railMiner(uint64_t itemId, int32_t railMinerValue3,
                                                            int32_t railMinerSpeed, int32_t railMinerLength) {
    const char* where = "templateManager_itTypeSpecific_railMiner";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        item->railMinerValue3 = railMinerValue3;
        item->railMinerSpeed = railMinerSpeed;
        item->railMinerLength = railMinerLength;
    }
}

NATIVE_EXPORT void templateManager_itTypeSpecific_railMiner_addMiningTarget(uint64_t itemId,
                                                                            uint64_t terrainBlockTypeId) {
    const char* where = "templateManager_itTypeSpecific_railMiner_addMiningTarget";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        templateManager->addRailMinerMiningTarget(*item, terrainBlockTypeId);
    }
}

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
        item->vec_autoProducerRecipes.push_back({craftingTagId, recipeId, nullptr, nullptr});
    }
}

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

NATIVE_EXPORT void templateManager_finalizeItemTemplate(uint64_t /*itemId*/) {}

NATIVE_EXPORT void templateManager_registerElementTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                           const char* name, const char* thirdName,
                                                           int32_t runningIdx) {
    TemplateManager* registry = registryFor("templateManager_registerElementTemplate");
    if (registry == nullptr) {
        return;
    }
    auto element = std::make_unique<ElementTemplate>();
    element->id = id;
    element->identifier = hostText(identifier);
    element->secondaryId = secondaryId;
    element->name = hostText(name);
    element->thirdName = hostText(thirdName);
    element->runningIdx = runningIdx;
    registry->registerElementTemplate(std::move(element));
}

NATIVE_EXPORT void templateManager_setElementTemplateAsFuel(uint64_t elementId, int64_t energyPerLitre_kj_fpm,
                                                            uint64_t residualElementId,
                                                            float residualLitresPerBurntLitre,
                                                            uint8_t fuelCategoryBits, float litresPerBatch) {
    const char* where = "templateManager_setElementTemplateAsFuel";
    if (ElementTemplate* element = findRegistered(where, &TemplateManager::umap_elementTemplates, elementId)) {
        element->flags |= ElementFlag::FUEL;
        element->energyPerLitre_kj_fpm = energyPerLitre_kj_fpm;
        element->residualElementId = residualElementId;
        element->residualLitresPerBurntLitre = residualLitresPerBurntLitre;
        element->fuelCategoryBits = fuelCategoryBits;
        element->litresPerBatch = litresPerBatch;
    }
}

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
    if (registry == nullptr || !pointerGiven(where, size, "size") ||
        !pointerGiven(where, poleConnectionOffset, "pole connection offset")) {
        return;
    }
    auto bot = std::make_unique<BuildableObjectTemplate>();
    bot->id = id;
    bot->identifier = hostText(identifier);
    bot->secondaryId = secondaryId;
    bot->name = hostText(name);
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
    bot->runningIdx_all = runningIdx_all;
    bot->_runningTypeIdx_energyProducer = runningTypeIdx_energyProducer;
    bot->transformerIdx = transformerIdx;
    bot->hasAdjacentWalkwayOverrides = hostBool(hasAdjacentWalkwayOverrides);
    bot->powerType = powerType;
    bot->defaultObjectColor = {colorRed, colorGreen, colorBlue};
    bot->trackingId = trackingId;
    registry->registerBuildableObjectTemplate(std::move(bot), itemTemplateId, hostBool(supportsPipeLoaders));
}

NATIVE_EXPORT void templateManager_bot_registerAdditionalAABB(uint64_t id, const int32_t* box) {
    const char* where = "templateManager_bot_registerAdditionalAABB";
    if (!pointerGiven(where, box, "box")) {
        return;
    }
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        bot->vec_additionalAABBs.push_back({hostInt3(box), hostInt3(box + 3)});
    }
}

NATIVE_EXPORT void templateManager_bot_registerBlockedLoaderPosition(uint64_t id, const int32_t* position) {
    const char* where = "templateManager_bot_registerBlockedLoaderPosition";
    if (!pointerGiven(where, position, "position")) {
        return;
    }
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        bot->vec_blockedLoaderPositions.push_back(hostInt3(position));
    }
}

NATIVE_EXPORT void templateManager_bot_registerLightEmitter(uint64_t id, const uint8_t* emitter) {
    const char* where = "templateManager_bot_registerLightEmitter";
    if (!pointerGiven(where, emitter, "light emitter")) {
        return;
    }
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        LightEmitter record;
        std::memcpy(&record, emitter, sizeof(record));
        bot->vec_lightEmitters.push_back(record);
    }
}

NATIVE_EXPORT void templateManager_bot_registerIntraBuildingWalkwayData(uint64_t id, int32_t value,
                                                                        const int32_t* position, int32_t flags,
                                                                        int32_t flags2) {
    addWalkwayRecord("templateManager_bot_registerIntraBuildingWalkwayData", false, id, value, position, flags,
                     flags2);
}

NATIVE_EXPORT void templateManager_bot_registerAdjacentWalkwayOverrides(uint64_t id, int32_t value,
                                                                        const int32_t* position, int32_t flags,
                                                                        int32_t flags2) {
    addWalkwayRecord("templateManager_bot_registerAdjacentWalkwayOverrides", true, id, value, position, flags,
                     flags2);
}

NATIVE_EXPORT void templateManager_bot_addItemBufferMapEntry(uint64_t id, int32_t entry) {
    const char* where = "templateManager_bot_addItemBufferMapEntry";
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        bot->vec_itemBufferMap.push_back(static_cast<uint8_t>(entry & 0xFF));
    }
}

NATIVE_EXPORT void templateManager_bot_enableFuelManagerElemental(uint64_t id, uint8_t fuelCategoryMask,
                                                                  uint64_t elementId) {
    const char* where = "templateManager_bot_enableFuelManagerElemental";
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        templateManager->enableFuelManagerElemental(*bot, fuelCategoryMask, elementId);
    }
}

NATIVE_EXPORT void templateManager_finalizeBuildableObjectTemplate(uint64_t /*id*/) {}

NATIVE_EXPORT void templateManager_registerCraftingRecipe(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                          const char* name, const char* thirdName,
                                                          uint64_t craftingTime, int32_t sortPriority,
                                                          int32_t runningIdx) {
    TemplateManager* registry = registryFor("templateManager_registerCraftingRecipe");
    if (registry == nullptr) {
        return;
    }
    auto recipe = std::make_unique<CraftingRecipe>();
    recipe->id = id;
    recipe->identifier = hostText(identifier);
    recipe->secondaryId = secondaryId;
    recipe->name = hostText(name);
    recipe->thirdName = hostText(thirdName);
    recipe->craftingTime = craftingTime;
    recipe->sortPriority = sortPriority;
    recipe->runningIdx = runningIdx;
    registry->registerCraftingRecipe(std::move(recipe));
}

NATIVE_EXPORT void templateManager_addCraftingRecipeItemTemplateIO(uint64_t recipeId, HostBool isInput,
                                                                   uint64_t itemId, int32_t count,
                                                                   uint32_t outputValue) {
    const char* where = "templateManager_addCraftingRecipeItemTemplateIO";
    if (CraftingRecipe* recipe = findRegistered(where, &TemplateManager::umap_craftingRecipes, recipeId)) {
        templateManager->addCraftingRecipeItemIO(*recipe, hostBool(isInput), itemId, count, outputValue);
    }
}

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
        recipe->isUnlocked.exchange(hostBool(unlocked));
    }
}

NATIVE_EXPORT void templateManager_registerCraftingTag(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                       const char* name, int32_t runningIdx) {
    TemplateManager* registry = registryFor("templateManager_registerCraftingTag");
    if (registry == nullptr) {
        return;
    }
    auto tag = std::make_unique<CraftingTag>();
    tag->id = id;
    tag->identifier = hostText(identifier);
    tag->secondaryId = secondaryId;
    tag->name = hostText(name);
    tag->runningIdx = runningIdx;
    registry->registerCraftingTag(std::move(tag));
}

NATIVE_EXPORT void templateManager_registerBlastFurnaceMode(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                            const char* name, const char* thirdName,
                                                            uint64_t wasteGasElementId, uint64_t wasteGasAmount,
                                                            uint64_t slagElementId) {
    TemplateManager* registry = registryFor("templateManager_registerBlastFurnaceMode");
    if (registry == nullptr) {
        return;
    }
    auto mode = std::make_unique<BlastFurnaceMode>();
    mode->id = id;
    mode->identifier = hostText(identifier);
    mode->secondaryId = secondaryId;
    mode->name = hostText(name);
    mode->thirdName = hostText(thirdName);
    registry->registerBlastFurnaceMode(std::move(mode), wasteGasElementId, wasteGasAmount, slagElementId);
}

// The second argument of both blast-furnace IO exports is not read: a mode has inputs only.
NATIVE_EXPORT void templateManager_addBlastFurnaceModeItemTemplateIO(uint64_t modeId, HostBool /*unused*/,
                                                                     uint64_t itemId, int32_t count) {
    const char* where = "templateManager_addBlastFurnaceModeItemTemplateIO";
    if (BlastFurnaceMode* mode = findRegistered(where, &TemplateManager::umap_blastFurnaceModes, modeId)) {
        templateManager->addBlastFurnaceModeItemInput(*mode, itemId, count);
    }
}

NATIVE_EXPORT void templateManager_addBlastFurnaceModeElementTemplateIO(uint64_t modeId, HostBool /*unused*/,
                                                                        uint64_t elementId, uint64_t amount) {
    const char* where = "templateManager_addBlastFurnaceModeElementTemplateIO";
    if (BlastFurnaceMode* mode = findRegistered(where, &TemplateManager::umap_blastFurnaceModes, modeId)) {
        templateManager->addBlastFurnaceModeElementInput(*mode, elementId, amount);
    }
}
