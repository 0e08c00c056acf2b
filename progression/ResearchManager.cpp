/*
 * Tracks the active research, the science contributed to each unfinished research and how often
 * each was completed. Registering a research creates its entry of required amounts, contributions
 * fill that entry, and completion removes it and raises the counter. Entries are keyed by research
 * id and outlive a switch of the active research, so partial progress waits until that research is
 * active again. The savegame carries the entries, the counts and the mining hardness level but not
 * the active research, which has to be registered again after a load.
 */
#include "progression/ResearchManager.h"

#include <algorithm>
#include <limits>

#include "foundation/Log.h"
#include "templates/ItemTemplate.h"
#include "templates/ProgressionTemplates.h"
#include "templates/TemplateManager.h"

ResearchManager* researchManager = nullptr;

namespace {

constexpr int64_t SCIENCE_AMOUNT_LIMIT = std::numeric_limits<int64_t>::max();

// The science amount of n items. Counted in 64 bits, a negative level adding nothing, and
// capped: the unsigned 32-bit sum wrapped for a negative level and the product overflowed
// for large counts.
fpm requiredScienceAmount(const ResearchTemplate& research, const ItemTemplate& item, int32_t count, int32_t level) {
    int64_t n = static_cast<uint32_t>(count);
    if ((research.researchFlags & ResearchFlag::ENDLESS) != 0) {
        // Each level adds half the base count, rounded down but at least 1: 10 items at level 3
        // need 10 + 3 * 5 = 25, and 1 item at level 3 needs 1 + 3 * 1 = 4. Even the largest count
        // and level stay below the 64-bit limit here.
        n += static_cast<int64_t>(std::max(level, 0)) * std::max<int64_t>(n / 2, 1);
    }
    // Dividing the limit instead of multiplying n keeps the test itself from overflowing.
    if (n > SCIENCE_AMOUNT_LIMIT / SCIENCE_PROGRESS_PER_ITEM_FPM) {
        logError("ResearchManager::registerActiveResearchFromManaged: science amount of item {} for research {} capped",
                 item.id, research.id);
        return SCIENCE_AMOUNT_LIMIT;
    }
    return n * SCIENCE_PROGRESS_PER_ITEM_FPM;
}

}  // namespace

ResearchManager::ResearchManager() = default;
ResearchManager::~ResearchManager() = default;

void ResearchManager::registerActiveResearchFromManaged(uint64_t researchTemplateId, int32_t level) {
    // Id 0 stands for no active research. Registering the id that is already active changes
    // nothing, so restarting an endless research after its completion takes a registration of 0 or
    // of another research in between.
    if (researchTemplateId == (activeResearch != nullptr ? activeResearch->id : 0)) {
        return;
    }
    ResearchTemplate* research = researchTemplateId != 0 ? templateManager_getResearchTemplate(researchTemplateId) : nullptr;
    // An unknown id leaves the previous research active.
    if (researchTemplateId != 0 && research == nullptr) {
        logError("ResearchManager::registerActiveResearchFromManaged: invalid research template id {}", researchTemplateId);
        return;
    }
    activeResearch = research;
    // An existing entry is kept with its progress and its required amounts; level matters only
    // when the entry is first created.
    if (research == nullptr || umap_contributedUnfinishedResearch.contains(researchTemplateId)) {
        return;
    }
    UnfinishedResearchData unfinished{research, {}};
    // The first requirement of an item counts; later ones for the same item add nothing.
    for (const ItemAmount& requirement : research->vec_requirements) {
        if (requirement.itemTemplate != nullptr && !unfinished.umap_itemPairs.contains(requirement.itemTemplate->id)) {
            const fpm required = requiredScienceAmount(*research, *requirement.itemTemplate, requirement.count, level);
            unfinished.umap_itemPairs.emplace(requirement.itemTemplate->id,
                                              ScienceItemProgress{requirement.itemTemplate, required, 0});
        }
    }
    umap_contributedUnfinishedResearch.emplace(researchTemplateId, std::move(unfinished));
}

