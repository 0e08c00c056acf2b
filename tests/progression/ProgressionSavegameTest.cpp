// The statistics and research sections of a savegame: what is written, how a document is
// read (repeated keys, wrong signs, missing keys) and what a load restores or refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports/ProgressionExports.h"
#include "foundation/StringHash.h"
#include "progression/ResearchManager.h"
#include "progression/StatManager.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"
#include "tests/progression/ResearchTestSupport.h"
#include "tests/savegame/SavegameTestSupport.h"

namespace {

// A msgpack document built by hand.
class Document {
public:
    // The packer writes through a reference to buffer_, so both have to live in the same object
    // for as long as anything is packed.
    Document() : packer_(buffer_) {}
    msgpack::packer<msgpack::sbuffer>& operator*() { return packer_; }
    msgpack::packer<msgpack::sbuffer>* operator->() { return &packer_; }
    // Copies what has been packed so far, so the bytes stay valid after the Document is gone; the
    // lambda further down returns them from a local Document.
    std::vector<uint8_t> bytes() const {
        const auto* data = reinterpret_cast<const uint8_t*>(buffer_.data());
        return {data, data + buffer_.size()};
    }

private:
    msgpack::sbuffer buffer_;
    msgpack::packer<msgpack::sbuffer> packer_;
};

// Reads the bytes into the record; the error text, empty when it read.
template <typename Record>
std::string readError(const std::vector<uint8_t>& bytes, Record& record) {
    std::string error;
    // The result is not looked at here, so a failed read shows itself to the tests only by a text
    // in error.
    unpackSavegameRecord(bytes.data(), bytes.size(), record, error);
    return error;
}

// The world has two items and one research that asks for two of PACK. Its log starts empty, so the
// tests can compare the whole list of messages with what they caused themselves.
class ProgressionSections : public EntityWorld {
protected:
    static constexpr uint64_t PACK = 10;
    static constexpr uint64_t OTHER_PACK = 11;
    static constexpr uint64_t RESEARCH = 5;

    void SetUp() override {
        EntityWorld::SetUp();
        addItem(PACK, "item_saved_pack");
        addItem(OTHER_PACK, "item_saved_other_pack");
        registerTestResearch(RESEARCH, {{PACK, 2}});
        log.lines.clear();
    }

