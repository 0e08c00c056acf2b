// The statistics through the host's exports: the named counters, the per-item counters
// and the per-day series, and bad calls.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "exports/ProgressionExports.h"
#include "foundation/StringHash.h"
#include "progression/StatManager.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

// Feeds the statistics manager directly and reads most results back through the host's exports.
// Named counters are addressed by string hash, item counters by an item's running index, and day
// series by a key with the tick deciding the day. Reads fill buffers owned by the caller, so the
// tests preset them with -1 to see what was written. The log is compared exactly, and a good call
// must leave it empty.
class Statistics : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        // Drops whatever the base set-up logged, since the tests compare the whole log.
        log.lines.clear();
    }

    // The amounts of the series, newest last, into count slots (prefilled with -1).
    static std::vector<int64_t> perDay(uint64_t key, int32_t count, int64_t& total) {
        // The count becomes the vector's size, so it must not be negative; the bad-call test goes
        // to the export directly for that case.
        std::vector<int64_t> amounts(static_cast<size_t>(count), -1);
        total = -1;
        statManager_getPerDayData(key, &total, amounts.data(), count);
        return amounts;
    }

    LogCapture log;
};

TEST_F(Statistics, OnlyTheFourRegisteredCountersCount) {
    const uint64_t droneMiners = caseInsensitiveStringHash("droneminer_any");
    EXPECT_TRUE(statManager->increaseStatCounter(droneMiners, 30));
    // Amounts add up under one key: 30 + 12 = 42.
    EXPECT_TRUE(statManager->increaseStatCounter(droneMiners, 12));
    EXPECT_EQ(statManager_getStatCounter(droneMiners), 42);
    for (const char* key : {"base_station_xf", "base_station_te", "biomass_burner_insert"}) {
        EXPECT_TRUE(statManager->increaseStatCounter(caseInsensitiveStringHash(key), 1)) << key;
        EXPECT_EQ(statManager_getStatCounter(caseInsensitiveStringHash(key)), 1) << key;
    }
    const uint64_t other = caseInsensitiveStringHash("droneminer_some");
    // An unregistered key is refused by the return value alone. It creates no entry, so the map
    // still holds four, and neither the add nor the read is logged.
    EXPECT_FALSE(statManager->increaseStatCounter(other, 5));
    EXPECT_EQ(statManager_getStatCounter(other), 0);
    EXPECT_EQ(statManager->umap_stats.size(), 4u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Statistics, ItemCountersAddByRunningIndexAndRefuseTheRest) {
    ItemTemplate& plate = addItem(6201, "item_stat_plate");
    // 511 is the highest index accepted; 512 is the first refused below.
    plate.runningIdx = 511;
    ItemTemplate& unindexed = addItem(6202, "item_stat_unindexed");
    unindexed.runningIdx = -1;
    // The three amounts differ, so a callback that added to the wrong counter would show.
    statManager->producerCreatedItemCB(&plate, 3);
    statManager->worldDecorDropCB(&plate, 4);
    statManager->playerCreatedItemCB(&plate, 5);
    statManager->producerCreatedItemCB(&unindexed, 3);
    statManager->worldDecorDropCB(&unindexed, 3);
    statManager->playerCreatedItemCB(&unindexed, 3);
    EXPECT_EQ(statManager_getProducerCreatedItemCounter(511), 3);
    EXPECT_EQ(statManager_getWorldDecorDropCounter(511), 4);
    EXPECT_EQ(statManager_getPlayerCreatedItemCounter(511), 5);
    // Reading past the end gives 0 and a message, where the callbacks given index -1 log and add
    // nothing.
    EXPECT_EQ(statManager_getProducerCreatedItemCounter(512), 0);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"StatManager::producerCreatedItemCB running idx error",
                                                        "StatManager::worldDecorDropCB running idx error",
                                                        "StatManager::playerCreatedItemCB running idx error",
                                                        "statManager_getProducerCreatedItemCounter: running index 512 "
                                                        "out of range (0 to 511)"}));
}

