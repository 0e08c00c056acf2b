/*
 * Turns the host's flat calls into item and element templates held by the content registry. A
 * register call builds a new record, fills it and hands ownership to the registry; the later calls
 * find that record by id and add to it, so registration has to come first. When the lookup answers
 * null, the call ends without changing anything. Simple values are written straight into the
 * record, while the rest goes through methods of templateManager. Ids of other templates are
 * stored or passed on as given and are not looked up in these functions.
 */
#include "exports/TemplateItemExports.h"

#include "exports/ExportChecks.h"
#include "exports/TemplateExportSupport.h"

NATIVE_EXPORT void templateManager_registerItemTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                        const char* name, const char* sortName,
                                                        const char* fourthName, int32_t stackSize,
                                                        int32_t relatedBuildingSelection, HostBool isNotIndexed,
                                                        int32_t runningIdx, uint64_t fuelEnergy_kj_fpm,
                                                        uint64_t linkedItemId, int32_t fuelResidualCount,
                                                        const uint32_t* itemOffset, uint32_t renderIdx,
                                                        int32_t removalRule, int32_t itemValue4,
                                                        uint64_t rubbleRecyclingResultId) {
    // The label handed to the shared checks is spelled by hand, so renaming the export means
    // changing this string as well.
    const char* where = "templateManager_registerItemTemplate";
    TemplateManager* registry = templateManagerForExport(where);
    if (registry == nullptr) {
        return;
    }
    // The strings are copied into the record by hostText, so the host may release its buffers once
    // the call returns. Until the move at the end the record belongs to this function and is not
    // in the registry.
    auto item = newTemplate<ItemTemplate>(id, identifier, secondaryId, name);
    item->sortName = hostText(sortName);
    item->fourthName = hostText(fourthName);
    item->stackSize = stackSize;
    item->relatedBuildingSelection = relatedBuildingSelection;
    item->isNotIndexed = hostBool(isNotIndexed);
    item->runningIdx = runningIdx;
    item->fuelEnergy_kj_fpm = fuelEnergy_kj_fpm;
    // The linked item stays a plain id here, so this export does not require that item to be
    // registered already.
    item->linkedItemId = linkedItemId;
    item->fuelResidualCount = fuelResidualCount;
    // Only rendering reads the offset: without one the item still registers, at (0, 0, 0),
    // so that the recipes and buildings naming it keep working.
    if (pointerGiven(where, itemOffset, "item offset")) {
        // Reads three consecutive values, so the host's array must hold at least three; {5, 0, 7}
        // becomes the offset (5, 0, 7).
        item->itemOffset = {itemOffset[0], itemOffset[1], itemOffset[2]};
    }
    item->renderIdx = renderIdx;
    item->removalRule = removalRule;
    item->itemValue4 = itemValue4;
    item->rubbleRecyclingResultId = rubbleRecyclingResultId;
    // The record has to be complete before this line, because the move leaves item null and hands
    // ownership to the registry.
    registry->registerItemTemplate(std::move(item));
}

NATIVE_EXPORT void templateManager_setItemTemplateFlag(uint64_t itemId, int32_t flags) {
    const char* where = "templateManager_setItemTemplateFlag";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        // The cast keeps the bit pattern: -1 arrives as 0xFFFFFFFF, and -2147483648 as 0x80000000,
        // so the top bit can be used as a flag too.
        templateManager->setItemTemplateFlag(*item, static_cast<uint32_t>(flags));
    }
}

NATIVE_EXPORT void templateManager_setBuildableObjectTemplate(uint64_t itemId, uint64_t buildableObjectTemplateId,
                                                              int32_t itemModeIdx) {
    const char* where = "templateManager_setBuildableObjectTemplate";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        // The building is named by id alone, while the item goes in as the record just found.
        templateManager->setBuildableObjectTemplate(*item, buildableObjectTemplateId, itemModeIdx);
    }
}

NATIVE_EXPORT void templateManager_itTypeSpecific_railMiner(uint64_t itemId, int32_t railMinerValue3,
                                                            int32_t railMinerSpeed, int32_t railMinerLength) {
    const char* where = "templateManager_itTypeSpecific_railMiner";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        // Parameter and field names differ here: railMinerValue3 goes to minecartSpeed and
        // railMinerLength to railMinerSlotLength. The values 4, 2, 3 after the item id give a
        // minecart speed of 4, a miner speed of 2 and a slot length of 3.
        item->minecartSpeed = railMinerValue3;
        item->railMinerSpeed = railMinerSpeed;
        item->railMinerSlotLength = railMinerLength;
    }
}

