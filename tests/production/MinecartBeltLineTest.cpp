// The minecart belt line: the train and its closing gaps, room at the back, taking the
// front minecart off, growing, and the savegame round trip.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "production/MinecartBeltLine.h"
#include "support/LogCapture.h"

namespace {

// Sets only the length and speed. The slots in front are worked out when the first minecart is
// added, so a fresh line has no meaningful sum before that.
MinecartBeltLine minecartLine(int32_t length, int32_t speed) {
    MinecartBeltLine line;
    line.totalSlotLength = length;
    line.speedInSlotsPerTick = speed;
    return line;
}

// Free slots in front, 1000 per minecart and the gap behind each one. While a minecart is on the
// line this must equal totalSlotLength, whatever moves, enters or leaves.
int64_t minecartSlotSum(const MinecartBeltLine& line) {
    int64_t sum = line.emptySlotsInFront;
    for (const MinecartNode& node : line.minecarts()) {
        sum += MinecartBeltLine::SLOTS_PER_MINECART + node.emptySlotsAfterItem;
    }
    return sum;
}

}  // namespace

TEST(MinecartBeltLine, FrontMinecartStopsAtTheDeadZoneAfterSixtyThreeTicks) {
    MinecartBeltLine line = minecartLine(5000, 40);
    ASSERT_TRUE(line.hasRoomAtBack(1000));
    line.addMinecartAtEnd(nullptr, 3, 1000);
    // 5000 minus 1000 for the minecart and 1000 for the gap asked for behind it.
    EXPECT_EQ(line.emptySlotsInFront, 3000);
    int ticks = 0;
    while (line.emptySlotsInFront > 500 && ticks < 1000) {
        line._moveFirstItemAsFarAsPossible(500);
        ++ticks;
    }
    // 2500 slots at 40 per tick are 62.5 steps, so the 63rd is cut to the last 20 and ends exactly
    // on 500.
    EXPECT_EQ(ticks, 63);
    EXPECT_EQ(line.emptySlotsInFront, 500);
    line._moveFirstItemAsFarAsPossible(500);
    EXPECT_EQ(line.emptySlotsInFront, 500);
    EXPECT_EQ(minecartSlotSum(line), 5000);
}

TEST(MinecartBeltLine, SecondMinecartEntersOnlyWithRoomAndClosesUp) {
    MinecartBeltLine line = minecartLine(5000, 40);
    line.addMinecartAtEnd(nullptr, 1, 1000);
    // The first minecart leaves 1000 behind it: room for g + 1000 only from g = 0.
    EXPECT_FALSE(line.hasRoomAtBack(500));
    for (int i = 0; i < 13; ++i) {
        line._moveFirstItemAsFarAsPossible(500);
    }
    // 13 ticks of 40 add 520 to the 1000 already behind the minecart.
    ASSERT_EQ(line.minecarts().back().emptySlotsAfterItem, 1520);
    EXPECT_TRUE(line.hasRoomAtBack(500));
    line.addMinecartAtEnd(nullptr, 2, 500);
    // The newcomer takes 1000 for itself and 500 for its own gap out of the 1520, which leaves 20
    // between the two.
    EXPECT_EQ(line.minecarts()[0].emptySlotsAfterItem, 20);
    ASSERT_NE(line.firstNodeWithGapBehindIt(), nullptr);
    // The front needs 50 ticks for its remaining 1980 slots, so 200 also leave time for the gap of
    // 20 to close.
    for (int i = 0; i < 200; ++i) {
        line._moveFirstItemAsFarAsPossible(500);
    }
    EXPECT_EQ(line.emptySlotsInFront, 500);
    EXPECT_EQ(line.minecarts()[0].emptySlotsAfterItem, 0);
    // Only gaps between minecarts count here. The last one still has 2500 free slots behind it.
    EXPECT_EQ(line.firstNodeWithGapBehindIt(), nullptr);
    EXPECT_EQ(minecartSlotSum(line), 5000);
}

TEST(MinecartBeltLine, RemovingTheFrontAddsItsLengthAndGapToTheFront) {
    MinecartBeltLine line = minecartLine(10000, 40);
    for (int32_t count = 1; count <= 3; ++count) {
        // An empty line has room at once. Later entries need 1200 behind the last minecart, so
        // from a gap of 200 the line moves 25 ticks first.
        while (!line.hasRoomAtBack(200)) {
            line._moveFirstItemAsFarAsPossible(500);
        }
        line.addMinecartAtEnd(nullptr, count, 200);
    }
    const int32_t frontBefore = line.emptySlotsInFront;
    const int32_t gap = line.minecarts()[0].emptySlotsAfterItem;
    MinecartNode removed;
    ASSERT_TRUE(line.removeFirstMinecart(&removed));
    EXPECT_EQ(removed.count, 1);
    // The slots of the removed minecart and its gap pass to the front, so the next minecart keeps
    // its position. Here the gap is 0 and the front grows from 6800 to 7800.
    EXPECT_EQ(line.emptySlotsInFront, frontBefore + gap + 1000);
    EXPECT_EQ(line.size(), 2u);
    MinecartBeltLine none = minecartLine(1000, 1);
    EXPECT_FALSE(none.removeFirstMinecart(&removed));
}

