// The item events between inventories through their exports: move, split, quick move,
// quick insert, quick take, destroy and destroy all, with their results, player messages
// and owner notices; the mirrors in mode 2; the consistency report.
#include "items/ItemEventTestSupport.h"

namespace itemeventtest {
namespace {

// Plays the inventory events on small prepared situations and compares the outcome with what is
// written beside them. Four tests are tables: the little factories below turn the letters P and S
// into a lambda, and EventTable::run calls it in a new game for each row. The ids are looked up
// through idOf only when the lambda runs, because the inventories of a row do not exist while the
// table is built; any letter but P means the storage. The last three tests start their own game,
// as they look at the log, the mirrors or a total broken on purpose.
uint64_t idOf(const EventWorld& world, char where) {
    return where == 'P' ? world.player.entityId : world.storage.entityId;
}

// Captures by value, since the lambda outlives this call. It expects true even in the rows where
// the move is refused: the answer does not tell whether anything moved, so the contents have to.
auto moveEvent(char from, uint32_t a, char to, uint32_t b, uint32_t mode = 1, uint64_t who = PLAYER) {
    return [=](EventWorld& w) { EXPECT_TRUE(itemMoveEvent_wrapper(idOf(w, from), a, idOf(w, to), b, who, mode)); };
}
// The last argument 1 splits in the real inventories; 0 would touch only the mirrors. The result
// is not looked at, so a split that does nothing shows only in the contents.
auto splitEvent(char from, uint32_t a, char to, uint32_t b, uint32_t count) {
    return [=](EventWorld& w) { itemSplitStackEvent_wrapper(idOf(w, from), a, idOf(w, to), b, count, PLAYER, 1); };
}
// The target comes first and the source second, as in the export but the other way round from
// moveEvent: quickMoveEvent('S', 'P', 0) empties the player's slot 0 into the storage.
auto quickMoveEvent(char to, char from, uint32_t a, uint32_t mode = 1) {
    return [=](EventWorld& w) { EXPECT_TRUE(itemQuickMoveEvent_wrapper(idOf(w, to), idOf(w, from), a, PLAYER, mode)); };
}
auto quickInsertEvent(char to, char from) {
    return [=](EventWorld& w) { EXPECT_TRUE(itemQuickInsertEvent_wrapper(idOf(w, to), idOf(w, from), PLAYER, 1)); };
}
// The taker comes first, so ('P', 'S') carries items from the storage to the player. The owners
// are still told source first, which makes that row's notices "SP".
auto quickTakeEvent(char taker, char from) {
    return [=](EventWorld& w) { EXPECT_TRUE(itemQuickTakeEvent_wrapper(idOf(w, taker), idOf(w, from), PLAYER, 1)); };
}
// The closing 0 picks the real inventory; with 1 the event looks for the mirror instead.
auto destroyEvent(char where, uint32_t slot, uint32_t count) {
    return [=](EventWorld& w) { itemDestroyEvent_wrapper(0, idOf(w, where), slot, count, 0); };
}
auto destroyAllEvent(char where, uint64_t item) {
    return [=](EventWorld& w) { itemDestroyAllEvent_wrapper(idOf(w, where), item, PLAYER, 1); };
}
// Serves as a row's prepare step, which runs before the stacks are placed. put does not consult
// locks, so a row can start with contents that the lock would refuse.
auto storageLock(uint8_t kind) {
    return [=](EventWorld& w) { w.storage.categoryLock = kind; };
}

// Gives the tests their suite name. The tests without a table use the same fixture and call
// startGame themselves.
class ItemEventExports : public EventTable {};

// Plates stack to 100, so 30 onto 80 finds room for 20 and leaves 10. For 100 onto 40, a swap and
// a top-up by 60 end in the same contents, so that row holds for either. Category locks count in
// both directions of a swap: coal cannot leave the fuel storage if ore would come back in its
// place. They are reported to the local player, while slot locks refuse without a message. Slot 4
// is the first index past the storage's four slots.
TEST_F(ItemEventExports, MovesBetweenTwoInventories) {
    // A row that ends after its contents still checks the rest: EventCase then expects no message,
    // no owner told and no building notice. Owners are told source first, and a move within one
    // inventory tells its owner twice.
    run({
        {"onto an empty slot the whole stack moves", {{'P', 0, ORE, 30}}, moveEvent('P', 0, 'S', 1),
         {{'S', 1, ORE, 30}}, {}, "PS"},
        {"a full stack onto a partial one swaps them", {{'P', 0, PLATE, 100}, {'S', 0, PLATE, 40}},
         moveEvent('P', 0, 'S', 0), {{'P', 0, PLATE, 40}, {'S', 0, PLATE, 100}}, {}, "PS"},
        {"30 onto 80 moves 20 and 10 stay", {{'P', 0, PLATE, 30}, {'S', 0, PLATE, 80}}, moveEvent('P', 0, 'S', 0),
         {{'P', 0, PLATE, 10}, {'S', 0, PLATE, 100}}, {}, "PS"},
        {"30 onto 60 moves all", {{'P', 0, PLATE, 30}, {'S', 0, PLATE, 60}}, moveEvent('P', 0, 'S', 0),
         {{'S', 0, PLATE, 90}}, {}, "PS"},
        {"two different items swap", {{'P', 0, ORE, 30}, {'S', 0, PLATE, 7}}, moveEvent('P', 0, 'S', 0),
         {{'P', 0, PLATE, 7}, {'S', 0, ORE, 30}}, {}, "PS"},
        {"within one inventory", {{'P', 3, ORE, 30}}, moveEvent('P', 3, 'P', 7), {{'P', 7, ORE, 30}}, {}, "PP"},
        {"a category lock refuses: 1008 to the local player", {{'P', 0, ORE, 30}}, moveEvent('P', 0, 'S', 0),
         {{'P', 0, ORE, 30}}, {PlayerMessage::CATEGORY_LOCK_REFUSES}, "", 0, 0, storageLock(CategoryLockKind::SOLID_FUEL)},
        {"the refusal is silent in mode 0", {{'P', 0, ORE, 30}}, moveEvent('P', 0, 'S', 0, 0), {{'P', 0, ORE, 30}}, {},
         "", 0, 0, storageLock(CategoryLockKind::SOLID_FUEL)},
        {"another player's refusal is not shown here", {{'P', 0, ORE, 30}}, moveEvent('P', 0, 'S', 0, 1, OTHER),
         {{'P', 0, ORE, 30}}, {}, "", 0, 0, storageLock(CategoryLockKind::SOLID_FUEL)},
        {"a swap the origin's lock refuses", {{'P', 0, ORE, 3}, {'S', 0, COAL, 5}}, moveEvent('S', 0, 'P', 0),
         {{'P', 0, ORE, 3}, {'S', 0, COAL, 5}}, {PlayerMessage::CATEGORY_LOCK_REFUSES}, "", 0, 0,
         storageLock(CategoryLockKind::SOLID_FUEL)},
        {"the lock lets its category in", {{'P', 0, COAL, 5}}, moveEvent('P', 0, 'S', 0), {{'S', 0, COAL, 5}}, {},
         "PS", 0, 0, storageLock(CategoryLockKind::SOLID_FUEL)},
        {"an empty slot locked to another item takes nothing, silently", {{'P', 0, ORE, 30}},
         moveEvent('P', 0, 'S', 2), {{'P', 0, ORE, 30}}, {}, "", 0, 0,
         [](EventWorld& w) { w.storage.slots[2].lockedItemTemplate = item(PLATE); }},
        {"a swap into a slot locked to its own item does not happen", {{'P', 0, ORE, 30}, {'S', 2, PLATE, 4}},
         moveEvent('P', 0, 'S', 2), {{'P', 0, ORE, 30}, {'S', 2, PLATE, 4}}, {}, "", 0, 0,
         [](EventWorld& w) { w.storage.slots[2].lockedItemTemplate = item(PLATE); }},
        {"a locked slot does not move", {{'P', 0, ORE, 30}}, moveEvent('P', 0, 'S', 0), {{'P', 0, ORE, 30}}, {}, "", 0,
         0, [](EventWorld& w) { w.player.slots[0].isLocked = 1; }},
        {"a slot index past the slots does nothing", {{'P', 0, ORE, 30}}, moveEvent('P', 0, 'S', 4),
         {{'P', 0, ORE, 30}}},
        {"an unknown mode answers true and changes nothing", {{'P', 0, ORE, 30}}, moveEvent('P', 0, 'S', 0, 3),
         {{'P', 0, ORE, 30}}},
    });
}

// Ore stacks to 50, so splitting 20 onto 45 moves 5 and leaves 35 of 40. Unlike a move, a split
// never swaps, never takes the whole stack and does not ask the category lock. Quick move tops up
// before it opens a new slot: 30 onto 45 puts 5 there and 25 in the next slot. Message 1014
// belongs to the case where nothing fits; when 10 of 30 fit, the other 20 stay without a word.
TEST_F(ItemEventExports, SplitsAndQuickMoves) {
    run({
        {"splitting a whole stack does nothing", {{'P', 0, ORE, 10}}, splitEvent('P', 0, 'S', 0, 10),
         {{'P', 0, ORE, 10}}},
        {"splitting 9 of 10 leaves 1", {{'P', 0, ORE, 10}}, splitEvent('P', 0, 'S', 0, 9),
         {{'P', 0, ORE, 1}, {'S', 0, ORE, 9}}, {}, "PS"},
        {"a split onto the item is cut to the room", {{'P', 0, ORE, 40}, {'S', 0, ORE, 45}},
         splitEvent('P', 0, 'S', 0, 20), {{'P', 0, ORE, 35}, {'S', 0, ORE, 50}}, {}, "PS"},
        {"a split onto another item does nothing", {{'P', 0, ORE, 40}, {'S', 0, PLATE, 5}},
         splitEvent('P', 0, 'S', 0, 20), {{'P', 0, ORE, 40}, {'S', 0, PLATE, 5}}},
        {"a split passes a category lock by", {{'P', 0, ORE, 10}}, splitEvent('P', 0, 'S', 0, 5),
         {{'P', 0, ORE, 5}, {'S', 0, ORE, 5}}, {}, "PS", 0, 0, storageLock(CategoryLockKind::SOLID_FUEL)},
        {"quick move into a full inventory: 1014", {{'P', 0, ORE, 10}, {'S', 0, PLATE, 100}, {'S', 1, PLATE, 100},
          {'S', 2, PLATE, 100}, {'S', 3, PLATE, 100}},
         quickMoveEvent('S', 'P', 0),
         {{'P', 0, ORE, 10}, {'S', 0, PLATE, 100}, {'S', 1, PLATE, 100}, {'S', 2, PLATE, 100}, {'S', 3, PLATE, 100}},
         {PlayerMessage::QUICK_MOVE_NO_ROOM}},
        {"and silently in mode 0", {{'P', 0, ORE, 10}, {'S', 0, PLATE, 100}, {'S', 1, PLATE, 100},
          {'S', 2, PLATE, 100}, {'S', 3, PLATE, 100}},
         quickMoveEvent('S', 'P', 0, 0),
         {{'P', 0, ORE, 10}, {'S', 0, PLATE, 100}, {'S', 1, PLATE, 100}, {'S', 2, PLATE, 100}, {'S', 3, PLATE, 100}}},
        {"quick move tops up, then fills an empty slot", {{'P', 0, ORE, 30}, {'S', 0, ORE, 45}},
         quickMoveEvent('S', 'P', 0), {{'S', 0, ORE, 50}, {'S', 1, ORE, 25}}, {}, "PS"},
        {"quick move moves what fits and the rest stays",
         {{'P', 0, ORE, 30}, {'S', 0, PLATE, 100}, {'S', 1, PLATE, 100}, {'S', 2, PLATE, 100}, {'S', 3, ORE, 40}},
         quickMoveEvent('S', 'P', 0),
         {{'P', 0, ORE, 20}, {'S', 0, PLATE, 100}, {'S', 1, PLATE, 100}, {'S', 2, PLATE, 100}, {'S', 3, ORE, 50}}, {},
         "PS"},
    });
}

// Quick insert without a category lock is led by what the target already holds, so plates stay
// behind when the storage has only ore. With the lock it also fills empty slots: 15 and 10 coal
// become 20 and 5, as coal stacks to 20. In the second row the full plate slot comes first and
// ends the event, so the ore stays although slot 1 has room for 40. Quick take needs no matching
// kind in the taker's slots.
TEST_F(ItemEventExports, QuickInsertsAndTakes) {
    run({
        {"without a category lock only the kinds the target holds are topped up",
         {{'P', 0, ORE, 30}, {'P', 1, PLATE, 20}, {'S', 0, ORE, 10}}, quickInsertEvent('S', 'P'),
         {{'P', 1, PLATE, 20}, {'S', 0, ORE, 40}}, {}, "PS"},
        {"a target slot without room ends it, later ones are not reached",
         {{'P', 0, ORE, 30}, {'P', 1, PLATE, 5}, {'S', 0, PLATE, 100}, {'S', 1, ORE, 10}, {'S', 2, COAL, 20},
          {'S', 3, COAL, 20}},
         quickInsertEvent('S', 'P'),
         {{'P', 0, ORE, 30}, {'P', 1, PLATE, 5}, {'S', 0, PLATE, 100}, {'S', 1, ORE, 10}, {'S', 2, COAL, 20},
          {'S', 3, COAL, 20}}},
        {"a category-locked target takes everything its lock lets in",
         {{'P', 0, ORE, 30}, {'P', 1, COAL, 15}, {'P', 2, COAL, 10}}, quickInsertEvent('S', 'P'),
         {{'P', 0, ORE, 30}, {'S', 0, COAL, 20}, {'S', 1, COAL, 5}}, {}, "PS", 0, 0,
         storageLock(CategoryLockKind::SOLID_FUEL)},
        {"quick take takes every kind", {{'S', 0, ORE, 30}, {'S', 2, BADGE, 2}}, quickTakeEvent('P', 'S'),
         {{'P', 0, ORE, 30}, {'P', 1, BADGE, 2}}, {}, "SP"},
        {"quick take leaves what does not fit",
         {{'P', 0, ORE, 20}, {'P', 1, PLATE, 3}, {'S', 0, PLATE, 100}, {'S', 1, PLATE, 100}, {'S', 2, PLATE, 100},
          {'S', 3, ORE, 45}},
         quickTakeEvent('S', 'P'),
         {{'P', 0, ORE, 15}, {'P', 1, PLATE, 3}, {'S', 0, PLATE, 100}, {'S', 1, PLATE, 100}, {'S', 2, PLATE, 100},
          {'S', 3, ORE, 50}},
         {}, "PS"},
        {"locked slots are neither given nor filled", {{'S', 0, ORE, 30}, {'S', 1, PLATE, 4}},
         quickTakeEvent('P', 'S'), {{'P', 0, PLATE, 4}, {'S', 0, ORE, 30}}, {}, "SP", 0, 0,
         [](EventWorld& w) { w.storage.slots[0].isLocked = 1; }},
    });
}

// The removal rule looks at the slot before the event: destroying one of one keepsake is refused,
// destroying two of two is not. A refusal by rule tells nobody, whereas asking for 6 of 5 changes
// nothing and still tells the owner. Destroy all goes through the slots and skips locked ones, so
// 30 and 5 go, 7 stay, and the owner is told once.
TEST_F(ItemEventExports, DestroysByRemovalRule) {
    run({
        {"destroy takes the count", {{'P', 0, ORE, 30}}, destroyEvent('P', 0, 10), {{'P', 0, ORE, 20}}, {}, "P"},
        {"more than the slot holds: nothing, the owner is told anyway", {{'P', 0, ORE, 5}}, destroyEvent('P', 0, 6),
         {{'P', 0, ORE, 5}}, {}, "P"},
        {"the last keepsake stays", {{'P', 0, KEEPSAKE, 1}}, destroyEvent('P', 0, 1), {{'P', 0, KEEPSAKE, 1}}},
        {"two keepsakes in one slot both go", {{'P', 0, KEEPSAKE, 2}}, destroyEvent('P', 0, 2), {}, {}, "P"},
        {"a badge is never destroyed", {{'P', 0, BADGE, 3}}, destroyEvent('P', 0, 1), {{'P', 0, BADGE, 3}}},
        {"an empty slot: nothing, nobody told", {}, destroyEvent('P', 4, 1), {}},
        {"destroy all takes every unlocked one", {{'P', 0, ORE, 30}, {'P', 3, ORE, 5}, {'P', 4, ORE, 7}},
         destroyAllEvent('P', ORE), {{'P', 4, ORE, 7}}, {}, "P", 0, 0,
         [](EventWorld& w) { w.player.slots[4].isLocked = 1; }},
        {"destroy all spares keepsakes and badges", {{'P', 0, KEEPSAKE, 5}, {'P', 1, BADGE, 5}},
         [](EventWorld& w) {
             // Here all five keepsakes stay, not just the last one as with a single destroy. Both
             // calls form one event, so the row also shows that neither tells the owner.
             itemDestroyAllEvent_wrapper(w.player.entityId, KEEPSAKE, PLAYER, 1);
             itemDestroyAllEvent_wrapper(w.player.entityId, BADGE, PLAYER, 1);
         },
         {{'P', 0, KEEPSAKE, 5}, {'P', 1, BADGE, 5}}},
    });
}

TEST_F(ItemEventExports, MissingParticipantsAreLoggedAndAnsweredFalse) {
    startGame();
    QuorInventory& player = inventoryOf(PLAYER);
    put(player, 0, ORE, 30);
    // NOBODY is 0xDEAD, which the log line below prints in decimal as 57005.
    EXPECT_FALSE(itemMoveEvent_wrapper(player.entityId, 0, player.entityId, 1, NOBODY, 1));
    EXPECT_EQ(log.count("itemMoveEvent_wrapper: could not retrieve character for hash 57005!", 2), 1u);
    // The player is the taker here and 777 the source, so the lookup of the source is what fails.
    EXPECT_FALSE(itemQuickTakeEvent_wrapper(player.entityId, 777, PLAYER, 1));
    EXPECT_EQ(log.count("[CRITICAL] getInventoryByEntityId: inventory(777) does not exist!", 0), 1u);
    // The last argument 1 asks for the mirror. This game was started without visual inventories,
    // so there is none, and the real slot must not be used in its place.
    itemDestroyEvent_wrapper(0, player.entityId, 0, 1, 1);
    EXPECT_EQ(log.count("_getInternalInventoryByEntityId: visual inventory doesn't exist", 2), 1u);
    itemDestroyAllEvent_wrapper(player.entityId, UNKNOWN_ITEM, PLAYER, 1);
    // Covers both destroy calls above: neither the absent mirror nor the unknown item may cost the
    // player any ore.
    EXPECT_EQ(player.slots[0].itemCount, 30u);
    // A slot moved onto itself is a caller's fault, logged.
    EXPECT_TRUE(itemMoveEvent_wrapper(player.entityId, 0, player.entityId, 0, PLAYER, 1));
    // The skipped move still answered true, so the log line is the only sign of it.
    EXPECT_EQ(log.count("Inventory and slot are the same. This should never happen. Skipping move.", 2), 1u);
    EXPECT_EQ(player.slots[0].itemCount, 30u);
}

TEST_F(ItemEventExports, Mode2ChangesOnlyTheMirrorsUntilTheSimulationCatchesUp) {
    startGame(true);
    QuorInventory& player = inventoryOf(PLAYER);
    QuorInventory& crate = storage(4);
    // The ore has to be there before the mirrors are created, because they start from the contents
    // of that moment: the expectations below need 30 ore in the player's mirror.
    ASSERT_TRUE(inventoryManager_tryAddItemAtAnyPosition(player.entityId, ORE, 30, 0));
    // Without the mirrors there is nothing to predict on.
    EXPECT_FALSE(itemMoveEvent_wrapper(player.entityId, 0, crate.entityId, 2, PLAYER, ItemEventMode::VISUAL));
    player.createVisualInventory();
    crate.createVisualInventory();

    EXPECT_TRUE(itemMoveEvent_wrapper(player.entityId, 0, crate.entityId, 2, PLAYER, ItemEventMode::VISUAL));
    // Splits the predicted stack, which exists only in the crate's mirror: 30 arrived there in
    // slot 2, 10 go on to the player's slot 5 and 20 remain.
    itemSplitStackEvent_wrapper(crate.entityId, 2, player.entityId, 5, 10, PLAYER, 0);
    EXPECT_EQ(crate.visualInventory->slots[2].itemCount, 20u);
    EXPECT_EQ(player.visualInventory->slots[5].itemCount, 10u);
    // The real ore has not moved, and the real crate is still empty.
    EXPECT_EQ(player.slots[0].itemCount, 30u);
    EXPECT_EQ(crate.totalItemCount, 0);
    // Predictions tell no owner. The list has been empty since the game began, so adding the ore
    // is covered too.
    EXPECT_TRUE(changed().empty());

    // The simulation moves elsewhere than predicted: the crate's mirror takes the simulated
    // state, the player's (whose changed slot agrees) keeps its prediction of the split.
    EXPECT_TRUE(itemMoveEvent_wrapper(player.entityId, 0, crate.entityId, 3, PLAYER, ItemEventMode::SIMULATED));
    EXPECT_EQ(crate.visualInventory->slots[2].itemCount, 0u);
    EXPECT_EQ(crate.visualInventory->slots[3].itemCount, 30u);
    // The two mirrors now show 40 ore together, 30 in the crate and 10 with the player, though
    // only 30 exist. The simulated split below settles the difference.
    EXPECT_EQ(player.visualInventory->slots[5].itemCount, 10u);
    itemSplitStackEvent_wrapper(crate.entityId, 3, player.entityId, 5, 10, PLAYER, 1);
    EXPECT_EQ(crate.visualInventory->slots[3].itemCount, 20u);
    EXPECT_EQ(player.slots[5].itemCount, 10u);
    // Still 10 and not 20: the simulated split confirms the prediction instead of being added to
    // it.
    EXPECT_EQ(player.visualInventory->slots[5].itemCount, 10u);
    EXPECT_EQ(player.visualInventory->totalItemCount, 10);
}

using ItemEventExportsOwnProcess = ItemEventExports;

// The full report is written once per process, so this test needs a process in which no earlier
// move has used it up. The separate suite name lets it be selected on its own.
TEST_F(ItemEventExportsOwnProcess, ABrokenTotalIsReportedOnceWithTheInventoriesAndTheMoveGoesOn) {
    startGame();
    QuorInventory& player = inventoryOf(PLAYER);
    QuorInventory& crate = storage(4);
    put(player, 0, ORE, 30);
    // The total now says 35 while the slots hold 30. Only the sum is wrong, so the move itself
    // still has a sound stack to work on.
    player.totalItemCount += 5;
    EXPECT_TRUE(itemMoveEvent_wrapper(player.entityId, 0, crate.entityId, 1, PLAYER, 1));
    // The whole stack arrives: the check reports the mismatch but does not stop the move.
    EXPECT_EQ(crate.slots[1].itemCount, 30u);
    EXPECT_EQ(log.count("Attempting to move item from slot:0 to slot:1", 0), 1u);
    EXPECT_EQ(log.count("Inventories are different.", 0), 1u);
    EXPECT_EQ(log.count("Source Inv:", 0), 1u);
    EXPECT_EQ(log.count("Target Inv:", 0), 1u);
    EXPECT_EQ(log.count("Inventory validation error.", 2), 1u);
    EXPECT_EQ(log.count("Move Type:TargetSlotIsEmpty", 0), 1u);
    EXPECT_EQ(log.count("item move event item count issue", 2), 1u);
    // Once per process: the next broken move repeats only its own count issue.
    EXPECT_TRUE(itemMoveEvent_wrapper(crate.entityId, 1, player.entityId, 2, PLAYER, 1));
    // Still 1 after the second broken move, while the short count issue goes up to 2.
    EXPECT_EQ(log.count("Inventory validation error.", 2), 1u);
    EXPECT_EQ(log.count("item move event item count issue", 2), 2u);
}

}  // namespace
}  // namespace itemeventtest
