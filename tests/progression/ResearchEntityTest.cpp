// Research buildings: their slot locks, the tick's states, progress and energy, loaders,
// the polling record, the item-buffer records and the savegame record.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "entities/EntityFactory.h"
#include "exports/ProgressionExports.h"
#include "progression/ResearchEntity.h"
#include "progression/ProgressionRecords.h"
#include "progression/ResearchManager.h"
#include "support/LogCapture.h"
#include "tests/production/ProductionTestSupport.h"
#include "tests/progression/ResearchTestSupport.h"

namespace {

constexpr fpm SCIENCE_ITEM = SCIENCE_PROGRESS_PER_ITEM_FPM;
// The progress one building makes per tick at full power at one second per item.
constexpr fpm STEP_AT_ONE_SECOND = 166666667;

// The station takes packs A and B but not C. Its three researches therefore cover one kind it
// takes, two kinds it takes, and a mix with one it cannot use.
class ResearchBuildings : public ProductionWorld {
protected:
    static constexpr uint64_t STATION_ID = 8901;
    static constexpr uint64_t RESEARCH_A = 7601;
    static constexpr uint64_t RESEARCH_AB = 7602;
    static constexpr uint64_t RESEARCH_AC = 7603;

    void SetUp() override {
        ProductionWorld::SetUp();
        // The last argument is the running index that the polling records show, 21 for pack A.
        packA = &stackedItem(9811, "item_pack_a", 50, 21);
        packB = &stackedItem(9812, "item_pack_b", 50, 22);
        packC = &stackedItem(9813, "item_pack_c", 50, 23);
        plate = &stackedItem(9814, "item_plate", 50, 24);
        for (ItemTemplate* pack : {packA, packB, packC}) {
            // Each pack needs a recipe that produces it, because a slot locks to its science item
            // only once such a recipe is unlocked.
            CraftingRecipe& made = recipe(pack->id + 100, {{plate, 1}}, {{pack, 1}}, 1000);
            pack->vec_recipesProducingItem.push_back(&made);
        }
        // Only pack A is unlocked by default. A test that wants slot 1 locked to pack B from the
        // start has to unlock it before placing the station.
        unlock(packA);
        station = &poweredTemplate(STATION_ID, "bot_research_station", BuildableTypeCode::RESEARCH);
        station->simulationType = SimulationType::ALWAYS;
        station->sleepStateMask = 0;
        station->typeSpecificData.researchEntityData.vec_scienceItems = {packA, packB};
        // 60 kJ a second: one a tick.
        station->typeSpecificData.researchEntityData.powerPerSecond_kj_fpm = 60 * QZ_FPM_BASE;
        registerTestResearch(RESEARCH_A, {{packA->id, 1}});
        registerTestResearch(RESEARCH_AB, {{packA->id, 1}, {packB->id, 1}});
        // Pack C is not among the station's science items, so this research cannot be carried on
        // by the station.
        registerTestResearch(RESEARCH_AC, {{packA->id, 1}, {packC->id, 1}});
        log.lines.clear();
    }

    // Takes the recipe that SetUp attached. The plate has none, so it must not be passed here:
    // front() on an empty vector is undefined.
    static void unlock(ItemTemplate* pack) { pack->vec_recipesProducingItem.front()->isUnlocked = true; }

    ResearchEntity& placeStation(Int3 p = {4, 20, 4}) { return placed<ResearchEntity>(*station, p); }

    // One tick as the lockstep gives it: the sums zeroed, then the building.
    static void tick(ResearchEntity& building, uint64_t t) {
        researchManager->researchEntitiesActiveThisTick = 0;
        researchManager->powerSatisfactionSumThisTick_fpm = 0;
        tickOnce(building, t);
    }

    static fpm contributed(uint64_t researchId, const ItemTemplate* item) {
        // at() throws for a research or an item without an entry, so a wrong id fails the test
        // instead of reading as 0.
        return researchManager->umap_contributedUnfinishedResearch.at(researchId).umap_itemPairs.at(item->id).contributed_fpm;
    }

