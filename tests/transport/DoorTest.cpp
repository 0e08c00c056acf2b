// Doors used, locked and unlocked through the interaction export by the local player and
// another player: the state each action leaves, the update a shown chunk sends and the
// message a locked door gives the local player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/PollingManager.h"
#include "support/LogCapture.h"
#include "tests/transport/WalkwayWorld.h"

namespace {

// Places doors in the walkway test world and acts on them through the interaction export, which
// takes a building id, an action and a character id. What an action did is read from the door's
// state and from the events and messages it left, so leftovers have to be cleared before the
// action under test.
class Doors : public WalkwayWorld {};

TEST_F(Doors, EachActionLeavesItsStateAndSendsItExceptALockedDoorsRefusedUse) {
    constexpr uint32_t CLOSED = DoorEntity::CLOSED;
    constexpr uint32_t OPEN = DoorEntity::OPEN;
    constexpr uint32_t LOCKED = DoorEntity::LOCKED;
    struct Case {
        const char* name;
        uint32_t from;
        uint32_t action;
        uint64_t character;
        uint32_t to;
        // Not the same as a changed state: the action without meaning leaves the door open and
        // still sends an update.
        bool sent;
        std::vector<int32_t> messages;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"use opens a closed door", CLOSED, 0, PLAYER, OPEN, true, {}, {}},
        {"use closes an open door", OPEN, 0, OTHER_PLAYER, CLOSED, true, {}, {}},
        {"lock locks a closed door", CLOSED, 1, PLAYER, LOCKED, true, {}, {}},
        {"lock locks an open door at once", OPEN, 1, PLAYER, LOCKED, true, {}, {}},
        {"lock unlocks a locked door to closed", LOCKED, 1, OTHER_PLAYER, CLOSED, true, {}, {}},
        {"the local player's use of a locked door", LOCKED, 0, PLAYER, LOCKED, false, {1012}, {}},
        {"another player's use of a locked door", LOCKED, 0, OTHER_PLAYER, LOCKED, false, {}, {}},
        {"an action without meaning", OPEN, 2, PLAYER, OPEN, true, {}, {"MISSING IMPLEMENTATION! (level 1)"}},
    };
    const uint64_t door = place(DOOR, {4, Y, 4});
    DoorEntity* built = entity<DoorEntity>(door);
    ASSERT_NE(built, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set directly, so a case does not depend on the state the one before it left.
        built->doorState = c.from;
        // Drops events from placing the door or from the previous case, which would otherwise be
        // counted as this action's updates.
        takeEvents();
        walkwayWorldMessages().clear();
        LogCapture log;
        buildableObjectInteraction_processEvent(door, c.action, c.character);
        EXPECT_EQ(built->doorState, c.to);
        std::vector<std::pair<uint64_t, uint64_t>> expected;
        if (c.sent) {
            expected.emplace_back(door, c.to);
        }
        // Compares the whole list, so a second update for the same action fails as surely as a
        // missing or wrong one.
        EXPECT_EQ(updates(GameObjectUpdate::DOOR_STATE), expected);
        EXPECT_EQ(walkwayWorldMessages(), c.messages);
        EXPECT_EQ(log.messages(), c.log);
    }
}

TEST_F(Doors, AHiddenDoorChangesWithoutUpdatesAndUnknownIdsOrPlayersChangeNothing) {
    const uint64_t hidden = place(DOOR, {-10, Y, 4});
    const uint64_t shown = place(DOOR, {4, Y, 4});
    takeEvents();
    buildableObjectInteraction_processEvent(hidden, 0, PLAYER);
    // The state changes although nothing is sent, so it cannot be followed from the updates alone.
    EXPECT_EQ(entity<DoorEntity>(hidden)->doorState, DoorEntity::OPEN);
    EXPECT_TRUE(updates(GameObjectUpdate::DOOR_STATE).empty());

    // First an id no door here has, then a character id that is no known player; the shown door
    // must stay closed after both.
    buildableObjectInteraction_processEvent(shown + 1000, 0, PLAYER);
    buildableObjectInteraction_processEvent(shown, 0, 0x9999);
    EXPECT_EQ(entity<DoorEntity>(shown)->doorState, DoorEntity::CLOSED);
    EXPECT_TRUE(takeEvents().empty());
    // Shown again, a locked door's building event carries its state.
    buildableObjectInteraction_processEvent(shown, 1, PLAYER);
    // Discards the update from locking, so the building event is the first one read after the door
    // is shown again.
    takeEvents();
    entity<DoorEntity>(shown)->sendVisibleEvents(0);
    const std::vector<PollingEvent> shownAgain = takeEvents();
    ASSERT_FALSE(shownAgain.empty());
    EXPECT_EQ(shownAgain[0].kind, PollingEventKind::BUILDING);
    // The building event carries the door state as a signed 32-bit value at offset 60, hence the
    // cast.
    EXPECT_EQ(shownAgain[0].get<int32_t>(60), static_cast<int32_t>(DoorEntity::LOCKED));
}

}  // namespace