TEST(MinecartBeltLine, RandomTrafficKeepsTheSlotSum) {
    // The fixed seed makes the run repeatable. Each tick draws four numbers whatever the state of
    // the line, because the random test stands first in each condition.
    std::mt19937 random(7);
    MinecartBeltLine line = minecartLine(8000, 55);
    for (int tick = 0; tick < 5000; ++tick) {
        const int32_t gap = static_cast<int32_t>(random() % 1500);
        if (random() % 3 == 0 && line.hasRoomAtBack(gap)) {
            line.addMinecartAtEnd(nullptr, 1, gap);
        }
        if (random() % 4 == 0 && !line.empty() && line.emptySlotsInFront < 700) {
            line.removeFirstMinecart(nullptr);
        }
        if (random() % 500 == 0) {
            line.growAtBack();
        }
        line._moveFirstItemAsFarAsPossible(300);
        // The sum is checked only with a minecart on the line, after movement and any growth,
        // which raises totalSlotLength along with the slots.
        if (!line.empty()) {
            ASSERT_EQ(minecartSlotSum(line), line.totalSlotLength) << "tick " << tick;
            ASSERT_GE(line.emptySlotsInFront, 300 - 55 - 1000) << "tick " << tick;
        }
    }
}

TEST(MinecartBeltLine, RoundTripKeepsCountsGapsAndTheMovementOfTheSavedLine) {
    MinecartBeltLine line = minecartLine(6000, 40);
    line.addMinecartAtEnd(nullptr, 7, 0);
    for (int i = 0; i < 30; ++i) {
        line._moveFirstItemAsFarAsPossible(500);
    }
    // The 30 ticks opened 1200 slots behind the first minecart and the second takes 1000, so the
    // record holds a gap of 200 that still has to close.
    line.addMinecartAtEnd(nullptr, 9, 0);
    const MinecartBeltLineData record = line.toSavegame();
    ASSERT_EQ(record.vec_minecarts.size(), 2u);
    EXPECT_EQ(record.vec_minecarts[1].count, 9);
    EXPECT_EQ(record.vec_minecarts[0].emptySlotsAfterMinecart, line.minecarts()[0].emptySlotsAfterItem);

    MinecartBeltLine restored;
    restored.initializeFromSavegame(record);
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored.minecarts()[0].count, 7);
    EXPECT_EQ(restored.minecarts()[1].count, 9);
    EXPECT_EQ(restored.minecarts()[0].id, line.minecarts()[0].id);
    EXPECT_EQ(restored.toSavegame().firstNodeIdWithGapBehindIt, record.firstNodeIdWithGapBehindIt);
    EXPECT_EQ(restored.calculateHash(), line.calculateHash());
    // The loaded line moves exactly as the saved one.
    for (int i = 0; i < 200; ++i) {
        line._moveFirstItemAsFarAsPossible(500);
        restored._moveFirstItemAsFarAsPossible(500);
        ASSERT_EQ(restored.calculateHash(), line.calculateHash()) << "tick " << i;
    }
    EXPECT_EQ(restored.emptySlotsInFront, 500);
}

TEST(MinecartBeltLine, AFileWithoutGapsClosesUpAndKeepsTheLineWhole) {
    MinecartBeltLine line = minecartLine(6000, 40);
    line.addMinecartAtEnd(nullptr, 7, 0);
    for (int i = 0; i < 30; ++i) {
        line._moveFirstItemAsFarAsPossible(500);
    }
    line.addMinecartAtEnd(nullptr, 9, 0);
    MinecartBeltLineData record = line.toSavegame();
    // Clearing the gaps takes 200 slots out of the record. After loading, the first gap stays 0
    // and the sum is still whole, so those slots must be counted at one of the ends.
    for (MinecartBeltLineData::Minecart& minecart : record.vec_minecarts) {
        minecart.emptySlotsAfterMinecart = 0;
    }
    MinecartBeltLine restored;
    restored.initializeFromSavegame(record);
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored.minecarts()[0].emptySlotsAfterItem, 0);
    EXPECT_EQ(minecartSlotSum(restored), restored.totalSlotLength);

    // Gaps longer than the line: closed up, with an error.
    record.vec_minecarts[0].emptySlotsAfterMinecart = 100000;
    LogCapture log;
    // Loads into a line that already holds minecarts, so the earlier content must be replaced.
    restored.initializeFromSavegame(record);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find("minecarts exceed the line"), std::string::npos);
    EXPECT_EQ(restored.minecarts()[0].emptySlotsAfterItem, 0);
}

TEST(MinecartBeltLine, GrowingAddsOneBlockAtTheRightEnd) {
    MinecartBeltLine loaded = minecartLine(3000, 10);
    loaded.addMinecartAtEnd(nullptr, 1, 0);
    const int32_t front = loaded.emptySlotsInFront;
    loaded.growAtBack();
    EXPECT_EQ(loaded.emptySlotsInFront, front);
    // The new block becomes free space behind the last minecart, and the front keeps its 2000
    // slots.
    EXPECT_EQ(loaded.minecarts().back().emptySlotsAfterItem, 1000);
    MinecartBeltLine empty = minecartLine(3000, 10);
    // The minecart carries a count of 0 but takes up its full 1000 slots. Growing at the front
    // then moves it 1000 further from the end, to 3000 free slots.
    empty.addMinecartAtEnd(nullptr, 0, 0);
    empty.growAtFront();
    EXPECT_EQ(empty.emptySlotsInFront, front + 1000);
    EXPECT_EQ(minecartSlotSum(empty), 4000);
}