    ItemTemplate* packA = nullptr;
    ItemTemplate* packB = nullptr;
    ItemTemplate* packC = nullptr;
    ItemTemplate* plate = nullptr;
    BuildableObjectTemplate* station = nullptr;
    LogCapture log;
};

TEST_F(ResearchBuildings, SlotsLockToTheirScienceItemOnceARecipeIsUnlockedAndAResearchCompletes) {
    ResearchEntity& building = placeStation();
    EXPECT_EQ(researchManager->researchEntityCount, 1);
    EXPECT_EQ(building.scienceItemSlots[0].lockedTemplate, packA);
    EXPECT_EQ(building.scienceItemSlots[0].flags, 0);
    EXPECT_EQ(building.scienceItemSlots[0].maxItemCount, -1);
    // Slot 1 belongs to pack B, yet it looks like the slots that have no science item, because B's
    // recipe is not unlocked.
    for (size_t i = 1; i < ResearchEntity::SCIENCE_SLOT_COUNT; ++i) {
        EXPECT_EQ(building.scienceItemSlots[i].lockedTemplate, nullptr) << i;
        EXPECT_EQ(building.scienceItemSlots[i].flags, 0x81) << i;
    }
    EXPECT_EQ(building.loaderInterface.inputLoaderState, 1);
    tick(building, 0);
    EXPECT_EQ(building.currentState, ResearchEntityState::NO_ACTIVE_RESEARCH);
    // A loader fills the unlocked slot; the recipe unlocked later changes nothing until a
    // research completes, and the lock then keeps the items.
    EXPECT_TRUE(building.loader_tryAddItem(packB));
    unlock(packB);
    tick(building, 1);
    EXPECT_EQ(building.scienceItemSlots[1].flags, 0x81);
    // No research is active, so this call logs a mismatch. The next tick looks at the slot locks
    // again all the same.
    researchManager_postProcessResearchComplete(RESEARCH_A);
    tick(building, 2);
    EXPECT_EQ(building.scienceItemSlots[1].lockedTemplate, packB);
    EXPECT_EQ(building.scienceItemSlots[1].flags, 0);
    EXPECT_EQ(building.scienceItemSlots[1].itemCount, 1);
    EXPECT_EQ(building.scienceItemSlots[2].flags, 0x81);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ResearchManager::postProcessResearchComplete: mismatch"});
}

TEST_F(ResearchBuildings, TheStateSaysWhatTheBuildingLacks) {
    ResearchEntity& building = placeStation();
    MeteredConsumer* meter = installMeter(building.powerConsumerManager);
    // Of the two items the first tick moves one into the buffer, which leaves one in the slot. The
    // buffer stays at a full item because no step is taken from it.
    building.scienceItemSlots[0].addItems(packA, 2, false);
    researchManager_registerActiveResearchFromManaged(RESEARCH_AC, 0);
    // A kind it does not take: only the refill of the slot below a step.
    tick(building, 0);
    EXPECT_EQ(building.currentState, ResearchEntityState::SCIENCE_ITEM_NOT_TAKEN);
    EXPECT_EQ(building.scienceItemSlots[0].itemCount, 1);
    EXPECT_EQ(building.bufferedScienceProgress_fpm[0], SCIENCE_ITEM);
    // A kind it takes but has none of.
    researchManager_registerActiveResearchFromManaged(RESEARCH_AB, 0);
    // Pack A is at hand and pack B is not. The building then gives nothing at all, not even A's
    // share, as the check on contributed further down shows.
    tick(building, 1);
    EXPECT_EQ(building.currentState, ResearchEntityState::WAITING_FOR_SCIENCE_ITEMS);
    // Pack B is still lacking in this tick, so the result shows that missing power is reported
    // ahead of missing items.
    meter->satisfaction = 0;
    tick(building, 2);
    EXPECT_EQ(building.currentState, ResearchEntityState::NO_POWER);
    // None of the three ticks so far has drawn energy: a building that does not research costs
    // nothing.
    EXPECT_TRUE(meter->drawn.empty());
    EXPECT_EQ(contributed(RESEARCH_AB, packA), 0);
    EXPECT_EQ(researchManager->researchEntitiesActiveThisTick, 0);
    EXPECT_TRUE(log.lines.empty());

    // No step at 0 seconds per item: nothing taken, given or drawn.
    registerTestResearch(7604, {{packA->id, 1}}, 0, 0);
    researchManager_registerActiveResearchFromManaged(7604, 0);
    // Power is restored first, as the state would otherwise still be the one for no power.
    meter->satisfaction = QZ_FPM_BASE;
    tick(building, 3);
    EXPECT_EQ(building.currentState, ResearchEntityState::WAITING_FOR_SCIENCE_ITEMS);
    EXPECT_EQ(building.bufferedScienceProgress_fpm[0], SCIENCE_ITEM);
    EXPECT_EQ(building.scienceItemSlots[0].itemCount, 1);
    EXPECT_TRUE(meter->drawn.empty());
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ResearchEntity::tickUpdate: research 7604 takes 0 seconds per science item"});
}

TEST_F(ResearchBuildings, OneItemAtOneSecondCompletesInTheSixtiethTickAndEnergyIsDrawnEveryResearchingTick) {
    ResearchEntity& building = placeStation();
    MeteredConsumer* meter = installMeter(building.powerConsumerManager);
    // One item would be enough for the research; the second makes the refill of the buffer
    // visible.
    building.scienceItemSlots[0].addItems(packA, 2, false);
    researchManager_registerActiveResearchFromManaged(RESEARCH_A, 0);
    uint64_t t = 0;
    // The limit of 100 ends the loop if the research does not complete, and the check for 60 after
    // it then fails.
    while (!researchManager_checkActiveResearchComplete() && t < 100) {
        tick(building, t++);
        EXPECT_EQ(building.currentState, ResearchEntityState::RESEARCHING) << t;
        // t has already been raised here, so 1 means that the first tick is done. One item has
        // gone from the slot into the buffer and one step out of it: 10000000000 - 166666667 =
        // 9833333333.
        if (t == 1) {
            EXPECT_EQ(building.scienceItemSlots[0].itemCount, 1);
            EXPECT_EQ(building.bufferedScienceProgress_fpm[0], SCIENCE_ITEM - STEP_AT_ONE_SECOND);
            EXPECT_EQ(researchManager->researchEntitiesActiveThisTick, 1);
            EXPECT_EQ(researchManager->powerSatisfactionSumThisTick_fpm, QZ_FPM_BASE);
        }
    }
    // The step is 10^10 / 60 rounded up. After 59 ticks 9833333353 has been given and 166666647 is
    // left, less than a step, so the sixtieth tick completes it. Rounded down, 60 steps would give
    // 9999999960 and a further tick would be needed.
    EXPECT_EQ(t, 60u);
    // Its buffer ran below a step at the last tick: the second item went in, and the slot
    // keeps its lock without an item.
    EXPECT_EQ(building.bufferedScienceProgress_fpm[0], SCIENCE_ITEM);
    EXPECT_EQ(building.scienceItemSlots[0].itemCount, 0);
    EXPECT_EQ(building.scienceItemSlots[0].itemTemplate, nullptr);
    EXPECT_EQ(building.scienceItemSlots[0].lockedTemplate, packA);
    // Complete, it goes on drawing while nothing is given.
    tick(building, t++);
    EXPECT_EQ(building.currentState, ResearchEntityState::RESEARCHING);
    EXPECT_EQ(building.bufferedScienceProgress_fpm[0], SCIENCE_ITEM);
    // Sixty researching ticks and the one after completion, each drawing 1 kJ from the 60 kJ a
    // second of the template.
    EXPECT_EQ(meter->drawn, std::vector<fpm>(61, QZ_FPM_BASE));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ResearchBuildings, HalfPowerGivesHalfAStepFromEveryNeededSlot) {
    // The unlocking comes before the placing, so that slot 1 is locked to pack B from the start.
    unlock(packB);
    ResearchEntity& building = placeStation();
    MeteredConsumer* meter = installMeter(building.powerConsumerManager);
    meter->satisfaction = QZ_FPM_BASE / 2;
    building.scienceItemSlots[0].addItems(packA, 3, false);
    building.scienceItemSlots[1].addItems(packB, 3, false);
    researchManager_registerActiveResearchFromManaged(RESEARCH_AB, 0);
    tick(building, 0);
    // Integer division: 166666667 / 2 = 83333333, given in full to each of the two packs and not
    // shared between them.
    EXPECT_EQ(contributed(RESEARCH_AB, packA), STEP_AT_ONE_SECOND / 2);
    EXPECT_EQ(contributed(RESEARCH_AB, packB), STEP_AT_ONE_SECOND / 2);
    EXPECT_EQ(building.bufferedScienceProgress_fpm[0], SCIENCE_ITEM - STEP_AT_ONE_SECOND / 2);
    EXPECT_EQ(building.bufferedScienceProgress_fpm[1], SCIENCE_ITEM - STEP_AT_ONE_SECOND / 2);
    EXPECT_EQ(researchManager->powerSatisfactionSumThisTick_fpm, QZ_FPM_BASE / 2);
    // Half the power halves the progress but not the energy drawn, which remains the full amount
    // per tick.
    EXPECT_EQ(meter->drawn, std::vector<fpm>{QZ_FPM_BASE});
}

TEST_F(ResearchBuildings, LoadersKeepEachSlotAtThreeAndQuickInsertFillsTheLockedSlots) {
    ResearchEntity& building = placeStation();
    building.scienceItemSlots[0].addItems(packA, 2, false);
    // The slot holds two, so one more fits and the next is refused at three.
    EXPECT_TRUE(building.loader_tryAddItem(packA));
    EXPECT_FALSE(building.loader_tryAddItem(packA));
    EXPECT_EQ(building.scienceItemSlots[0].itemCount, 3);
    // Both refusals have the same cause: neither pack C nor the plate is a science item of this
    // station.
    EXPECT_FALSE(building.loader_tryAddItem(packC));
    EXPECT_FALSE(building.loader_tryAddItem(plate));
    EXPECT_FALSE(building.loader_canRemoveItem(packA));

    giveToPlayer(packA, 20);
    giveToPlayer(packB, 20);
    // The slot is emptied so that the count after the quick insert comes from the player alone.
    building.scienceItemSlots[0].removeItems(3);
    EXPECT_TRUE(building.eventHandler_quickInsert(&localPlayer()));
    // One stack into the locked slot; the slot locked to nothing takes nothing from players.
    EXPECT_EQ(building.scienceItemSlots[0].itemCount, 20);
    EXPECT_EQ(building.scienceItemSlots[1].itemCount, 0);
    EXPECT_EQ(heldByPlayer(packB), 20u);
    // Slot 0 holds 20 items at this point, but quick take gives none of them back.
    EXPECT_FALSE(building.eventHandler_quickTake(&localPlayer(), nullptr));
}

TEST_F(ResearchBuildings, ThePollingRecordShowsTheBuildingAndTheTicksSums) {
    ResearchEntity& building = placeStation();
    // The second station gets no items. It counts as a building but not as an active one, which
    // keeps the two numbers in the record apart.
    ResearchEntity& other = placeStation({6, 20, 4});
    building.scienceItemSlots[0].addItems(packA, 2, false);
    researchManager_registerActiveResearchFromManaged(RESEARCH_A, 0);
    tick(building, 0);
    // tickOnce is called directly here: the tick helper would set the sums to zero again and lose
    // the first station's share.
    tickOnce(other, 0);
    // Set after the ticks, so that no tick works on these values before the query reads them.
    building.bufferedScienceProgress_fpm[1] = SCIENCE_ITEM;
    building.bufferedScienceProgress_fpm[2] = SCIENCE_ITEM / 400;
    ResearchEntityPollingData record;
    // A marker that has to survive: the query fills the record field by field and leaves this byte
    // alone.
    record.unused = 0xee;
    // There is one entry more than the building has slots. Its 777 shows that the query stops
    // after the twelfth slot even when the caller offers more room.
    std::array<ItemBufferPollingData, 13> entries{};
    entries[12].itemCount = 777;
    ASSERT_TRUE(researchEntity_queryPollingData(building.id, &record, entries.data(), 13));
    EXPECT_EQ(record.header[0], 1);
    EXPECT_EQ(record.currentState, ResearchEntityState::RESEARCHING);
    EXPECT_EQ(record.unused, 0xee);
    EXPECT_EQ(record.researchEntityCount, 2);
    EXPECT_EQ(record.researchEntitiesActiveThisTick, 1);
    // One active building at full power gives 100. The figure is a sum over buildings and not an
    // average.
    EXPECT_EQ(record.powerSatisfactionPercentSum, 100);
    // (10^10 - step) / 10^10 x 200 = 196.67; one item 200; a four-hundredth 0.5, rounded up.
    EXPECT_EQ((std::array<uint8_t, 4>{record.bufferedScienceProgress[0], record.bufferedScienceProgress[1],
                                      record.bufferedScienceProgress[2], record.bufferedScienceProgress[3]}),
              (std::array<uint8_t, 4>{197, 200, 1, 0}));
    EXPECT_EQ(entries[0].itemRunningIdx, 21);
    EXPECT_EQ(entries[0].itemCount, 1);
    EXPECT_EQ(entries[0].lockedRunningIdx, 21);
    EXPECT_EQ(entries[1].lockedRunningIdx, -1);
    EXPECT_EQ(entries[1].flags, 0x81);
    EXPECT_EQ(entries[12].itemCount, 777);

    // An id that is no research building returns false without a message; only the null record in
    // the next call is logged.
    EXPECT_FALSE(researchEntity_queryPollingData(plate->id, &record, nullptr, 0));
    EXPECT_FALSE(researchEntity_queryPollingData(building.id, nullptr, nullptr, 0));
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"researchEntity_queryPollingData: missing output buffer"}));
}