// Only reports, and books nothing. Every item must reach its own amount, so a surplus of one
// cannot make up for another. A research without requirements counts as complete at once, since
// all_of is true for an empty map.
bool ResearchManager::checkActiveResearchComplete() {
    if (activeResearch == nullptr) {
        return false;
    }
    const auto found = umap_contributedUnfinishedResearch.find(activeResearch->id);
    if (found == umap_contributedUnfinishedResearch.end()) {
        logError("ResearchManager::checkActiveResearchComplete: missing umap_contributedUnfinishedResearch data");
        return false;
    }
    return std::all_of(found->second.umap_itemPairs.begin(), found->second.umap_itemPairs.end(),
                       [](const auto& entry) { return entry.second.contributed_fpm >= entry.second.required_fpm; });
}

void ResearchManager::bookCompletion(uint64_t researchTemplateId) {
    // A research without a count starts at 0, so its first completion gives 1.
    int32_t& count = umap_amountCompletedResearches.try_emplace(researchTemplateId, 0).first->second;
    // Saturates instead of overflowing.
    count = count < std::numeric_limits<int32_t>::max() ? count + 1 : count;
}

// Mismatched, unknown or repeated ids are logged but still booked. activeResearch stays set
// although its entry is erased, so until another research is registered, contributions return 0
// and the completion check returns false.
void ResearchManager::postProcessResearchComplete(uint64_t researchTemplateId) {
    if (activeResearch == nullptr || activeResearch->id != researchTemplateId) {
        logError("ResearchManager::postProcessResearchComplete: mismatch");
    }
    const ResearchTemplate* research = templateManager_getResearchTemplate(researchTemplateId);
    if (research == nullptr) {
        // Booked all the same; what it would unlock is unknown.
        logError("ResearchManager::postProcessResearchComplete: invalid research template id {}", researchTemplateId);
    } else if (umap_amountCompletedResearches.contains(researchTemplateId) &&
               (research->researchFlags & ResearchFlag::ENDLESS) == 0) {
        logWarning("ResearchManager::postProcessResearchComplete: already exists but not endless.");
    }
    // Booking has to follow the check above, which would otherwise find the count added here and
    // warn on every first completion.
    bookCompletion(researchTemplateId);
    if (research != nullptr) {
        // The linked research gains a count and nothing else: its own flags are not applied and
        // any unfinished entry of it stays.
        if ((research->researchFlags & ResearchFlag::COMPLETES_LINKED_RESEARCH) != 0) {
            bookCompletion(research->linkedResearchId);
        }
        if ((research->researchFlags & ResearchFlag::UNLOCKS_MINING_HARDNESS) != 0) {
            // The maximum keeps the level from falling when researches finish out of order: 3
            // followed by 2 stays 3.
            unlockedMiningHardnessLevel = std::max(unlockedMiningHardnessLevel, research->unlockedMiningHardness);
        }
    }
    // With the entry gone, the next registration of an endless research builds a new one with
    // amounts for the level given then.
    umap_contributedUnfinishedResearch.erase(researchTemplateId);
    // Only compared for a change: it may wrap.
    completedResearchCounter = static_cast<int32_t>(static_cast<uint32_t>(completedResearchCounter) + 1);
}

// The share is taken over the sum of all items, so 300 of 400 and 0 of 400 give 300 / 800 = 0.375.
// Without an entry the result is 0, which includes a research already completed.
float ResearchManager::getProgressForUI(uint64_t researchTemplateId) const {
    const auto found = umap_contributedUnfinishedResearch.find(researchTemplateId);
    if (found == umap_contributedUnfinishedResearch.end()) {
        return 0.0f;
    }
    // Summed wide: several capped amounts would overflow 64 bits.
    __int128 contributed = 0;
    __int128 required = 0;
    for (const auto& [itemId, item] : found->second.umap_itemPairs) {
        contributed += item.contributed_fpm;
        required += item.required_fpm;
    }
    // Nothing required: complete, where the division gave NaN.
    if (required == 0) {
        return 1.0f;
    }
    const float progress = static_cast<float>(contributed) / static_cast<float>(required);
    return progress > 1.0f ? 1.0f : progress < 0.0f ? 0.0f : progress;
}

void ResearchManager::ensureResearchedRTExistsInNative(uint64_t researchTemplateId, int32_t count) {
    // Sets the count instead of adding to it, and touches neither the completion counter nor the
    // mining hardness level.
    umap_amountCompletedResearches.insert_or_assign(researchTemplateId, count);
}