NATIVE_EXPORT void templateManager_itTypeSpecific_railMiner_addMiningTarget(uint64_t itemId,
                                                                            uint64_t terrainBlockTypeId) {
    const char* where = "templateManager_itTypeSpecific_railMiner_addMiningTarget";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        // Takes one terrain block type per call, so an item with several targets needs several
        // calls.
        templateManager->addRailMinerMiningTarget(*item, terrainBlockTypeId);
    }
}

NATIVE_EXPORT void templateManager_itTypeSpecific_alStart_setALOT(uint64_t itemId, uint64_t alotId,
                                                                  uint64_t sellItemId) {
    const char* where = "templateManager_itTypeSpecific_alStart_setALOT";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        // Both ids are assigned together, so a second call for the same item replaces the pair.
        item->alotId = alotId;
        item->al_sellItemTemplateId = sellItemId;
    }
}

NATIVE_EXPORT void templateManager_itTypeSpecific_registerAutoProducerRecipe(uint64_t itemId, uint64_t craftingTagId,
                                                                             uint64_t recipeId) {
    const char* where = "templateManager_itTypeSpecific_registerAutoProducerRecipe";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        // Appends rather than replaces, in call order, and the same pair given twice makes two
        // entries. The two pointers beside the ids start as null, so after this call the entry
        // holds nothing but ids.
        item->vec_autoProducerRecipes.push_back({craftingTagId, recipeId, nullptr, nullptr});
    }
}

NATIVE_EXPORT void templateManager_itTypeSpecific_registerSalesItemData(uint64_t itemId, uint64_t currencyItemId,
                                                                        int32_t salesValue, uint64_t salesParam) {
    const char* where = "templateManager_itTypeSpecific_registerSalesItemData";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        // An item has one set of sales data: a call with a salesValue of 10 followed by one with
        // 25 leaves 25, together with the second call's currency and parameter.
        item->currencyTemplateId = currencyItemId;
        item->salesValue = salesValue;
        item->salesParam = salesParam;
    }
}

NATIVE_EXPORT void templateManager_itTypeSpecific_registerSalesCurrencyData(uint64_t itemId,
                                                                            uint64_t salesCurrencyParam) {
    const char* where = "templateManager_itTypeSpecific_registerSalesCurrencyData";
    if (ItemTemplate* item = findRegistered(where, &TemplateManager::umap_itemTemplates, itemId)) {
        // Touches a field that the sales item data does not use, so the two calls can come in
        // either order for the same item.
        item->salesCurrencyParam = salesCurrencyParam;
    }
}

// Does nothing: the item has been with the registry since its registration, and the other calls
// take effect at once.
NATIVE_EXPORT void templateManager_finalizeItemTemplate(uint64_t /*itemId*/) {}

NATIVE_EXPORT void templateManager_registerElementTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                           const char* name, const char* thirdName,
                                                           int32_t runningIdx) {
    TemplateManager* registry = templateManagerForExport("templateManager_registerElementTemplate");
    if (registry == nullptr) {
        return;
    }
    auto element = newTemplate<ElementTemplate>(id, identifier, secondaryId, name);
    element->thirdName = hostText(thirdName);
    element->runningIdx = runningIdx;
    // The fuel fields are not set on this path; they keep the defaults of ElementTemplate until
    // templateManager_setElementTemplateAsFuel writes them.
    registry->registerElementTemplate(std::move(element));
}

NATIVE_EXPORT void templateManager_setElementTemplateAsFuel(uint64_t elementId, int64_t energyPerLitre_kj_fpm,
                                                            uint64_t residualElementId,
                                                            float residualLitresPerBurntLitre,
                                                            uint8_t fuelCategoryBits, float litresPerBatch) {
    const char* where = "templateManager_setElementTemplateAsFuel";
    // Checked before the lookup, so a NaN or infinite amount refuses the whole call and the
    // element is not left flagged as fuel with half of its values.
    if (!floatsFinite(where, {{"residualLitresPerBurntLitre", residualLitresPerBurntLitre},
                              {"litresPerBatch", litresPerBatch}})) {
        return;
    }
    if (ElementTemplate* element = findRegistered(where, &TemplateManager::umap_elementTemplates, elementId)) {
        // Adds the fuel bit and keeps the element's other flags. Calling again for the same
        // element replaces the fuel values below, while the bit simply stays set.
        element->flags |= ElementFlag::FUEL;
        element->energyPerLitre_kj_fpm = energyPerLitre_kj_fpm;
        // Kept as an id without a lookup, so the residual element may be registered after this
        // one.
        element->residualElementId = residualElementId;
        element->residualLitresPerBurntLitre = residualLitresPerBurntLitre;
        element->fuelCategoryBits = fuelCategoryBits;
        element->litresPerBatch = litresPerBatch;
    }
}
