// Walkway railings placed through the construction export: the side rule over the
// neighbours a tile can have, the corner rule with its events, and the same rules for the
// walkways that buildings carry.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "entities/WalkwayRailingRule.h"
#include "foundation/PollingManager.h"
#include "tests/transport/WalkwayWorld.h"
#include "world/TerrainModification.h"

namespace {

class Walkways : public WalkwayWorld {
protected:
    // The tile each case looks at.
    static constexpr Int3 AT{4, Y, 4};

    static void setTerrain(const Int3& cell, uint8_t value) {
        chunks_getTerrainArray(chunks_getChunkByWorldCoords(cell.x, cell.z))[chunks_getBlockIdx(
            static_cast<uint32_t>(cell.x & 31), static_cast<uint32_t>(cell.y), static_cast<uint32_t>(cell.z & 31))] =
            value;
    }
};

TEST_F(Walkways, EachSideOpensTowardWhatItJoinsAndKeepsItsRailingElsewhere) {
    struct Case {
        const char* name;
        // The neighbours, placed before the tile.
        std::function<void()> around;
        uint8_t orientation;
        uint32_t slopeType;
        // Sides 0 to 3 (corner bits left out).
        uint8_t sides;
    };
    const Int3 east{5, Y, 4};
    const Int3 north{4, Y, 5};
    const Case cases[] = {
        {"alone", [] {}, 0, 0, 15},
        {"a flat walkway on side 0", [&] { place(WALKWAY, east); }, 0, 0, 14},
        {"a flat walkway of another orientation on side 2 of a turned tile", [&] { place(WALKWAY, east, 2); }, 1, 0,
         11},
        {"a flat walkway one level lower", [&] { place(WALKWAY, {5, Y - 1, 4}, 3); }, 0, 0, 14},
        {"a flat walkway one level higher", [&] { place(WALKWAY, {5, Y + 1, 4}); }, 0, 0, 15},
        {"a slope of the same orientation on side 2", [&] { place(WALKWAY, north, 0, 1); }, 0, 0, 11},
        {"a slope of the same orientation on side 0", [&] { place(WALKWAY, east, 0, 1); }, 0, 0, 15},
        {"a slope turned a quarter on side 0", [&] { place(WALKWAY, east, 1, 1); }, 0, 0, 14},
        {"a slope one level lower on side 0, turned three quarters", [&] { place(WALKWAY, {5, Y - 1, 4}, 3, 1); },
         0, 0, 14},
        {"a slope among flat walkways",
         [&] {
             for (const Int3& cell : {east, Int3{3, Y, 4}, north, Int3{4, Y, 3}}) {
                 place(WALKWAY, cell);
             }
         },
         0, 1, 3},
        {"a slope onto a flat walkway at its top", [&] { place(WALKWAY, {4, Y + 1, 5}); }, 0, 1, 11},
        {"a slope continuing a slope", [&] { place(WALKWAY, east, 0, 1); }, 0, 1, 14},
        {"a building-part block at its level", [&] { setTerrain(east, 130); }, 0, 0, 14},
        {"a building-part block one level lower", [&] { setTerrain({5, Y - 1, 4}, 130); }, 0, 0, 15},
        {"terrain at its level", [&] { setTerrain(east, 1); }, 0, 0, 15},
        {"a building's own walkway", [&] { place(DECK, east); }, 0, 0, 14},
        {"a building without walkways", [&] { place(DOOR, east); }, 0, 0, 15},
        {"a building naming the tile's cell beside it", [&] { place(LANDING, east); }, 0, 0, 14},
        {"a building turned to name another cell beside it", [&] { place(LANDING, east, 1); }, 0, 0, 15},
        {"slope type 2 among flat walkways", [&] { place(WALKWAY, east); }, 0, 2, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.around();
        const uint64_t tile = place(WALKWAY, AT, c.orientation, c.slopeType);
        ASSERT_NE(tile, 0u);
        EXPECT_EQ(railings(tile) & 15, c.sides);
    }
}

TEST_F(Walkways, TheRuleLeavesMaskedSidesUntestedAndTheKeepingSlopeTypesAsTheyAre) {
    place(WALKWAY, {5, Y, 4});
    place(WALKWAY, {3, Y, 4});
    AABB box;
    box.set(AT.x, AT.y, AT.z, 1, 1, 1);
    const WalkwayRailingRule& rule = *WalkwayRailingRule::active;
    uint8_t flags = 0;
    rule.computeRailingFlags(0, 0, box, &flags, 1);
    EXPECT_EQ(flags, 13);
    rule.computeRailingFlags(0, 0, box, &flags, 0);
    EXPECT_EQ(flags, 12);
    for (uint8_t slopeType : {2, 3, 4}) {
        flags = 0x35;
        rule.computeRailingFlags(slopeType, 0, box, &flags, 0);
        EXPECT_EQ(flags, 0x35) << int{slopeType};
    }
    // An orientation byte past 3 turns as its quarter turns.
    rule.computeRailingFlags(0, 6, box, &flags, 0);
    EXPECT_EQ(flags, 12);
}

TEST_F(Walkways, AFlatCornerAddsItsPieceWhereTheNeighboursRailingsMeet) {
    // An L: the corner tile with neighbours at +x and +z.
    const uint64_t corner = place(WALKWAY, AT);
    const uint64_t east = place(WALKWAY, {5, Y, 4});
    const uint64_t north = place(WALKWAY, {4, Y, 5});
    EXPECT_EQ(railings(corner), 26);
    EXPECT_EQ(railings(east), 13);
    EXPECT_EQ(railings(north), 7);
    // Closing the square takes the railings that met away, and with them the corner piece.
    const uint64_t last = place(WALKWAY, {5, Y, 5});
    EXPECT_EQ(railings(corner), 10);
    EXPECT_EQ(railings(east), 9);
    EXPECT_EQ(railings(north), 6);
    EXPECT_EQ(railings(last), 5);

    // A slope at the tile's level turned a quarter on side 0 meets the flat tile on side 2
    // with its side 1.
    const uint64_t flatCorner = place(WALKWAY, {20, Y, 4});
    const uint64_t slope = place(WALKWAY, {21, Y, 4}, 1, 1);
    place(WALKWAY, {20, Y, 5});
    EXPECT_EQ(railings(slope) & 2, 2);
    EXPECT_EQ(railings(flatCorner), 26);

    // A sloped corner tile gets no corner piece.
    const uint64_t slopedCorner = place(WALKWAY, {10, Y, 10}, 1, 1);
    place(WALKWAY, {11, Y, 10});
    place(WALKWAY, {10, Y, 11});
    EXPECT_EQ(railings(slopedCorner) & 0xF0, 0);
}

TEST_F(Walkways, ChangedRailingsAreSentOnlyFromAShownChunk) {
    const uint64_t first = place(WALKWAY, AT);
    // Alone it keeps the railings it was made with: no update.
    EXPECT_TRUE(updates(GameObjectUpdate::WALKWAY_RAILINGS).empty());
    const uint64_t second = place(WALKWAY, {5, Y, 4});
    EXPECT_EQ(updates(GameObjectUpdate::WALKWAY_RAILINGS),
              (std::vector<std::pair<uint64_t, uint64_t>>{{first, 14}, {second, 13}}));
    // A third tile out of reach of both changes nothing of theirs.
    place(WALKWAY, {20, Y, 4});
    EXPECT_TRUE(updates(GameObjectUpdate::WALKWAY_RAILINGS).empty());
    // The west chunk is hidden.
    const uint64_t hidden = place(WALKWAY, {-10, Y, 4});
    place(WALKWAY, {-9, Y, 4});
    EXPECT_EQ(railings(hidden), 14);
    EXPECT_TRUE(updates(GameObjectUpdate::WALKWAY_RAILINGS).empty());
    // Demolished, the second leaves the first railed all round again.
    ASSERT_TRUE(demolish(second));
    EXPECT_EQ(railings(first), 15);
    EXPECT_EQ(updates(GameObjectUpdate::WALKWAY_RAILINGS),
              (std::vector<std::pair<uint64_t, uint64_t>>{{first, 15}}));
}

TEST_F(Walkways, ABuildingsOwnWalkwayTakesTheSideAndTheCornerRule) {
    const uint64_t deck = place(DECK, AT);
    const uint64_t east = place(WALKWAY, {5, Y, 4});
    takeEvents();
    const uint64_t north = place(WALKWAY, {4, Y, 5});
    const BuildableEntity& building = *buildingManager->getEntityById(deck);
    EXPECT_EQ(building.vec_intraBuildingWalkwayRailingFlags, std::vector<uint8_t>{26});
    // The walkways open toward the deck's walkway and see its railings for their corners.
    EXPECT_EQ(railings(east), 13);
    EXPECT_EQ(railings(north), 7);
    std::vector<std::pair<uint64_t, uint64_t>> deckUpdates;
    for (const PollingEvent& event : takeEvents()) {
        if (event.kind == PollingEventKind::GAME_OBJECT_UPDATE &&
            event.get<uint64_t>(8) == GameObjectUpdate::RAILING_FLAG) {
            EXPECT_EQ(event.get<uint64_t>(16), deck);
            deckUpdates.emplace_back(event.get<uint64_t>(24), event.get<uint64_t>(32));
        }
    }
    EXPECT_EQ(deckUpdates, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 26}}));
}

}  // namespace
