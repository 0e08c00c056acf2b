// The research manager through the host's exports: activation and the science amounts,
// contributions, completion and its counts, the progress the host shows, and bad input.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "exports/ProgressionExports.h"
#include "progression/ResearchManager.h"
#include "support/LogCapture.h"
#include "templates/ProgressionTemplates.h"
#include "tests/entities/EntityTestSupport.h"
#include "tests/progression/ResearchTestSupport.h"

namespace {

// Amounts are in the fixed-point unit the manager counts in, so expected values are written as
// multiples of one item's worth and hold if that constant changes.
constexpr fpm ONE_ITEM = SCIENCE_PROGRESS_PER_ITEM_FPM;

// Gives the tests two science items to build requirements from. They reach the manager both
// through the host's exports and through the global researchManager, so they can set up or read
// state that no export hands out.
class Research : public EntityWorld {
protected:
    static constexpr uint64_t PACK_A = 6101;
    static constexpr uint64_t PACK_B = 6102;

    void SetUp() override {
        EntityWorld::SetUp();
        addItem(PACK_A, "item_pack_a");
        addItem(PACK_B, "item_pack_b");
        // Tests here compare the whole log, so lines written while the items were set up must not
        // be in it.
        log.lines.clear();
    }

    // The required and contributed amounts of the research's items, by item id.
    static std::vector<std::pair<fpm, fpm>> amountsOf(uint64_t researchId) {
        // The list follows the order of umap_itemPairs, which the tests expect to be by item id
        // and not by registration: PACK_A (6101) comes before PACK_B (6102) even where PACK_B was
        // required first. A research without an entry and one that requires nothing both give an
        // empty list, so this helper can't tell them apart.
        std::vector<std::pair<fpm, fpm>> amounts;
        const auto found = researchManager->umap_contributedUnfinishedResearch.find(researchId);
        if (found != researchManager->umap_contributedUnfinishedResearch.end()) {
            for (const auto& [itemId, item] : found->second.umap_itemPairs) {
                amounts.emplace_back(item.required_fpm, item.contributed_fpm);
            }
        }
        return amounts;
    }

