// Escalator pieces placed and removed through the exports: which of their ends join
// another piece, what pieces of the climbing kinds and a template without a direction
// keep, and the updates a shown chunk sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/PollingManager.h"
#include "support/LogCapture.h"
#include "tests/transport/WalkwayWorld.h"

namespace {

class Escalators : public WalkwayWorld {
protected:
    static int state(uint64_t id) {
        const auto* piece = entity<EscalatorEntity>(id);
        return piece != nullptr ? piece->connectionState : -1;
    }
    static std::vector<int> states(const std::vector<uint64_t>& ids) {
        std::vector<int> found;
        for (const uint64_t id : ids) {
            found.push_back(state(id));
        }
        return found;
    }
};

TEST_F(Escalators, APieceJoinsThePiecesBeforeAndBehindItRunningItsWay) {
    struct Case {
        const char* name;
        uint64_t tmpl;
        uint8_t orientation;
        std::vector<Int3> cells;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"three in a row along +x", ESCALATOR, 0, {{4, Y, 4}, {5, Y, 4}, {6, Y, 4}}, {1, 0, 2}},
        {"three in a row turned twice", ESCALATOR, 2, {{4, Y, 4}, {5, Y, 4}, {6, Y, 4}}, {2, 0, 1}},
        {"two long pieces turned once, along +z", LONG_ESCALATOR, 1, {{4, Y, 4}, {4, Y, 6}}, {2, 1}},
        {"a gap between them", ESCALATOR, 0, {{4, Y, 4}, {6, Y, 4}}, {0, 0}},
        {"one level apart", ESCALATOR, 0, {{4, Y, 4}, {5, Y + 1, 4}}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::vector<uint64_t> ids;
        for (const Int3& cell : c.cells) {
            ids.push_back(place(c.tmpl, cell, c.orientation));
            ASSERT_NE(ids.back(), 0u);
        }
        EXPECT_EQ(states(ids), c.expected);
    }
}

TEST_F(Escalators, PiecesRunningOtherWaysOrOfTheClimbingKindsDoNotJoinUnlessTheirCornerFits) {
    // A turned piece behind: it runs another way.
    const uint64_t first = place(ESCALATOR, {4, Y, 4});
    place(ESCALATOR, {5, Y, 4}, 1);
    EXPECT_EQ(state(first), 0);
    // A climbing piece before the near end, its top at this level: its corner is a level
    // lower, and it runs this way.
    const uint64_t straight = place(ESCALATOR, {10, Y, 4});
    const uint64_t climbing = place(CLIMBING_ESCALATOR, {9, Y - 1, 4});
    EXPECT_EQ(state(straight), 2);
    // The climbing kinds keep what they were made with.
    EXPECT_EQ(state(climbing), 200);
}

TEST_F(Escalators, RemovingTheMiddlePieceLeavesBothEndsUnjoinedAndEveryChangeIsSent) {
    const uint64_t a = place(ESCALATOR, {4, Y, 4});
    const uint64_t b = place(ESCALATOR, {5, Y, 4});
    const uint64_t c = place(ESCALATOR, {6, Y, 4});
    ASSERT_EQ(states({a, b, c}), (std::vector<int>{1, 0, 2}));
    takeEvents();
    ASSERT_TRUE(demolish(b));
    EXPECT_EQ(states({a, c}), (std::vector<int>{0, 0}));
    EXPECT_EQ(updates(GameObjectUpdate::ESCALATOR_STATE),
              (std::vector<std::pair<uint64_t, uint64_t>>{{a, 0}, {c, 0}}));

    // Placed again: the first refresh always sends, the others send their change.
    const uint64_t again = place(ESCALATOR, {5, Y, 4});
    EXPECT_EQ(updates(GameObjectUpdate::ESCALATOR_STATE),
              (std::vector<std::pair<uint64_t, uint64_t>>{{a, 1}, {c, 2}, {again, 0}}));
    // Nothing changed: nothing sent.
    place(WALKWAY, {5, Y, 6});
    EXPECT_TRUE(updates(GameObjectUpdate::ESCALATOR_STATE).empty());
    // A hidden chunk sends nothing.
    const uint64_t hidden = place(ESCALATOR, {-10, Y, 4});
    place(ESCALATOR, {-9, Y, 4});
    EXPECT_EQ(state(hidden), 1);
    EXPECT_TRUE(updates(GameObjectUpdate::ESCALATOR_STATE).empty());
}

TEST_F(Escalators, AStraightTemplateWithoutADirectionKeepsItsStateWithAWarning) {
    LogCapture log;
    const uint64_t piece = place(ESCALATOR_WITHOUT_WAY, {4, Y, 4});
    place(ESCALATOR, {5, Y, 4});
    EXPECT_EQ(state(piece), 200);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0].level, 1);
    EXPECT_NE(log.lines[0].message.find("bot_test_escalator_without_way"), std::string::npos);
    // A piece before it finds nothing to join there.
    EXPECT_EQ(state(place(ESCALATOR, {3, Y, 4})), 0);
}

}  // namespace