TEST_F(ResearchBuildings, TheItemBufferMapTakesItsTwelveSlotsAtTheMapsPlainPositions) {
    // Positions with 0 take the next slot in turn, and the 1 in the middle takes none. Position 0
    // thus shows slot 0 and position 2 shows slot 1.
    station->vec_itemBufferMap = {0, 1, 0};
    ResearchEntity& building = placeStation();
    std::array<ItemBufferPollingData, 3> records{};
    // This value has to stay, as the position with 1 in the map is skipped and not cleared.
    records[1].itemCount = 5;
    building.populateItemBufferData(records.data(), 3);
    EXPECT_EQ(records[0].lockedRunningIdx, 21);
    EXPECT_EQ(records[1].itemCount, 5);
    EXPECT_EQ(records[2].flags, 0x81);
    EXPECT_EQ(building.getItemBufferSlotById(0), &building.scienceItemSlots[0]);
    EXPECT_EQ(building.getItemBufferSlotById(2), &building.scienceItemSlots[1]);
    // Id 1 lies on the skipped position and id 12 behind the end of the map; both give null.
    EXPECT_EQ(building.getItemBufferSlotById(1), nullptr);
    EXPECT_EQ(building.getItemBufferSlotById(12), nullptr);
    const std::string missing = "ResearchEntity::populateItemBufferData: MISSING IMPLEMENTATION";
    EXPECT_EQ(log.messages(), (std::vector<std::string>{missing, missing}));
}