TEST_F(Statistics, APerDaySeriesKeepsOneEntryPerDayWithAnythingAdded) {
    // A day is 108000 ticks, so 107999 is the last tick of day 0 and 108000 the first of day 1.
    // Series 1 gets two entries from these neighbours.
    statManager->addPerDayData(107999, 1, 5);
    statManager->addPerDayData(108000, 1, 7);
    statManager->addPerDayData(3, 2, 5);
    // Ticks 3 and 107999 share day 0, so series 2 has the single entry 5 + 7 = 12.
    statManager->addPerDayData(107999, 2, 7);
    int64_t total = 0;
    EXPECT_EQ(perDay(1, 2, total), (std::vector<int64_t>{5, 7}));
    EXPECT_EQ(total, 12);
    EXPECT_EQ(statManager->umap_perDayData.at(1).vec_dailyData.back().dayIdx, 1u);
    // With fewer days than slots the amounts sit at the end and the front is filled with zeros.
    EXPECT_EQ(perDay(2, 2, total), (std::vector<int64_t>{0, 12}));
    EXPECT_EQ(total, 12);

    // Days 0, 2 and 5: an idle day takes no slot.
    statManager->addPerDayData(0, 3, 5);
    statManager->addPerDayData(2 * STAT_TICKS_PER_DAY, 3, 7);
    // The extra 9 ticks do not matter, since the tick is cut down to its day.
    statManager->addPerDayData(5 * STAT_TICKS_PER_DAY + 9, 3, 9);
    struct Case {
        int32_t count;
        std::vector<int64_t> amounts;
    };
    // Three slots fit exactly, two take the newest days, five are padded in front, and none still
    // gives the total.
    for (const Case& c : {Case{3, {5, 7, 9}}, Case{2, {7, 9}}, Case{5, {0, 0, 5, 7, 9}}, Case{0, {}}}) {
        EXPECT_EQ(perDay(3, c.count, total), c.amounts) << c.count;
        // The total covers the whole series, however many days were asked for: 5 + 7 + 9 = 21.
        EXPECT_EQ(total, 21) << c.count;
    }
    // An unknown key reads as zeros and is not logged.
    EXPECT_EQ(perDay(4, 2, total), (std::vector<int64_t>{0, 0}));
    EXPECT_EQ(total, 0);

    // A series keeping two days lets its oldest day go as a day comes (one, whatever it
    // held before).
    statManager->umap_perDayData.at(3).dailyDataEntriesToKeep = 2;
    // The series holds three days against a limit of 2. The new day pushes out the 5 alone, so
    // three remain: 7, 9 and 11.
    statManager->addPerDayData(6 * STAT_TICKS_PER_DAY, 3, 11);
    EXPECT_EQ(perDay(3, 3, total), (std::vector<int64_t>{7, 9, 11}));
    // The total keeps what a dropped day contributed: 21 + 11 = 32.
    EXPECT_EQ(total, 32);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Statistics, BadCallsAreLoggedAndWriteNothing) {
    // Gives series 1 real data, so a bad call that wrote anyway would change the -1 values.
    statManager->addPerDayData(0, 1, 5);
    std::array<int64_t, 2> amounts = {-1, -1};
    int64_t total = -1;
    statManager_getPerDayData(1, nullptr, amounts.data(), 2);
    statManager_getPerDayData(1, &total, nullptr, 2);
    statManager_getPerDayData(1, &total, amounts.data(), -2);
    EXPECT_EQ(total, -1);
    EXPECT_EQ(amounts, (std::array<int64_t, 2>{-1, -1}));
    // Only the total.
    statManager_getPerDayData(1, &total, nullptr, 0);
    EXPECT_EQ(total, 5);

    StatManager* const running = statManager;
    statManager = nullptr;
    // Set back to -1 because the call above stored 5, and a call without a manager must leave it
    // alone.
    total = -1;
    statManager_getPerDayData(1, &total, amounts.data(), 2);
    EXPECT_EQ(statManager_getStatCounter(caseInsensitiveStringHash("droneminer_any")), 0);
    EXPECT_EQ(statManager_getPlayerCreatedItemCounter(0), 0);
    // Put back before the checks that follow and before the fixture is torn down.
    statManager = running;
    EXPECT_EQ(total, -1);
    const std::string before = ": no statistics (initializeNativePlugin was not called)";
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"statManager_getPerDayData: null total pointer",
                                                        "statManager_getPerDayData: null amounts pointer",
                                                        "statManager_getPerDayData: invalid count -2",
                                                        "statManager_getPerDayData" + before,
                                                        "statManager_getStatCounter" + before,
                                                        "statManager_getPlayerCreatedItemCounter" + before}));
}

}  // namespace
