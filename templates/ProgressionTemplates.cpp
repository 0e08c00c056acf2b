/*
 * Stores researches and sky platform upgrades and connects them to what they cost or require. Item
 * costs are looked up the moment they are added, so the items must be registered first. An
 * upgrade's requirements stay plain ids until its postProcess runs, which lets upgrades name one
 * another whatever their registration order.
 */
#include "templates/ProgressionTemplates.h"

#include "foundation/Log.h"
#include "templates/TemplateManager.h"

void SkyPlatformUpgradeTemplate::postProcess(const TemplateManager& registry) {
    for (SkyPlatformUpgradeRequirement& requirement : vec_requirements) {
        requirement.upgradeTemplate = registry.umap_skyPlatformUpgradeTemplates.find(requirement.upgradeTemplateId);
        if (requirement.upgradeTemplate == nullptr) {
            logError("SkyPlatformUpgradeTemplate::postProcess: invalid requirement");
        }
    }
    for (SkyPlatformResearchRequirement& requirement : vec_researchRequirements) {
        requirement.researchTemplate = registry.umap_researchTemplates.find(requirement.researchTemplateId);
        if (requirement.researchTemplate == nullptr) {
            logError("SkyPlatformUpgradeTemplate::postProcess: invalid research requirement");
        }
    }
}

void TemplateManager::registerSkyPlatformUpgradeTemplate(std::unique_ptr<SkyPlatformUpgradeTemplate> upgrade) {
    umap_skyPlatformUpgradeTemplates.insertOrAssign(std::move(upgrade));
}

// A cost with an unknown item is dropped, so this function adds no entry with a null item. Adding
// the same item twice makes two entries; the counts are not merged.
void TemplateManager::addSkyPlatformUpgradeCost(SkyPlatformUpgradeTemplate& upgrade, uint64_t itemId,
                                                int32_t count) {
    ItemTemplate* item = umap_itemTemplates.find(itemId);
    if (item == nullptr) {
        logError("templateManager_addSkyPlatformUpgradeTemplateCost: invalid item template");
        return;
    }
    upgrade.vec_costs.push_back({item, count});
}

void TemplateManager::registerResearchTemplate(std::unique_ptr<ResearchTemplate> research,
                                               int32_t unlockedMiningHardness) {
    // Without the flag the argument is ignored and the template keeps the value it came with.
    if (research->researchFlags & ResearchFlag::UNLOCKS_MINING_HARDNESS) {
        research->unlockedMiningHardness = unlockedMiningHardness;
    }
    umap_researchTemplates.insertOrAssign(std::move(research));
}

void TemplateManager::addResearchRequirement(ResearchTemplate& research, uint64_t itemId, int32_t count) {
    ItemTemplate* item = umap_itemTemplates.find(itemId);
    if (item == nullptr) {
        logError("ResearchRequirementData: INVALID ITEM TEMPLATE");
        return;
    }
    research.vec_requirements.push_back({item, count});
}