    LogCapture log;
};

TEST_F(Research, ActivationSizesEachScienceItemOnceAndEndlessResearchByItsLevel) {
    struct Case {
        const char* what;
        int32_t flags;
        std::vector<TestResearchRequirement> requirements;
        int32_t level;
        std::vector<fpm> required;
    };
    // The two rows that grow with the level pin the formula together. Count times level would fit
    // the first (4 at level 2 is 8) but give 5 for the second, and count times level plus one
    // would fit the second (1 at level 5 is 6) but give 12 for the first. A negative level adds
    // nothing, and a count of -1 must come out as the largest amount, not as a negative one.
    const Case cases[] = {
        {"plain, level ignored", 0, {{PACK_A, 4}}, 7, {4 * ONE_ITEM}},
        {"endless 4 at level 2", ResearchFlag::ENDLESS, {{PACK_A, 4}}, 2, {8 * ONE_ITEM}},
        {"endless 1 at level 5", ResearchFlag::ENDLESS, {{PACK_A, 1}}, 5, {6 * ONE_ITEM}},
        {"endless at a negative level", ResearchFlag::ENDLESS, {{PACK_A, 4}}, -3, {4 * ONE_ITEM}},
        {"the first of two requirements of one item", 0, {{PACK_B, 2}, {PACK_A, 1}, {PACK_B, 9}}, 0,
         {ONE_ITEM, 2 * ONE_ITEM}},
        {"a count beyond what 64 bits hold, capped", 0, {{PACK_A, -1}}, 0, {std::numeric_limits<int64_t>::max()}},
        {"a level beyond it, capped", ResearchFlag::ENDLESS, {{PACK_A, 1000}}, 2000000000,
         {std::numeric_limits<int64_t>::max()}},
    };
    // Each row gets a research of its own, from 7001 on. A research that already has an entry
    // keeps its amounts, so a shared id would test the first row's sizes again and again.
    uint64_t id = 7000;
    for (const Case& c : cases) {
        registerTestResearch(++id, c.requirements, c.flags);
        log.lines.clear();
        researchManager_registerActiveResearchFromManaged(id, c.level);
        std::vector<fpm> required;
        for (const auto& [need, have] : amountsOf(id)) {
            required.push_back(need);
            EXPECT_EQ(have, 0) << c.what;
        }
        EXPECT_EQ(required, c.required) << c.what;
        // Reading the front is valid because no row expects an empty list. A capped amount must
        // leave exactly one log line, an ordinary one none.
        const bool capped = c.required.front() == std::numeric_limits<int64_t>::max();
        EXPECT_EQ(log.lines.size(), capped ? 1u : 0u) << c.what;
        EXPECT_EQ(researchManager->activeResearch->id, id) << c.what;
    }
}

// Research 7101 gets 300 at level 0, is activated again at level 9, gives way to 7102, which gets
// 5, and comes back at level 4. Its requirement stays at the two items sized by the first
// activation although it is endless, and the 300 survives both the higher level and the switch.
TEST_F(Research, ARegisteredResearchKeepsItsProgressWhateverTheLevelOrTheSwitching) {
    registerTestResearch(7101, {{PACK_A, 2}}, ResearchFlag::ENDLESS);
    registerTestResearch(7102, {{PACK_B, 1}});
    researchManager_registerActiveResearchFromManaged(7101, 0);
    EXPECT_EQ(researchManager->tryContributeScienceProgress(300), 300);
    researchManager_registerActiveResearchFromManaged(7101, 9);
    researchManager_registerActiveResearchFromManaged(7102, 0);
    EXPECT_EQ(researchManager->tryContributeScienceProgress(5), 5);
    researchManager_registerActiveResearchFromManaged(7101, 4);
    EXPECT_EQ(amountsOf(7101), (std::vector<std::pair<fpm, fpm>>{{2 * ONE_ITEM, 300}}));
    EXPECT_EQ(amountsOf(7102), (std::vector<std::pair<fpm, fpm>>{{ONE_ITEM, 5}}));
    // None: contributions find nothing.
    researchManager_registerActiveResearchFromManaged(0, 0);
    EXPECT_EQ(researchManager->activeResearch, nullptr);
    EXPECT_EQ(researchManager->tryContributeScienceProgress(5), 0);
    // Activating id 0 is the regular way to have no active research, so unlike an unknown id it
    // logs nothing.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Research, AContributionGivesEachItemWhatItStillNeedsAndAnswersTheLast) {
    registerTestResearch(7201, {{PACK_A, 1}, {PACK_B, 1}});
    researchManager_registerActiveResearchFromManaged(7201, 0);
    // Filled by hand because a contribution offers the same amount to both items and could not
    // leave one full while the other is empty.
    researchManager->umap_contributedUnfinishedResearch.at(7201).umap_itemPairs.at(PACK_A).contributed_fpm = ONE_ITEM;
    EXPECT_FALSE(researchManager_checkActiveResearchComplete());
    // PACK_A is full and takes nothing, PACK_B takes 5, and the answer is PACK_B's 5. A full item
    // does not count as a mismatch, so the log is still empty at the end of this part.
    EXPECT_EQ(researchManager->tryContributeScienceProgress(5), 5);
    EXPECT_EQ(amountsOf(7201), (std::vector<std::pair<fpm, fpm>>{{ONE_ITEM, ONE_ITEM}, {ONE_ITEM, 5}}));
    // More than is left: capped, and the capped amount answered.
    EXPECT_EQ(researchManager->tryContributeScienceProgress(2 * ONE_ITEM), ONE_ITEM - 5);
    EXPECT_TRUE(researchManager_checkActiveResearchComplete());
    EXPECT_EQ(researchManager->tryContributeScienceProgress(5), 0);
    EXPECT_TRUE(log.lines.empty());

    // Items needing different amounts each take theirs; the difference is logged.
    registerTestResearch(7202, {{PACK_A, 1}, {PACK_B, 1}});
    researchManager_registerActiveResearchFromManaged(7202, 0);
    // PACK_B is left 3 short while PACK_A is empty. Of the 10 offered PACK_A takes 10 and PACK_B
    // 3, and the answer is 3, what the last item took.
    researchManager->umap_contributedUnfinishedResearch.at(7202).umap_itemPairs.at(PACK_B).contributed_fpm =
        ONE_ITEM - 3;
    EXPECT_EQ(researchManager->tryContributeScienceProgress(10), 3);
    EXPECT_EQ(amountsOf(7202), (std::vector<std::pair<fpm, fpm>>{{ONE_ITEM, 10}, {ONE_ITEM, ONE_ITEM}}));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ResearchManager::tryContributeScienceProgress: contribution mismatch!"});
}

TEST_F(Research, CompletionsCountEndlessLevelsLinkedResearchAndTheHighestHardness) {
    registerTestResearch(7301, {{PACK_A, 1}}, ResearchFlag::ENDLESS);
    registerTestResearch(7302, {{PACK_A, 1}});
    // After the flags come the seconds per item (1), the hardness (3) and the linked research
    // (7301).
    registerTestResearch(7303, {}, ResearchFlag::COMPLETES_LINKED_RESEARCH | ResearchFlag::UNLOCKS_MINING_HARDNESS, 1, 3,
                         7301);
    registerTestResearch(7304, {}, ResearchFlag::UNLOCKS_MINING_HARDNESS, 1, 1);
    // Completion is booked without any contribution, since postProcessResearchComplete does not
    // ask whether the amounts were reached. The activation before it keeps the id equal to the
    // active one, which avoids the mismatch message.
    const auto complete = [](uint64_t id) {
        researchManager_registerActiveResearchFromManaged(id, 0);
        researchManager_postProcessResearchComplete(id);
    };
    for (int i = 0; i < 3; ++i) {
        complete(7301);
    }
    EXPECT_EQ(researchManager->getAmountCompletedResearches(7301), 3);
    EXPECT_TRUE(log.lines.empty());
    // The second completion of a research that is not endless is logged but counted all the same,
    // giving 2.
    complete(7302);
    complete(7302);
    EXPECT_EQ(researchManager->getAmountCompletedResearches(7302), 2);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"ResearchManager::postProcessResearchComplete: already exists but not endless. (level 1)"});
    log.lines.clear();
    complete(7303);
    EXPECT_EQ(researchManager->getAmountCompletedResearches(7303), 1);
    // Completing 7303 books 7301 once more, so its three completions become 4.
    EXPECT_EQ(researchManager->getAmountCompletedResearches(7301), 4);
    EXPECT_EQ(researchManager->unlockedMiningHardnessLevel, 3);
    complete(7304);
    // Research 7304 unlocks hardness 1, which must not lower the 3 already reached.
    EXPECT_EQ(researchManager->unlockedMiningHardnessLevel, 3);
    // Three completions of 7301, two of 7302 and one each of 7303 and 7304 make 7. The linked
    // completion of 7301 raises only that research's own count, so the single counts add up to 8.
    EXPECT_EQ(researchManager->completedResearchCounter, 7);
    EXPECT_TRUE(log.lines.empty());

    // Another id than the active one is still booked; one naming no research too, unlocking
    // nothing.
    researchManager_postProcessResearchComplete(7302);
    researchManager_postProcessResearchComplete(7399);
    EXPECT_EQ(researchManager->getAmountCompletedResearches(7302), 3);
    EXPECT_EQ(researchManager->getAmountCompletedResearches(7399), 1);
    EXPECT_EQ(researchManager->completedResearchCounter, 9);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"ResearchManager::postProcessResearchComplete: mismatch",
                                        "ResearchManager::postProcessResearchComplete: already exists but not endless. (level 1)",
                                        "ResearchManager::postProcessResearchComplete: mismatch",
                                        "ResearchManager::postProcessResearchComplete: invalid research template id 7399"}));
    // The host's own counts are set as given.
    researchManager_ensureResearchedRTExistsInNative(7302, 12);
    // The given count replaces the old one: 3 becomes 12, not 15.
    EXPECT_EQ(researchManager->getAmountCompletedResearches(7302), 12);
}

