// Post-processing: the ids that registration stored, because the host may register a
// template before the one it names, become pointers. Every link that cannot be made is
// logged and left null. Each pass visits its kind in ascending id order, so the links
// and the log lines come out the same on every peer, and a second run makes the same
// links again.
#include <algorithm>

#include "foundation/Log.h"
#include "templates/TemplateManager.h"

namespace {

// A cost or rubble entry whose item is unknown is dropped: the building code hashes and
// dereferences every entry.
void linkModularItems(const TemplateManager& registry, std::vector<ModularItemAmount>& amounts,
                      const BuildableObjectTemplate& bot, const char* listName) {
    for (ModularItemAmount& amount : amounts) {
        amount.itemTemplate = registry.umap_itemTemplates.find(amount.itemTemplateId);
        if (amount.itemTemplate == nullptr) {
            logError("templateManager_postProcess: {} of {} names no item template: {}", listName, bot.identifier,
                     amount.itemTemplateId);
        }
    }
    std::erase_if(amounts, [](const ModularItemAmount& amount) { return amount.itemTemplate == nullptr; });
}

}  // namespace

void TemplateManager::linkBuildableObjectTemplate(BuildableObjectTemplate& bot) {
    BuildingTypeSpecificData& data = bot.typeSpecificData;
    if (data.producerData.fixedRecipeId != 0) {
        data.producerData.fixedRecipe = umap_craftingRecipes.find(data.producerData.fixedRecipeId);
    }
    if (data.lvgGeneratorData.fuelItemId != 0) {
        data.lvgGeneratorData.fuelItem = umap_itemTemplates.find(data.lvgGeneratorData.fuelItemId);
    }
    if (data.terrainBlockData.terrainBlockTypeId != 0) {
        data.terrainBlockData.terrainBlockType = umap_terrainBlockTypes.find(data.terrainBlockData.terrainBlockTypeId);
    }
    if (data.conveyorData.upgradeTemplateId != 0) {
        data.conveyorData.upgradeTemplate = getBuildableObjectTemplate(data.conveyorData.upgradeTemplateId);
    }
    if (data.elevatorStationData.segmentTemplateId != 0) {
        data.elevatorStationData.segmentTemplate = getBuildableObjectTemplate(data.elevatorStationData.segmentTemplateId);
    }
    for (BuildingTypeSpecificData::SpeedBonusModule& module : data.resourceConverterData.vec_speedBonusModules) {
        module.moduleTemplate = getBuildableObjectTemplate(module.moduleTemplateId);
    }
    for (ModuleLimit& limit : data.modularBuildingData.vec_moduleLimits) {
        limit.moduleTemplate = getBuildableObjectTemplate(limit.moduleTemplateId);
    }
    linkModularItems(*this, data.modularBuildingData.vec_itemCosts, bot, "modular item cost");
    linkModularItems(*this, data.modularBuildingData.vec_demolishRubble, bot, "modular demolish rubble");

    if (bot.typeCode == BuildableTypeCode::BLAST_FURNACE) {
        BuildingTypeSpecificData::BlastFurnace& furnace = data.blastFurnaceData;
        furnace.elementTemplate_hotAir = umap_elementTemplates.find(furnace.hotAirElementId);
        furnace.towerModuleBOT = umap_buildableObjectTemplates.find(furnace.towerModuleBOTId);
        furnace.gasExhaustDrainModuleBOT = umap_buildableObjectTemplates.find(furnace.gasExhaustDrainModuleBOTId);
        // Host content, not our invariant: the texts are logged as errors and the links
        // stay null for the furnace to refuse.
        if (furnace.elementTemplate_hotAir == nullptr) {
            logError("quor_assert failed: itr.second->typeSpecificData.blastFurnaceData.elementTemplate_hotAir != "
                     "nullptr");
        }
        if (furnace.towerModuleBOT == nullptr) {
            logError("quor_assert failed: itr.second->typeSpecificData.blastFurnaceData.towerModuleBOT != nullptr");
        }
        if (furnace.gasExhaustDrainModuleBOT == nullptr) {
            logError("quor_assert failed: itr.second->typeSpecificData.blastFurnaceData.gasExhaustDrainModuleBOT != "
                     "nullptr");
        }
    }

    if (bot.hasStrutManager) {
        bot.strutPillarTemplate = umap_buildableObjectTemplates.find(bot.strutPillarTemplateId);
        if (bot.strutPillarTemplate == nullptr) {
            logError("bot strutManager {} invalid strut pillar bot", bot.identifier);
        } else if (bot.strutPillarTemplate->typeCode != BuildableTypeCode::MANAGED_GENERIC) {
            logError("bot strutManager {} invalid strut pillar bot is not managed generic entity", bot.identifier);
        }
    }
}

void TemplateManager::postProcess() {
    for (const SplineDataContainerTemplate* container : umap_splineDataContainerTemplates.sortedById()) {
        container->postProcess();
    }
    for (ItemTemplate* item : umap_itemTemplates.sortedById()) {
        item->postProcess(*this);
    }
    for (ElementTemplate* element : umap_elementTemplates.sortedById()) {
        if (element->residualElementId == 0) {
            continue;
        }
        element->residualElement = umap_elementTemplates.find(element->residualElementId);
        if (element->residualElement == nullptr) {
            logError("{} element template couldn't set burnable template with id {}", element->identifier,
                     element->residualElementId);
        }
    }
    for (BuildableObjectTemplate* bot : umap_buildableObjectTemplates.sortedById()) {
        linkBuildableObjectTemplate(*bot);
    }
    for (AssemblyLineObjectTemplate* alot : umap_assemblyLineObjectTemplates.sortedById()) {
        for (AssemblyLineObjectStage& stage : alot->vec_assemblyStages) {
            for (AssemblyLineActionNode& node : stage.vec_actionNodes) {
                alot->postProcess(node, *this);
            }
        }
    }
    for (SkyPlatformUpgradeTemplate* upgrade : umap_skyPlatformUpgradeTemplates.sortedById()) {
        upgrade->postProcess(*this);
    }
}
