#pragma once
// The content of research and of the sky platform's upgrades.
#include <cstdint>
#include <string>
#include <vector>

#include "templates/CraftingRecipe.h"
#include "templates/TemplateHeader.h"

class TemplateManager;

// Research flags the research manager tests when a research completes.
namespace ResearchFlag {
// May complete again and again.
constexpr int32_t ENDLESS = 0x8;
// Raises the unlocked mining hardness to unlockedMiningHardness.
constexpr int32_t UNLOCKS_MINING_HARDNESS = 0x80;
// Each completion also completes linkedResearchId once more.
constexpr int32_t COMPLETES_LINKED_RESEARCH = 0x400;
}  // namespace ResearchFlag

struct ResearchTemplate : TemplateHeader {
    std::string thirdName;
    std::string fourthName;
    int32_t researchFlags = 0;
    uint64_t linkedResearchId = 0;
    // Set only with UNLOCKS_MINING_HARDNESS.
    int32_t unlockedMiningHardness = 0;
    int32_t researchValue2 = 30;
    std::vector<ItemAmount> vec_requirements;
};

struct SkyPlatformUpgradeTemplate;

struct SkyPlatformUpgradeRequirement {
    uint64_t upgradeTemplateId = 0;
    SkyPlatformUpgradeTemplate* upgradeTemplate = nullptr;
};

struct SkyPlatformResearchRequirement {
    uint64_t researchTemplateId = 0;
    ResearchTemplate* researchTemplate = nullptr;
};

struct SkyPlatformUpgradeTemplate : TemplateHeader {
    // Never filled by the host.
    std::string thirdName;
    int32_t upgradeValue1 = 0;
    bool upgradeFlag = false;
    uint64_t upgradeParam = 0;
    int32_t upgradeValue2 = 0;
    int32_t upgradeValue3 = 0;
    int32_t upgradeValue4 = 0;
    std::vector<SkyPlatformUpgradeRequirement> vec_requirements;
    std::vector<ItemAmount> vec_costs;
    std::vector<SkyPlatformResearchRequirement> vec_researchRequirements;

    // Resolves both requirement lists; each one left unresolved is logged.
    void postProcess(const TemplateManager& registry);
};