TEST_F(ResearchBuildings, ASavedBuildingGoesOnWithTheSameHashes) {
    unlock(packB);
    ResearchEntity* building = &placeStation();
    building->scienceItemSlots[0].addItems(packA, 3, false);
    building->scienceItemSlots[1].addItems(packB, 2, false);
    // At two seconds per item an item lasts 120 ticks, so the save after 70 ticks falls in the
    // middle of one, with a partly used buffer that must be carried over.
    registerTestResearch(7605, {{packA->id, 3}, {packB->id, 2}}, 0, 2);
    researchManager_registerActiveResearchFromManaged(7605, 0);
    uint64_t t = 0;
    for (; t < 70; ++t) {
        tick(*building, t);
    }
    // Building, research and grid are recorded at the same tick, before the reference run goes on
    // and changes them.
    ResearchEntityData record;
    building->fillSavegameRecord(record);
    ResearchSystemData research;
    researchManager->populateSavegame(research);
    const BuildingPartChunkGroupData grid = recordGrid();
    const std::vector<uint8_t> bytes = packSavegameRecord(record);
    ResearchEntityData read;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
    // All twelve slots and buffers are written, though only two of them hold anything.
    EXPECT_EQ(read.itemBufferData_scienceItems.vec_slots.size(), 12u);
    EXPECT_EQ(read.vec_bufferedScienceProgress_fpm.size(), 12u);
    EXPECT_EQ(read.currentState, ResearchEntityState::RESEARCHING);
    EXPECT_EQ(read.vec_lfb.size(), 1u);

    // The reference run: 300 ticks of the original building, with the hash after each one.
    std::vector<uint64_t> before;
    for (uint64_t u = t; u < t + 300; ++u) {
        tick(*building, u);
        before.push_back(building->calculateHash(nullptr));
    }
    // The old building has to be gone before the restore, and its pointer must not be used until
    // the factory call below assigns a new one.
    demolishAndDelete(building);
    EXPECT_EQ(researchManager->researchEntityCount, 0);
    restoreGrid(grid);
    researchManager->initFromSavegame(research);
    // The load leaves no research active. Without this call the restored building would report no
    // active research and its hashes would differ from the first tick on.
    researchManager_registerActiveResearchFromManaged(7605, 0);
    ASSERT_TRUE(ResearchEntity::acceptsSavegameRecord(read));
    // The factory returns a general entity; the cast gives null if it made some other kind.
    building = dynamic_cast<ResearchEntity*>(EntityFactory::createEntityFromSavegame(read, BuildableTypeCode::RESEARCH));
    ASSERT_NE(building, nullptr);
    EXPECT_EQ(researchManager->researchEntityCount, 1);
    std::vector<uint64_t> after;
    // The same tick numbers as in the reference run, so both runs get the same input.
    for (uint64_t u = t; u < t + 300; ++u) {
        tick(*building, u);
        after.push_back(building->calculateHash(nullptr));
    }
    EXPECT_EQ(after, before);
    // Guards the comparison: two runs with a hash that did not change would be equal as well.
    EXPECT_NE(before.front(), before.back());
    demolishAndDelete(building);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ResearchBuildings, DamagedRecordsAreMendedOrRefused) {
    ResearchEntity* building = &placeStation();
    building->scienceItemSlots[0].addItems(packA, 2, false);
    ResearchEntityData record;
    building->fillSavegameRecord(record);
    demolishAndDelete(building);
    // Five buffered values beside twelve slots, no loader states.
    record.vec_bufferedScienceProgress_fpm = {1, 2, 3, 4, 5};
    record.vec_lfb.clear();
    building = dynamic_cast<ResearchEntity*>(EntityFactory::createEntityFromSavegame(record, BuildableTypeCode::RESEARCH));
    ASSERT_NE(building, nullptr);
    EXPECT_EQ(building->bufferedScienceProgress_fpm, (std::array<fpm, 12>{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(building->scienceItemSlots[0].itemCount, 2);
    // A newly placed station has 1 here. With no loader states in the record the value is 0, and
    // the restore logs it but still creates the building.
    EXPECT_EQ(building->loaderInterface.inputLoaderState, 0);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"ResearchEntity::initFromSavegame: bot_research_station has no loader states"});
    demolishAndDelete(building);

    log.lines.clear();
    // A short list alone is mended, but a single negative value makes the whole record
    // unacceptable.
    record.vec_bufferedScienceProgress_fpm = {1, -2};
    EXPECT_FALSE(ResearchEntity::acceptsSavegameRecord(record));
    // Below zero buildings are not counted.
    researchManager->deRegisterResearchEntity();
    EXPECT_EQ(researchManager->researchEntityCount, 0);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "ResearchEntity::initFromSavegame: " + std::to_string(record.id) +
                                      " refused: negative buffered science progress",
                                  "ResearchManager::deRegisterResearchEntity: count below zero."}));
}

}  // namespace