TEST_F(Research, TheProgressShownRunsFromNothingToCompleteAndEndsWithTheEntry) {
    registerTestResearch(7401, {{PACK_A, 1}, {PACK_B, 1}});
    registerTestResearch(7402, {});
    // Asking about a research that was never activated is no error: it answers 0 and logs nothing.
    EXPECT_EQ(researchManager_getProgressForUI(7401), 0.0f);
    researchManager_registerActiveResearchFromManaged(7401, 0);
    EXPECT_EQ(researchManager_getProgressForUI(7401), 0.0f);
    researchManager->tryContributeScienceProgress(ONE_ITEM / 4);
    EXPECT_FLOAT_EQ(researchManager_getProgressForUI(7401), 0.25f);
    // Three quarters are still needed, so offering a whole item's worth is capped and the progress
    // is exactly 1, not 1.25.
    researchManager->tryContributeScienceProgress(ONE_ITEM);
    EXPECT_EQ(researchManager_getProgressForUI(7401), 1.0f);
    EXPECT_TRUE(researchManager_checkActiveResearchComplete());
    // Booking the completion drops the entry with the contributed amounts, which is why the
    // progress falls back to 0 at once. The host has to read the full bar before this call.
    researchManager_postProcessResearchComplete(7401);
    EXPECT_EQ(researchManager_getProgressForUI(7401), 0.0f);
    // The completed research stays active with no entry: nothing to contribute to.
    EXPECT_EQ(researchManager->tryContributeScienceProgress(5), 0);
    EXPECT_FALSE(researchManager_checkActiveResearchComplete());
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "ResearchManager::checkActiveResearchComplete: missing umap_contributedUnfinishedResearch data"});
    // Nothing required: complete at once.
    researchManager_registerActiveResearchFromManaged(7402, 0);
    // An entry that requires nothing differs from no entry at all: it counts as complete and shows
    // 1, where the missing entry above gave false and a log line.
    EXPECT_TRUE(researchManager_checkActiveResearchComplete());
    EXPECT_EQ(researchManager_getProgressForUI(7402), 1.0f);
}

