#pragma once
#include <cstdint>
#include <map>

#include "buildings/BuildingManager.h"
#include "foundation/FixedPoint.h"

struct ItemTemplate;
struct ResearchTemplate;

// One science item of an unfinished research ("ResearchItemProgressData" when saved).
struct ResearchItemProgressData {
    int64_t requiredAmount = 0;
    int64_t contributedAmount = 0;
};

// An unfinished research as saved: science item id -> its progress.
struct ResearchProgressData {
    std::map<uint64_t, ResearchItemProgressData> umap_itemPairs;
};

// "researchSystemData" as it is saved and read.
struct ResearchSystemData {
    std::map<uint64_t, ResearchProgressData> umap_unfinishedResearchData;
    int32_t unlockedMiningHardnessLevel = 0;
    std::map<uint64_t, uint32_t> umap_amountCompletedResearches;
};

// One science item of a research in progress; complete once contributed reaches required.
struct ScienceItemProgress {
    ItemTemplate* itemTemplate = nullptr;
    fpm required_fpm = 0;
    fpm contributed_fpm = 0;
};

// A research made active and not yet completed, with its science items by item id.
struct UnfinishedResearchData {
    ResearchTemplate* researchTemplate = nullptr;
    std::map<uint64_t, ScienceItemProgress> umap_itemPairs;
};

// Science progress counted per science item.
constexpr fpm SCIENCE_PROGRESS_PER_ITEM_FPM = 10000000000;

// The simulation's side of research. The host names the active research and decides when it
// is complete and what it unlocks; research buildings and auto research contribute progress
// to it, completions are counted (the level of endless research) and may unlock a mining
// hardness. Every map is ordered by id: a contribution walks its science items, and a save
// writes its research, in ascending ids, so a loaded game goes on as the saved one did.
class ResearchManager final : public CompletedResearchCounts {
public:
    ResearchManager();
    ~ResearchManager() override;

    // --- the host's calls ---
    // Makes the research active (0: none). An unknown id is logged and changes nothing; a
    // research met for the first time gets its science amounts, sized by the level when it
    // is endless.
    void registerActiveResearchFromManaged(uint64_t researchTemplateId, int32_t level);
    // Whether every science item of the active research is complete; false without one.
    bool checkActiveResearchComplete();
    // Books one completion of the research (a mismatch with the active one is logged and
    // still booked), of its linked research, its mining hardness, and drops its progress.
    void postProcessResearchComplete(uint64_t researchTemplateId);
    // Contributed over required, 0 to 1; 0 for a research without progress, 1 for one that
    // requires nothing.
    float getProgressForUI(uint64_t researchTemplateId) const;
    // The host's count of completions of a research.
    void ensureResearchedRTExistsInNative(uint64_t researchTemplateId, int32_t count);

    // --- the simulation's calls ---
    // Adds at most amount to every science item of the active research that still needs
    // any; answers the last amount added (0 when nothing was).
    fpm tryContributeScienceProgress(fpm amount);
    int64_t getAmountCompletedResearches(uint64_t researchTemplateId) const override;
    void registerResearchEntity();
    void deRegisterResearchEntity();

    // --- savegame ---
    void populateSavegame(ResearchSystemData& section) const;
    // Unfinished research is stored (replacing what is there), then the counts, then the
    // hardness; an entry naming an unknown research or item, or a negative amount, is
    // logged and left out. No research is active afterwards.
    void initFromSavegame(const ResearchSystemData& section);

    ResearchTemplate* activeResearch = nullptr;
    std::map<uint64_t, UnfinishedResearchData> umap_contributedUnfinishedResearch;
    // The highest mining hardness players may remove.
    int32_t unlockedMiningHardnessLevel = 0;
    int32_t researchEntityCount = 0;
    // What the research buildings did this tick: zeroed before the characters tick.
    int32_t researchEntitiesActiveThisTick = 0;
    fpm powerSatisfactionSumThisTick_fpm = 0;
    std::map<uint64_t, int32_t> umap_amountCompletedResearches;
    // Raised at every completion; research buildings watch it to refresh their slot locks.
    int32_t completedResearchCounter = 0;

private:
    void bookCompletion(uint64_t researchTemplateId);
};

extern ResearchManager* researchManager;