// Offers the full amount to each item instead of dividing it: with 50 offered and two items
// lacking 80 each, both gain 50 and the result is 50, not 100. An item lacking 30 takes just 30.
fpm ResearchManager::tryContributeScienceProgress(fpm amount) {
    if (activeResearch == nullptr) {
        return 0;
    }
    const auto found = umap_contributedUnfinishedResearch.find(activeResearch->id);
    if (found == umap_contributedUnfinishedResearch.end()) {
        return 0;
    }
    fpm last = 0;
    for (auto& [itemId, item] : found->second.umap_itemPairs) {
        const fpm contribution = std::min(amount, item.required_fpm - item.contributed_fpm);
        // Skips items that are already full, and keeps an amount of 0 or less from lowering any
        // progress.
        if (contribution <= 0) {
            continue;
        }
        item.contributed_fpm += contribution;
        // One return value can describe all items only if they took the same amount; when they
        // differ, this is logged and the last one visited is returned.
        if (last > 0 && last != contribution) {
            logError("ResearchManager::tryContributeScienceProgress: contribution mismatch!");
        }
        last = contribution;
    }
    return last;
}

int64_t ResearchManager::getAmountCompletedResearches(uint64_t researchTemplateId) const {
    const auto found = umap_amountCompletedResearches.find(researchTemplateId);
    return found != umap_amountCompletedResearches.end() ? found->second : 0;
}

void ResearchManager::registerResearchEntity() {
    ++researchEntityCount;
}

void ResearchManager::deRegisterResearchEntity() {
    // An unmatched call is logged and leaves the count at 0, so later registrations still count up
    // correctly.
    --researchEntityCount;
    if (researchEntityCount < 0) {
        researchEntityCount = 0;
        logError("ResearchManager::deRegisterResearchEntity: count below zero.");
    }
}

void ResearchManager::populateSavegame(ResearchSystemData& section) const {
    // Clearing first keeps entries of an earlier save out of the section.
    section = {};
    for (const auto& [researchId, unfinished] : umap_contributedUnfinishedResearch) {
        ResearchProgressData& saved = section.umap_unfinishedResearchData[researchId];
        for (const auto& [itemId, item] : unfinished.umap_itemPairs) {
            saved.umap_itemPairs[itemId] = {item.required_fpm, item.contributed_fpm};
        }
    }
    section.unlockedMiningHardnessLevel = unlockedMiningHardnessLevel;
    for (const auto& [researchId, count] : umap_amountCompletedResearches) {
        section.umap_amountCompletedResearches[researchId] = static_cast<uint32_t>(count);
    }
}

// Loaded entries replace those with the same id and leave others in the maps. A bad entry is
// logged and skipped while the rest still loads.
void ResearchManager::initFromSavegame(const ResearchSystemData& section) {
    for (const auto& [researchId, saved] : section.umap_unfinishedResearchData) {
        UnfinishedResearchData unfinished{templateManager_getResearchTemplate(researchId), {}};
        if (unfinished.researchTemplate == nullptr) {
            logError("ResearchManager::initFromSavegame: invalid research template id {}", researchId);
            continue;
        }
        bool valid = true;
        for (const auto& [itemId, amounts] : saved.umap_itemPairs) {
            // One invalid item refuses the whole research, because a shortened requirement list
            // could be completed without that item.
            ItemTemplate* item = templateManager_getItemTemplate(itemId);
            // Negative amounts would let the contribution's difference overflow.
            valid = item != nullptr && amounts.requiredAmount >= 0 && amounts.contributedAmount >= 0;
            if (!valid) {
                logError("ResearchManager::initFromSavegame: research {} refused: item {} invalid", researchId, itemId);
                break;
            }
            unfinished.umap_itemPairs.emplace(itemId,
                                              ScienceItemProgress{item, amounts.requiredAmount, amounts.contributedAmount});
        }
        if (valid) {
            umap_contributedUnfinishedResearch.insert_or_assign(researchId, std::move(unfinished));
        }
    }
    for (const auto& [researchId, count] : section.umap_amountCompletedResearches) {
        // Counts are saved unsigned but kept signed, so a value above 2147483647 would turn
        // negative in the cast below.
        if (count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
            logError("ResearchManager::initFromSavegame: completion count {} of research {} refused", count, researchId);
            continue;
        }
        umap_amountCompletedResearches.insert_or_assign(researchId, static_cast<int32_t>(count));
    }
    unlockedMiningHardnessLevel = section.unlockedMiningHardnessLevel;
    // When a research is registered after the load, its restored entry is found and its progress
    // continues.
    activeResearch = nullptr;
}
