// Item-buffer slots: capacity, locks, adding, the quick insert and take that buildings
// call, the savegame record; and the item-buffer events through their exports.
#include "items/ItemBufferSlotData.h"
#include "items/ItemEventTestSupport.h"

namespace itemeventtest {
namespace {

// Tests building slots at two levels: first a slot's own operations, called directly on local
// slots and the player's inventory, then the exported events that move items between inventories
// and buildings. The slot tests need a started game for item templates and characters, which SetUp
// provides. For the events, small helper functions build callables that a table row carries until
// run() has a world to apply them to. Each row gives the starting slots, the event and the
// expected slots, with messages and notices where they matter. Throughout, a positive maxItemCount
// counts items and a negative one counts stacks.
class ItemBufferSlots : public ItemEventTest {
protected:
    void SetUp() override {
        ItemEventTest::SetUp();
        startGame();
    }
};

// A limit of -2 means two stacks, so ORE gets 2 * 50 = 100, while 20 means 20 items of either
// kind. -655 stacks of PLATE give 65,500 and still fit; -700 would give 70,000 and is capped at
// 65,535. The -32768 row matters because its positive value does not exist in 16 bits, so the sign
// must be changed in a wider type.
TEST_F(ItemBufferSlots, CapacityIsItemsOrStacksWithoutWrapAndAtMost65535) {
    struct Case {
        int16_t maxItemCount;
        uint64_t item;
        uint32_t capacity;
    };
    // ORE has a stack of 50, PLATE 100. In 16 bits -700 stacks of 100 would wrap to 4,464.
    const Case cases[] = {
        {-2, ORE, 100},   {20, ORE, 20},        {20, PLATE, 20},      {-1, PLATE, 100},
        {0, ORE, 0},      {-655, PLATE, 65500}, {-700, PLATE, 65535}, {-32768, ORE, 65535},
        {32767, ORE, 32767},
    };
    for (const Case& c : cases) {
        ItemBufferSlot slot;
        slot.maxItemCount = c.maxItemCount;
        EXPECT_EQ(slot.capacityFor(item(c.item)), c.capacity) << c.maxItemCount << " of " << c.item;
    }
    ItemBufferSlot slot;
    slot.maxItemCount = -700;
    // Filling the slot to the cap in one call shows that the stored count can hold 65,535 and that
    // the room then comes out as 0, not as a wrapped number.
    EXPECT_EQ(slot.addItems(item(PLATE), 65535, false), 65535u);
    EXPECT_EQ(slot.itemCount, 65535u);
    EXPECT_EQ(slot.roomFor(item(PLATE)), 0u);
}

TEST_F(ItemBufferSlots, LocksAcceptTheirItemOrCategoryOnly) {
    ItemBufferSlot slot;
    // A limit of 0 is reported and the slot ends up at -1, one stack, but the lock itself still
    // applies: room for 50 ORE and none for PLATE.
    slot.setLockState(0, item(ORE), 0, 0, 0);
    EXPECT_EQ(log.count("ItemBufferSlot::setLockState: maxItemCount cannot be 0", 2), 1u);
    EXPECT_EQ(slot.maxItemCount, -1);
    EXPECT_EQ(slot.roomFor(item(ORE)), 50u);
    EXPECT_EQ(slot.roomFor(item(PLATE)), 0u);

    // Both locks at once: refused, the slot keeps its state and its items.
    put(slot, ORE, 5);
    // The limit of 10 in the refused call must not get through either, so the slot stays at -1
    // with its 5 ORE.
    slot.setLockState(10, item(ORE), CategoryLockKind::SOLID_FUEL, 0, 0);
    EXPECT_EQ(log.count("ItemBufferSlot::setLockState: invalid call, can only lock to template or category!", 2), 1u);
    EXPECT_EQ(slot.maxItemCount, -1);
    EXPECT_EQ(slot.itemCount, 5u);

    // A new lock discards the items held.
    slot.setLockState(-3, nullptr, CategoryLockKind::SOLID_FUEL, ItemBufferSlotFlag::NO_PLAYER_TAKE, 7);
    EXPECT_EQ(slot.itemTemplate, nullptr);
    EXPECT_EQ(slot.itemCount, 0u);
    EXPECT_EQ(slot.genericData01, 7);
    // Three stacks of COAL make 60, so its stack is 20. ORE is outside the category and gets no
    // room, although the earlier lock was to ORE.
    EXPECT_EQ(slot.roomFor(item(COAL)), 60u);
    EXPECT_EQ(slot.roomFor(item(ORE)), 0u);

    // 40,000 exceeds what a signed 16-bit limit can hold. It is cut to 32,767 and not wrapped,
    // since a wrapped value would be negative and read as stacks. The call also resets
    // genericData01, which was 7.
    slot.setSlotStateWithFixedMaxItemCount(40000, nullptr, 0, 0);
    EXPECT_EQ(log.count("ItemBufferSlot::setSlotStateWithFixedMaxItemCount: maxItemCount is too high, "
                        "sint16::max() is limit.",
                        2),
              1u);
    EXPECT_EQ(slot.maxItemCount, 32767);
    EXPECT_EQ(slot.genericData01, 0);
}

TEST_F(ItemBufferSlots, AddsWholeOrPartAndHoldsOneItem) {
    ItemBufferSlot slot;
    slot.setLockState(20, nullptr, 0, 0, 0);
    // The last argument allows a partial add. Without it, 30 into a slot for 20 adds nothing; with
    // it, 20 go in. The return value is the number added, so callers can tell how many items are
    // left over.
    EXPECT_EQ(slot.addItems(item(ORE), 30, false), 0u);
    EXPECT_EQ(slot.itemCount, 0u);
    EXPECT_EQ(slot.addItems(item(ORE), 30, true), 20u);
    EXPECT_EQ(slot.addItems(item(ORE), 1, true), 0u);
    slot.removeItems(5);
    // Five places are free, but the slot still holds 15 ORE and a slot takes one kind of item at a
    // time.
    EXPECT_EQ(slot.addItems(item(PLATE), 1, true), 0u);
    // Removing the last items must clear the template as well, or the slot would go on refusing
    // PLATE.
    slot.removeItems(15);
    EXPECT_EQ(slot.itemTemplate, nullptr);
    EXPECT_EQ(slot.addItems(item(PLATE), 1, true), 1u);
    EXPECT_EQ(slot.addItems(nullptr, 1, true), 0u);
}

TEST_F(ItemBufferSlots, QuickInsertTakesTheLowestInventorySlotFirstThenOnlyThatItem) {
    QuorInventory& player = inventoryOf(PLAYER);
    // The ORE is placed first but in the higher slot, so the result shows that slot order decides
    // and not the order of placing.
    put(player, 2, ORE, 30);
    put(player, 0, PLATE, 10);
    ItemBufferSlot slot;
    slot.setLockState(-1, nullptr, 0, 0, 0);
    EXPECT_TRUE(slot.takeItemsFromInventory(character(PLAYER)));
    EXPECT_EQ(slot.itemTemplate, item(PLATE));
    EXPECT_EQ(slot.itemCount, 10u);
    EXPECT_EQ(player.slots[2].itemCount, 30u);
    // 40 items less the 10 PLATE taken; the ORE in slot 2 is not touched, as the slot now holds
    // PLATE.
    EXPECT_EQ(player.totalItemCount, 30);

    // A slot holding an item takes as much of it as it has room for, from anywhere.
    ItemBufferSlot ore;
    ore.setLockState(45, nullptr, 0, 0, 0);
    put(ore, ORE, 5);
    put(player, 7, ORE, 20);
    // The slot has room for 45 - 5 = 40, and the player holds 30 + 20 = 50 ORE in two slots, so
    // one call draws on both and leaves 10.
    EXPECT_TRUE(ore.takeItemsFromInventory(character(PLAYER)));
    EXPECT_EQ(ore.itemCount, 45u);
    EXPECT_EQ(player.countItemsOfTemplate(item(ORE)), 10u);
    // The slot is full now, so nothing moves and the result is false.
    EXPECT_FALSE(ore.takeItemsFromInventory(character(PLAYER)));

    ItemBufferSlot closed;
    closed.setLockState(-1, nullptr, 0, ItemBufferSlotFlag::NO_PLAYER_INSERT, 0);
    EXPECT_FALSE(closed.takeItemsFromInventory(character(PLAYER)));
    // After all the takes above, the stored total must still equal what the slots hold.
    EXPECT_TRUE(player._revalidateTotalItemCount(false));
}

TEST_F(ItemBufferSlots, QuickTakeMovesWhatFitsAndReportsAFullInventory) {
    QuorInventory& player = inventoryOf(PLAYER);
    for (uint32_t i = 0; i < player.slotCount; ++i) {
        put(player, i, PLATE, 100);
    }
    // Slot 4 is the only place left for ORE: 40 of 50 leaves room for 10, so 25 in the building
    // slot drop to 15.
    put(player, 4, ORE, 40);
    ItemBufferSlot slot;
    slot.setLockState(-2, nullptr, 0, 0, 0);
    put(slot, ORE, 25);
    uint8_t full = 0;
    EXPECT_TRUE(slot.moveItemsToInventory(character(PLAYER), &full));
    // A partial move is a success, and full stays 0 even though 15 items were left behind. Only
    // the next call, which can move nothing at all, sets it.
    EXPECT_EQ(full, 0);
    EXPECT_EQ(slot.itemCount, 15u);
    EXPECT_EQ(player.slots[4].itemCount, 50u);
    EXPECT_FALSE(slot.moveItemsToInventory(character(PLAYER), &full));
    EXPECT_EQ(full, 1);
    EXPECT_EQ(slot.itemCount, 15u);
    slot.flags = ItemBufferSlotFlag::NO_PLAYER_TAKE;
    // Reset because the previous call left it at 1. A slot closed to the player must fail without
    // claiming that the inventory is full.
    full = 0;
    EXPECT_FALSE(slot.moveItemsToInventory(character(PLAYER), &full));
    EXPECT_EQ(full, 0);
}

// The record holds template ids where the slot holds pointers, so loading has to look each id up
// again and cope with ids that no longer exist.
TEST_F(ItemBufferSlots, SavegameRecordRoundTripsAndDropsWhatNoLongerExists) {
    ItemBufferSlot slot;
    slot.setLockState(-2, item(ORE), 0, ItemBufferSlotFlag::NO_PLAYER_INSERT, 9);
    put(slot, ORE, 33);
    ItemBufferSlotData record;
    slot.toSavegame(record);
    EXPECT_EQ(record.lockedTemplateId, ORE);
    EXPECT_EQ(record.itemTemplateId, ORE);
    EXPECT_EQ(record._maxItemCountData, -2);
    EXPECT_EQ(record.itemCount, 33u);
    EXPECT_EQ(record.flags, ItemBufferSlotFlag::NO_PLAYER_INSERT);
    EXPECT_EQ(record.genericData01, 9);
    ItemBufferSlot loaded;
    loaded.initFromSavegame(record);
    EXPECT_EQ(loaded.lockedTemplate, item(ORE));
    EXPECT_EQ(loaded.itemTemplate, item(ORE));
    EXPECT_EQ(loaded.maxItemCount, -2);
    EXPECT_EQ(loaded.itemCount, 33u);
    EXPECT_EQ(loaded.flags, ItemBufferSlotFlag::NO_PLAYER_INSERT);
    EXPECT_EQ(loaded.genericData01, 9);

    ItemBufferSlotData empty;
    // A slot without a template must save as id 0 and not fail on the null pointer.
    ItemBufferSlot().toSavegame(empty);
    EXPECT_EQ(empty.itemTemplateId, 0u);
    EXPECT_EQ(empty.itemCount, 0u);

    record.lockedTemplateId = UNKNOWN_ITEM;
    record.itemTemplateId = UNKNOWN_ITEM;
    // Loads into the slot that was filled above, so the old lock, item and count must be
    // overwritten and not just left alone when the lookup fails. The message gives the number of
    // items lost.
    loaded.initFromSavegame(record);
    EXPECT_EQ(loaded.lockedTemplate, nullptr);
    EXPECT_EQ(loaded.itemTemplate, nullptr);
    EXPECT_EQ(loaded.itemCount, 0u);
    EXPECT_EQ(log.count("ItemBufferSlot::initFromSavegame: 33 items of missing item 4242 dropped", 2), 1u);
}

// Direction 0 moves from the inventory slot into building slot bufferSlot, 1 moves the other way,
// so inventorySlot is the source in one case and the target in the other. The lambda copies the
// arguments because it runs after this function has returned.
auto moveBufferEvent(uint32_t inventorySlot, uint32_t bufferSlot, int32_t direction, uint32_t count,
                     uint64_t who = PLAYER) {
    return [=](EventWorld& w) {
        ItemMoveItemBufferEvent_processEvent(who, w.player.entityId, inventorySlot, w.b.id, bufferSlot, direction,
                                             count);
    };
}
// Fixed to slot 0 of both buildings, B as the source and C as the target; a row that needs another
// slot writes its own lambda.
auto bufferToBufferEvent(uint32_t count) {
    return [=](EventWorld& w) { ItemMoveItemBuffer2BufferEvent_processEvent(PLAYER, w.b.id, 0, w.c.id, 0, count); };
}
// slotIdx changes its meaning with direction: for 0 it is the inventory slot to empty into the
// building, for 1 the building slot to empty into the inventory.
auto quickMoveBufferEvent(uint32_t slotIdx, int32_t direction) {
    return [=](EventWorld& w) {
        QuickMoveItemBufferEvent_processEvent(PLAYER, w.player.entityId, w.b.id, slotIdx, direction);
    };
}
// With all set, the item is removed from every slot of the building, and slotIdx and count do not
// limit it: the row that passes slot 0 and count 0 clears slots 0 and 1.
auto bufferDestroyEvent(uint64_t item, uint32_t slotIdx, uint32_t count, HostBool all) {
    return [=](EventWorld& w) { ItemBufferDestroyEvent_processEvent(PLAYER, w.b.id, item, slotIdx, count, all); };
}
// Goes last in a row, to close a slot of building B before the event runs.
auto bFlags(uint32_t slot, uint8_t flags) {
    return [=](EventWorld& w) { w.b.slots[slot].flags = flags; };
}

class ItemBufferEventExports : public EventTable {};

// A request that is too large is cut down, not refused: with 30 ORE held, 30 already in a slot for
// 50 and 100 asked for, 20 move. The same holds on the way out, where a stack of 45 takes 5 and 25
// stay behind. Putting items into a closed slot tells the local player, while taking from one
// fails without a message. The expected lists name just the slots that end up with items.
TEST_F(ItemBufferEventExports, MoveItemsBetweenInventoryAndBuildingSlots) {
    run({
        {"into the building: the least of held, room and count", {{'P', 0, ORE, 30}}, moveBufferEvent(0, 0, 0, 25),
         {{'P', 0, ORE, 5}, {'B', 0, ORE, 25}}, {}, "P", 1},
        {"into a slot with room 20 moves 20", {{'P', 0, ORE, 30}, {'B', 0, ORE, 30}}, moveBufferEvent(0, 0, 0, 100),
         {{'P', 0, ORE, 10}, {'B', 0, ORE, 50}}, {}, "P", 1},
        {"a slot closed to the player: 1016 to the local player", {{'P', 0, ORE, 30}}, moveBufferEvent(0, 0, 0, 5),
         {{'P', 0, ORE, 30}}, {PlayerMessage::SLOT_REFUSES_PLAYER_ITEMS}, "", 0, 0,
         bFlags(0, ItemBufferSlotFlag::NO_PLAYER_INSERT)},
        {"another player's refusal is not shown here", {{'P', 0, ORE, 30}}, moveBufferEvent(0, 0, 0, 5, OTHER),
         {{'P', 0, ORE, 30}}, {}, "", 0, 0, bFlags(0, ItemBufferSlotFlag::NO_PLAYER_INSERT)},
        {"a slot holding another item takes nothing", {{'P', 0, ORE, 30}, {'B', 0, PLATE, 3}},
         moveBufferEvent(0, 0, 0, 5), {{'P', 0, ORE, 30}, {'B', 0, PLATE, 3}}},
        {"out of the building into an empty slot", {{'B', 0, ORE, 30}}, moveBufferEvent(2, 0, 1, 100),
         {{'P', 2, ORE, 30}}, {}, "P", 1},
        {"out of the building onto a partial stack fills it", {{'P', 2, ORE, 45}, {'B', 0, ORE, 30}},
         moveBufferEvent(2, 0, 1, 30), {{'P', 2, ORE, 50}, {'B', 0, ORE, 25}}, {}, "P", 1},
        {"out of the building onto another item does nothing", {{'P', 2, PLATE, 1}, {'B', 0, ORE, 30}},
         moveBufferEvent(2, 0, 1, 30), {{'P', 2, PLATE, 1}, {'B', 0, ORE, 30}}},
        {"out of a slot closed to the player, silently", {{'B', 0, ORE, 30}}, moveBufferEvent(2, 0, 1, 30),
         {{'B', 0, ORE, 30}}, {}, "", 0, 0, bFlags(0, ItemBufferSlotFlag::NO_PLAYER_TAKE)},
        {"a count of 0 does nothing", {{'P', 0, ORE, 30}}, moveBufferEvent(0, 0, 0, 0), {{'P', 0, ORE, 30}}},
        {"a building slot past the building's slots does nothing", {{'P', 0, ORE, 30}}, moveBufferEvent(0, 2, 0, 5),
         {{'P', 0, ORE, 30}}},
    });
}

// A swap ignores the count: asking for 1 exchanges all 10 ORE for all 5 PLATE. It needs both sides
// to accept, so 25 PLATE cannot go to B's slot 1, which takes 20, and then neither side changes.
// Quick move spreads one inventory stack over the building: of 80 PLATE, 10 fill slot 0, 20 fill
// slot 1 and 50 stay, with one notice for each slot filled.
TEST_F(ItemBufferEventExports, MoveBetweenBuildingsQuickMoveAndDestroy) {
    run({
        {"two different items swap whole", {{'B', 0, ORE, 10}, {'C', 0, PLATE, 5}}, bufferToBufferEvent(1),
         {{'B', 0, PLATE, 5}, {'C', 0, ORE, 10}}, {}, "", 1, 1},
        {"no swap with a slot locked to its item", {{'B', 0, ORE, 10}, {'C', 0, PLATE, 5}}, bufferToBufferEvent(1),
         {{'B', 0, ORE, 10}, {'C', 0, PLATE, 5}}, {}, "", 0, 0,
         [](EventWorld& w) { w.c.slots[0].lockedTemplate = item(PLATE); }},
        {"no swap when the other's items do not fit", {{'B', 1, ORE, 10}, {'C', 0, PLATE, 25}},
         [](EventWorld& w) { ItemMoveItemBuffer2BufferEvent_processEvent(PLAYER, w.b.id, 1, w.c.id, 0, 1); },
         {{'B', 1, ORE, 10}, {'C', 0, PLATE, 25}}},
        {"the same item moves the least of room and count", {{'B', 0, ORE, 30}, {'C', 0, ORE, 40}},
         bufferToBufferEvent(30), {{'B', 0, ORE, 20}, {'C', 0, ORE, 50}}, {}, "", 1, 1},
        {"a target closed to the player: 1016", {{'B', 0, ORE, 30}}, bufferToBufferEvent(5), {{'B', 0, ORE, 30}},
         {PlayerMessage::SLOT_REFUSES_PLAYER_ITEMS}, "", 0, 0,
         [](EventWorld& w) { w.c.slots[0].flags = ItemBufferSlotFlag::NO_PLAYER_INSERT; }},
        {"quick move out of a building slot", {{'B', 1, PLATE, 20}}, quickMoveBufferEvent(1, 1), {{'P', 0, PLATE, 20}},
         {}, "P", 1},
        {"quick move into every building slot that takes it, in order", {{'P', 0, PLATE, 80}, {'B', 0, PLATE, 90}},
         quickMoveBufferEvent(0, 0), {{'P', 0, PLATE, 50}, {'B', 0, PLATE, 100}, {'B', 1, PLATE, 20}}, {}, "P", 2},
        {"quick move passes closed slots by", {{'P', 0, PLATE, 80}}, quickMoveBufferEvent(0, 0),
         {{'P', 0, PLATE, 60}, {'B', 1, PLATE, 20}}, {}, "P", 1, 0, bFlags(0, ItemBufferSlotFlag::NO_PLAYER_INSERT)},
        {"destroy from one slot", {{'B', 0, ORE, 30}}, bufferDestroyEvent(ORE, 0, 10, 0), {{'B', 0, ORE, 20}}, {}, "",
         1},
        {"destroy all, badges too", {{'B', 0, BADGE, 3}, {'B', 1, BADGE, 2}}, bufferDestroyEvent(BADGE, 0, 0, 1), {},
         {}, "", 1},
        {"destroy in a slot past the building's does nothing, not even the notice", {{'B', 0, ORE, 30}},
         bufferDestroyEvent(ORE, 2, 10, 0), {{'B', 0, ORE, 30}}},
    });
}

TEST_F(ItemBufferEventExports, CountsByItemAndIgnoresUnknownBuildingsAndCharacters) {
    // The table tests leave this to run(); here the exports are called directly, so the game must
    // be started first.
    startGame();
    TestBuilding& b = building(3);
    put(b.slots[0], ORE, 7);
    put(b.slots[2], ORE, 5);
    put(b.slots[1], PLATE, 9);
    // Adds up slots 0 and 2, 7 + 5, and passes over the PLATE between them. An item the building
    // lacks and a building id that does not exist both count as 0.
    EXPECT_EQ(itemBuffer_countByItemTemplate(b.id, ORE), 12u);
    EXPECT_EQ(itemBuffer_countByItemTemplate(b.id, COAL), 0u);
    EXPECT_EQ(itemBuffer_countByItemTemplate(12345, ORE), 0u);
    QuorInventory& player = inventoryOf(PLAYER);
    put(player, 0, ORE, 30);
    // The first call names a building that does not exist, the second a character that does not
    // exist. The checks after them cover both: the ORE stays in the inventory and the building
    // gets no notice.
    ItemMoveItemBufferEvent_processEvent(PLAYER, player.entityId, 0, 12345, 0, 0, 5);
    ItemMoveItemBufferEvent_processEvent(NOBODY, player.entityId, 0, b.id, 0, 0, 5);
    EXPECT_EQ(log.count("ItemMoveItemBufferEvent_processEvent: could not retrieve character for hash 57005!", 2), 1u);
    EXPECT_EQ(player.slots[0].itemCount, 30u);
    EXPECT_EQ(b.notices, 0);
}

}  // namespace
}  // namespace itemeventtest