TEST_F(Research, BadCallsAreLoggedAndChangeNothing) {
    registerTestResearch(7501, {{PACK_A, 1}});
    researchManager_registerActiveResearchFromManaged(7501, 0);
    researchManager_registerActiveResearchFromManaged(7599, 0);
    // A failed activation leaves the former research active instead of clearing it.
    EXPECT_EQ(researchManager->activeResearch->id, 7501u);
    EXPECT_FALSE(researchManager->umap_contributedUnfinishedResearch.contains(7599));
    researchManager_ensureResearchedRTExistsInNative(7501, -1);
    EXPECT_EQ(researchManager->getAmountCompletedResearches(7501), 0);

    // The global is taken away to see how the exports behave before initialization and is put back
    // below. Only EXPECT checks may stand in between: a failing ASSERT would leave the test with
    // the global still null.
    ResearchManager* const running = researchManager;
    researchManager = nullptr;
    // The order of these five calls is the order of the messages expected below. This export
    // reports through quor_assert and so has another text than the other four.
    researchManager_ensureResearchedRTExistsInNative(7501, 2);
    researchManager_registerActiveResearchFromManaged(7501, 0);
    EXPECT_FALSE(researchManager_checkActiveResearchComplete());
    researchManager_postProcessResearchComplete(7501);
    EXPECT_EQ(researchManager_getProgressForUI(7501), 0.0f);
    researchManager = running;
    // The manager must show no trace of the calls made while the global was null, neither the
    // count of 2 nor a completion.
    EXPECT_EQ(researchManager->getAmountCompletedResearches(7501), 0);
    EXPECT_EQ(researchManager->completedResearchCounter, 0);
    const std::string before = " (initializeNativePlugin was not called)";
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "ResearchManager::registerActiveResearchFromManaged: invalid research template id 7599",
                  "researchManager_ensureResearchedRTExistsInNative: invalid count -1",
                  "quor_assert failed: researchManager != nullptr",
                  "researchManager_registerActiveResearchFromManaged: no research manager" + before,
                  "researchManager_checkActiveResearchComplete: no research manager" + before,
                  "researchManager_postProcessResearchComplete: no research manager" + before,
                  "researchManager_getProgressForUI: no research manager" + before}));
}

}  // namespace