    LogCapture log;
};

TEST_F(ProgressionSections, BothSectionsAreWrittenWholeInAscendingKeysAndReadBackAlike) {
    statManager->increaseStatCounter(statManager->statKey_droneMinerAny, 42);
    statManager->vec_itemsCreatedByProducers[3] = 7;
    // Index 511 is the last of the 512 entries, and the negative value shows that the sign
    // survives the round trip.
    statManager->vec_itemsCreatedByPlayers[511] = -2;
    // Series 9 is added before series 2, so the ascending order checked in the bytes cannot come
    // from the order of insertion.
    statManager->addPerDayData(3 * STAT_TICKS_PER_DAY, 9, 5);
    statManager->addPerDayData(0, 2, 4);
    researchManager_registerActiveResearchFromManaged(RESEARCH, 0);
    researchManager->tryContributeScienceProgress(1234);
    researchManager_ensureResearchedRTExistsInNative(7, 300);
    researchManager->unlockedMiningHardnessLevel = 4;

    StatSystemData stats;
    statManager->populateSavegame(stats);
    ResearchSystemData research;
    researchManager->populateSavegame(research);
    const std::vector<uint8_t> statBytes = packedSavegameBytes(stats);
    const std::vector<uint8_t> researchBytes = packedSavegameBytes(research);
    // 0x85 is the msgpack header of a map with five entries, so a field added to or removed from
    // the statistics section changes this byte.
    EXPECT_EQ(statBytes.front(), 0x85);
    for (const char* key : {"vec_itemsCreatedByProducers", "vec_itemsDroppedByWorldDecor", "vec_itemsCreatedByPlayers"}) {
        // 0xdc opens an array with a 16-bit length, and 0x0200 is 512. The arrays are written at
        // full length even where no entry was set, as with the world decor one.
        EXPECT_EQ(bytesAfterKey(statBytes, key, 3), (std::vector<uint8_t>{0xdc, 0x02, 0x00})) << key;
    }
    // The series by ascending key: 2, then 9 with its day 3.
    EXPECT_EQ(bytesAfterKey(statBytes, "uniqueId", 1), std::vector<uint8_t>{0x02});
    // 0x91 is an array of one day, 0x82 a map of two keys and 0xa6 a string of six characters,
    // here "dayIdx".
    EXPECT_EQ(bytesAfterKey(statBytes, "vec_dailyData", 9),
              (std::vector<uint8_t>{0x91, 0x82, 0xa6, 'd', 'a', 'y', 'I', 'd', 'x'}));
    EXPECT_EQ(researchBytes.front(), 0x83);
    // One pair: key 7, then 0xcd for a 16-bit number, 0x012c = 300.
    EXPECT_EQ(bytesAfterKey(researchBytes, "umap_amountCompletedResearches", 5),
              (std::vector<uint8_t>{0x81, 0x07, 0xcd, 0x01, 0x2c}));
    // One item in the map: 0x0a is PACK (10), followed by a record of two keys.
    EXPECT_EQ(bytesAfterKey(researchBytes, "umap_itemPairs", 3), (std::vector<uint8_t>{0x81, 0x0a, 0x82}));
    // 0x04d2 is 1234, the progress contributed above in raw fixed-point units.
    EXPECT_EQ(bytesAfterKey(researchBytes, "contributedAmount", 3), (std::vector<uint8_t>{0xcd, 0x04, 0xd2}));

    // Read back and restored over a changed game: the game as it was saved, no research active.
    StatSystemData statsRead;
    ResearchSystemData researchRead;
    ASSERT_EQ(readError(statBytes, statsRead), "");
    ASSERT_EQ(readError(researchBytes, researchRead), "");
    // The game is moved away from the saved one before the load, so a restore that left these
    // values alone would show up in the second save.
    statManager->increaseStatCounter(statManager->statKey_droneMinerAny, 1);
    statManager->vec_itemsCreatedByProducers[3] = 0;
    statManager->addPerDayData(3 * STAT_TICKS_PER_DAY, 9, 5);
    researchManager->tryContributeScienceProgress(1);
    researchManager->umap_amountCompletedResearches.clear();
    statManager->initFromSavegame(statsRead);
    researchManager->initFromSavegame(researchRead);
    // The progress comes back, but no research is active after a load; the caller has to register
    // it again.
    EXPECT_EQ(researchManager->activeResearch, nullptr);
    StatSystemData statsAgain;
    statManager->populateSavegame(statsAgain);
    ResearchSystemData researchAgain;
    researchManager->populateSavegame(researchAgain);
    // Comparing the bytes of a second save covers every written field at once, including those
    // that have no check of their own here.
    EXPECT_EQ(packedSavegameBytes(statsAgain), statBytes);
    EXPECT_EQ(packedSavegameBytes(researchAgain), researchBytes);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ProgressionSections, TheReaderTakesTheLaterOfARepeatedKeyAndRefusesWrongSigns) {
    Document counters;
    counters->pack_map(1);
    counters->pack(std::string("umap_stats"));
    // pack_map only announces the number of pairs and does not look at the keys, so the same key 7
    // can be packed twice: first with 1, then with 5.
    counters->pack_map(2);
    *counters << 7 << 1 << 7 << 5;
    StatSystemData stats;
    ASSERT_EQ(readError(counters.bytes(), stats), "");
    EXPECT_EQ(stats.umap_stats, (std::map<uint64_t, int64_t>{{7, 5}}));

    // A negative count, a negative key, and 4294967296 = 2^32, which is one more than 32 bits can
    // hold. Each makes the whole read fail instead of wrapping round.
    for (const auto& [key, value] : std::vector<std::pair<int64_t, int64_t>>{{3, -1}, {-3, 1}, {3, 4294967296}}) {
        Document counts;
        counts->pack_map(1);
        counts->pack(std::string("umap_amountCompletedResearches"));
        counts->pack_map(1);
        *counts << key << value;
        ResearchSystemData research;
        EXPECT_EQ(readError(counts.bytes(), research), "bad cast") << key << " " << value;
    }

    // A research given twice: the later record's item map replaces the earlier one's; a
    // later record without it keeps it. An amount it omits is 0.
    const auto twice = [](bool secondHasItems) {
        // The outer map announces two entries and both get key 4. The first holds item 10 with 5
        // required and 1 contributed; the second depends on the flag.
        Document research;
        research->pack_map(1);
        research->pack(std::string("umap_unfinishedResearchData"));
        research->pack_map(2);
        *research << 4;
        research->pack_map(1);
        research->pack(std::string("umap_itemPairs"));
        research->pack_map(1);
        *research << 10;
        research->pack_map(2);
        *research << std::string("requiredAmount") << 5 << std::string("contributedAmount") << 1;
        *research << 4;
        if (secondHasItems) {
            research->pack_map(1);
            research->pack(std::string("umap_itemPairs"));
            research->pack_map(1);
            *research << 11;
            research->pack_map(1);
            *research << std::string("requiredAmount") << 2;
        } else {
            // The second record is an empty map, so it has no umap_itemPairs key that could
            // replace anything.
            research->pack_map(0);
        }
        return research.bytes();
    };
    ResearchSystemData replaced;
    ASSERT_EQ(readError(twice(true), replaced), "");
    const auto& items = replaced.umap_unfinishedResearchData.at(4).umap_itemPairs;
    // A single entry shows replacement rather than merging: item 10 of the earlier record is gone
    // and only item 11 is left.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.at(11).requiredAmount, 2);
    EXPECT_EQ(items.at(11).contributedAmount, 0);
    ResearchSystemData kept;
    ASSERT_EQ(readError(twice(false), kept), "");
    EXPECT_EQ(kept.umap_unfinishedResearchData.at(4).umap_itemPairs.at(10).contributedAmount, 1);
}

TEST_F(ProgressionSections, ARestoreTakesWhatFitsAndLeavesOutWhatNamesNothingOrCannotBe) {
    // The first 200 entries get a marker, so that the entries behind a shorter saved array can be
    // seen to keep their old value.
    for (size_t i = 0; i < 200; ++i) {
        statManager->vec_itemsCreatedByProducers[i] = -1;
    }
    StatSystemData stats;
    // One array is shorter than the 512 entries of the game and one is longer. Of the 100 saved
    // values the last lands at index 99 and index 100 keeps its -1; of the 600, those past index
    // 511 are dropped.
    stats.vec_itemsCreatedByProducers.assign(100, 3);
    stats.vec_itemsCreatedByPlayers.assign(600, 4);
    stats.umap_stats = {{99, 8}, {statManager->statKey_baseStationTe, 6}};
    stats.vec_perDayData = {{1, 2, {{0, 4}}, 4}, {1, 0, {{1, 5}}, 5}};
    statManager->initFromSavegame(stats);
    EXPECT_EQ(statManager->vec_itemsCreatedByProducers[99], 3);
    EXPECT_EQ(statManager->vec_itemsCreatedByProducers[100], -1);
    EXPECT_EQ(statManager->vec_itemsCreatedByPlayers[511], 4);
    EXPECT_EQ(statManager_getStatCounter(99), 8);
    EXPECT_EQ(statManager_getStatCounter(statManager->statKey_baseStationTe), 6);
    // Both saved series have the id 1. The later one wins with its total of 5, neither keeping the
    // 4 nor adding up to 9.
    EXPECT_EQ(statManager->umap_perDayData.at(1).dataTotal, 5);

    ResearchSystemData research;
    // 20000000000 is two science items at 10^10 units each, which is more than 32 bits can hold.
    research.umap_unfinishedResearchData[RESEARCH].umap_itemPairs = {{PACK, {20000000000, 7}}};
    // No research 6 is registered, so this entry has nothing to belong to and is left out with a
    // message.
    research.umap_unfinishedResearchData[6].umap_itemPairs = {{PACK, {1, 0}}};
    research.umap_unfinishedResearchData[RESEARCH + 100].umap_itemPairs = {};
    // Templates for 105, 106 and 107 have to exist before the load, otherwise these entries would
    // be refused for their research id and not for their items.
    for (const uint64_t id : {RESEARCH + 100, RESEARCH + 101, RESEARCH + 102}) {
        registerTestResearch(id, {});
    }
    // PACK is a valid item, but the unknown item 99 makes the load refuse the whole of research
    // 106, not just that one pair.
    research.umap_unfinishedResearchData[RESEARCH + 101].umap_itemPairs = {{PACK, {1, 0}}, {99, {1, 0}}};
    research.umap_unfinishedResearchData[RESEARCH + 102].umap_itemPairs = {{PACK, {1, -1}}};
    // 2147483648 is one past the largest signed 32-bit number. The record can hold it, but the
    // restore refuses it, and the count of research 4 then reads as 0.
    research.umap_amountCompletedResearches = {{3, 2}, {4, 2147483648u}};
    research.unlockedMiningHardnessLevel = 2;
    // A research is active when the load begins, so the null check after it shows that the load
    // itself ends it.
    researchManager_registerActiveResearchFromManaged(RESEARCH, 0);
    researchManager->initFromSavegame(research);
    EXPECT_EQ(researchManager->activeResearch, nullptr);
    // Research 5 and research 105 remain. An empty item map is no reason to refuse a research.
    EXPECT_EQ(researchManager->umap_contributedUnfinishedResearch.size(), 2u);
    const ScienceItemProgress& item = researchManager->umap_contributedUnfinishedResearch.at(RESEARCH).umap_itemPairs.at(PACK);
    EXPECT_EQ(item.required_fpm, 20000000000);
    EXPECT_EQ(item.contributed_fpm, 7);
    // The saved pair holds only an item id and two amounts; the template pointer has to be looked
    // up again during the load.
    EXPECT_NE(item.itemTemplate, nullptr);
    EXPECT_TRUE(researchManager->umap_contributedUnfinishedResearch.at(RESEARCH + 100).umap_itemPairs.empty());
    EXPECT_EQ(researchManager->getAmountCompletedResearches(3), 2);
    EXPECT_EQ(researchManager->getAmountCompletedResearches(4), 0);
    EXPECT_EQ(researchManager->unlockedMiningHardnessLevel, 2);
    // Made active again, the research goes on from what was saved.
    researchManager_registerActiveResearchFromManaged(RESEARCH, 0);
    EXPECT_FLOAT_EQ(researchManager_getProgressForUI(RESEARCH), 7.0f / 20000000000.0f);
    // The messages are compared in order: unfinished researches by ascending id first, then the
    // completion counts.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"ResearchManager::initFromSavegame: invalid research template id 6",
                                        "ResearchManager::initFromSavegame: research 106 refused: item 99 invalid",
                                        "ResearchManager::initFromSavegame: research 107 refused: item 10 invalid",
                                        "ResearchManager::initFromSavegame: completion count 2147483648 of research 4 "
                                        "refused"}));
}

}  // namespace
