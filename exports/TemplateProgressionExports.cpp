// Sky-platform upgrades and research.
#include "exports/ExportChecks.h"
#include "exports/TemplateExportSupport.h"
#include "exports/TemplateProgressionExports.h"

// Creates the upgrade with its plain values; requirements and costs are added afterwards by the
// calls below, which find the upgrade by the same id.
NATIVE_EXPORT void templateManager_registerSkyPlatformUpgradeTemplate(uint64_t id, const char* identifier,
                                                                      uint64_t secondaryId, const char* name,
                                                                      int32_t upgradeValue1, HostBool upgradeFlag,
                                                                      uint64_t upgradeParam, int32_t upgradeValue2,
                                                                      int32_t upgradeValue3, int32_t upgradeValue4) {
    // A new upgrade needs just the registry, not an existing record, so this check takes the place
    // of the lookup by id used below.
    TemplateManager* registry = templateManagerForExport(__func__);
    if (registry == nullptr) {
        return;
    }
    auto upgrade = newTemplate<SkyPlatformUpgradeTemplate>(id, identifier, secondaryId, name);
    upgrade->upgradeValue1 = upgradeValue1;
    upgrade->upgradeFlag = hostBool(upgradeFlag);
    upgrade->upgradeParam = upgradeParam;
    upgrade->upgradeValue2 = upgradeValue2;
    upgrade->upgradeValue3 = upgradeValue3;
    upgrade->upgradeValue4 = upgradeValue4;
    // Ownership passes to the registry here, so later changes have to go through a lookup by id
    // and not through this pointer.
    registry->registerSkyPlatformUpgradeTemplate(std::move(upgrade));
}

// Both requirement kinds name their templates by id; post-processing resolves them.
NATIVE_EXPORT void templateManager_addSkyPlatformUpgradeTemplateRequirement(uint64_t id,
                                                                            uint64_t requiredUpgradeId) {
    if (SkyPlatformUpgradeTemplate* upgrade =
            findRegistered(__func__, &TemplateManager::umap_skyPlatformUpgradeTemplates, id)) {
        // The required upgrade may be registered later, because just its id is stored and the
        // pointer stays null until post-processing. Repeating a call adds a second, equal entry.
        upgrade->vec_requirements.push_back({requiredUpgradeId, nullptr});
    }
}

NATIVE_EXPORT void templateManager_addSkyPlatformResearchTemplateRequirement(uint64_t id, uint64_t researchId) {
    if (SkyPlatformUpgradeTemplate* upgrade =
            findRegistered(__func__, &TemplateManager::umap_skyPlatformUpgradeTemplates, id)) {
        // Research goes into a list of its own, so an upgrade can require other upgrades and
        // research side by side.
        upgrade->vec_researchRequirements.push_back({researchId, nullptr});
    }
}

NATIVE_EXPORT void templateManager_addSkyPlatformUpgradeTemplateCost(uint64_t id, uint64_t itemId, int32_t count) {
    if (SkyPlatformUpgradeTemplate* upgrade =
            findRegistered(__func__, &TemplateManager::umap_skyPlatformUpgradeTemplates, id)) {
        // Costs go through the registry's method instead of being appended here like the
        // requirements, so a change to how costs are stored belongs there.
        templateManager->addSkyPlatformUpgradeCost(*upgrade, itemId, count);
    }
}

// Registers the research without its item requirements, which follow one call at a time through
// templateManager_researchTemplate_addResearchRequirement.
NATIVE_EXPORT void templateManager_registerResearchTemplate(uint64_t id, const char* identifier,
                                                            uint64_t secondaryId, const char* name,
                                                            int32_t researchFlags, int32_t unlockedMiningHardness,
                                                            int32_t researchValue2, uint64_t linkedResearchId) {
    TemplateManager* registry = templateManagerForExport(__func__);
    if (registry == nullptr) {
        return;
    }
    auto research = newTemplate<ResearchTemplate>(id, identifier, secondaryId, name);
    research->researchFlags = researchFlags;
    research->researchValue2 = researchValue2;
    // Stored as an id without a lookup, so this export sets no order between the two researches.
    research->linkedResearchId = linkedResearchId;
    // The mining hardness is not written to the record in this function but handed over beside it,
    // so the registry's method decides what happens to it.
    registry->registerResearchTemplate(std::move(research), unlockedMiningHardness);
}

NATIVE_EXPORT void templateManager_researchTemplate_addResearchRequirement(uint64_t researchId, uint64_t itemId,
                                                                          int32_t count) {
    if (ResearchTemplate* research = findRegistered(__func__, &TemplateManager::umap_researchTemplates, researchId)) {
        // Takes one item and its count per call, and the research must already be registered under
        // researchId.
        templateManager->addResearchRequirement(*research, itemId, count);
    }
}
