// Dropped items through their exports: a drop files a stack with the chunk it lies in and
// shows it while the chunk is visible; pick-ups take what fits and update or remove the
// stack; removal rules, mirrors, buildings' slots and refusals.
#include <limits>

#include "items/DroppedItem.h"
#include "items/ItemEventTestSupport.h"
#include "tests/world/ChunkTestSupport.h"

namespace itemeventtest {
namespace {

constexpr int64_t BLOCK = 10000;

class DroppedItemEvents : public ItemEventTest {
protected:
    void SetUp() override {
        ItemEventTest::SetUp();
        startGame();
        origin = insertTestChunk(0, 0);
        origin->isVisible = 1;
        west = insertTestChunk(-1, 0);
        west->isVisible = 1;
        takeEvents();
    }

    void drop(uint32_t slotIdx, uint32_t count, int64_t x = 3 * BLOCK, int64_t z = 4 * BLOCK, uint64_t claimed = 0) {
        ItemDropEvent_processEvent(0, inventoryOf(PLAYER).entityId, slotIdx, count, claimed, x, 70 * BLOCK, z, 0);
    }
    void pickUp(const DroppedItem& item, uint64_t who = PLAYER) {
        DroppedItemInteractionEvent_processEvent(who, item.id, item.chunkId);
    }

    // The chunk's stacks in id order.
    static std::vector<DroppedItem*> stacks(const chunk_t* chunk) {
        std::vector<DroppedItem*> items;
        for (const auto& [id, item] : chunk->map_droppedItems) {
            items.push_back(item);
        }
        return items;
    }

    static void expectEvent(const PollingEvent& event, const DroppedItem& item, uint64_t itemId, uint32_t count,
                            uint8_t state, bool withPosition) {
        EXPECT_EQ(event.kind, PollingEventKind::DROPPED_ITEM);
        EXPECT_EQ(event.get<uint64_t>(8), item.id);
        EXPECT_EQ(event.get<uint64_t>(16), item.chunkId);
        EXPECT_EQ(event.get<uint64_t>(24), itemId);
        EXPECT_EQ(event.get<int64_t>(32), withPosition ? item.x_fpm : 0);
        EXPECT_EQ(event.get<int64_t>(40), withPosition ? item.y_fpm : 0);
        EXPECT_EQ(event.get<int64_t>(48), withPosition ? item.z_fpm : 0);
        EXPECT_EQ(event.get<int32_t>(56), static_cast<int32_t>(count));
        EXPECT_EQ(event.get<uint8_t>(60), state);
    }

    chunk_t* origin = nullptr;
    chunk_t* west = nullptr;
};

TEST_F(DroppedItemEvents, ADropLiesInItsChunkAndIsShownWithEveryField) {
    QuorInventory& player = inventoryOf(PLAYER);
    put(player, 0, ORE, 30);
    // The claimed item plays no part: the stack is of the slot's own item.
    drop(0, 20, 15 * BLOCK / 10, 25 * BLOCK / 10, PLATE);
    EXPECT_EQ(player.slots[0].itemCount, 10u);
    EXPECT_EQ(player.totalItemCount, 10);
    EXPECT_EQ(changed(), std::vector<uint64_t>{player.entityId});
    const std::vector<DroppedItem*> lying = stacks(origin);
    ASSERT_EQ(lying.size(), 1u);
    const DroppedItem& item = *lying[0];
    EXPECT_EQ(item.id >> 56, DROPPED_ITEM_ID_TAG);
    EXPECT_EQ(item.itemTemplateId, ORE);
    EXPECT_EQ(item.itemCount, 20u);
    EXPECT_EQ(item.x_fpm, 15000);
    EXPECT_EQ(item.y_fpm, 700000);
    EXPECT_EQ(item.z_fpm, 25000);
    EXPECT_EQ(item.chunkId, origin->id);
    const std::vector<PollingEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    expectEvent(events[0], item, ORE, 20, 1, true);
}

TEST_F(DroppedItemEvents, StacksStaySeparateAndPickUpsMergeIntoTheInventory) {
    QuorInventory& player = inventoryOf(PLAYER);
    put(player, 0, ORE, 50);
    drop(0, 20);
    drop(0, 10);
    // Two drops on one spot are two stacks: nothing merges them on the ground.
    std::vector<DroppedItem*> lying = stacks(origin);
    ASSERT_EQ(lying.size(), 2u);
    EXPECT_EQ(player.slots[0].itemCount, 20u);
    takeEvents();
    const DroppedItem first = *lying[0];
    pickUp(first);
    // Tops up the partial stack before it opens a slot.
    EXPECT_EQ(player.slots[0].itemCount, 40u);
    EXPECT_EQ(player.slots[1].itemTemplate, nullptr);
    EXPECT_EQ(stacks(origin).size(), 1u);
    std::vector<PollingEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    expectEvent(events[0], first, 0, 0, 0, false);
    // A pick-up does not tell the inventory's owner.
    EXPECT_EQ(changed().size(), 2u);
}

TEST_F(DroppedItemEvents, APartialPickUpLeavesTheRestAndSaysHowMany) {
    QuorInventory& player = inventoryOf(PLAYER);
    put(player, 0, PLATE, 50);
    put(player, 1, PLATE, 100);
    drop(1, 100);
    put(player, 1, PLATE, 100);
    for (uint32_t i = 2; i < player.slotCount; ++i) {
        put(player, i, ORE, 50);
    }
    const DroppedItem item = *stacks(origin)[0];
    takeEvents();
    pickUp(item);
    EXPECT_EQ(player.slots[0].itemCount, 100u);
    ASSERT_EQ(stacks(origin).size(), 1u);
    EXPECT_EQ(stacks(origin)[0]->itemCount, 50u);
    std::vector<PollingEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    expectEvent(events[0], item, PLATE, 50, 2, false);

    // Nothing fits: the local player hears of it, another player does not.
    pickUp(item);
    EXPECT_EQ(messages(), std::vector<int32_t>{PlayerMessage::PICK_UP_INVENTORY_FULL});
    QuorInventory& other = inventoryOf(OTHER);
    for (uint32_t i = 0; i < other.slotCount; ++i) {
        put(other, i, ORE, 50);
    }
    pickUp(item, OTHER);
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(stacks(origin)[0]->itemCount, 50u);
    EXPECT_TRUE(takeEvents().empty());
    // With room for all of it, the stack is gone.
    put(other, 7, ORE, 0);
    pickUp(item, OTHER);
    EXPECT_EQ(other.countItemsOfTemplate(templateManager_getItemTemplate(PLATE)), 50u);
    EXPECT_TRUE(stacks(origin).empty());
    events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    expectEvent(events[0], item, 0, 0, 0, false);
}

TEST_F(DroppedItemEvents, AnInvisibleChunkTakesTheStackWithoutTellingTheHost) {
    origin->isVisible = 0;
    QuorInventory& player = inventoryOf(PLAYER);
    put(player, 0, ORE, 30);
    drop(0, 30);
    EXPECT_TRUE(takeEvents().empty());
    ASSERT_EQ(stacks(origin).size(), 1u);
    const DroppedItem item = *stacks(origin)[0];
    origin->setVisible();
    std::vector<PollingEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    expectEvent(events[0], item, ORE, 30, 1, true);
    origin->setInvisible();
    takeEvents();
    pickUp(item);
    EXPECT_EQ(player.slots[0].itemCount, 30u);
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_TRUE(stacks(origin).empty());
}

TEST_F(DroppedItemEvents, AStackIsFiledWithTheChunkItLiesIn) {
    QuorInventory& player = inventoryOf(PLAYER);
    put(player, 0, ORE, 50);
    // Half a block west of the origin lies in block -1, chunk -1.
    drop(0, 1, -5000, 5000);
    EXPECT_EQ(stacks(west).size(), 1u);
    EXPECT_TRUE(stacks(origin).empty());
    // Block -32 is still chunk -1; a hair further west lies in block -33, chunk -2, which
    // is not loaded: nothing leaves the slot.
    drop(0, 1, -320000, 0);
    EXPECT_EQ(stacks(west).size(), 2u);
    drop(0, 1, -320001, 0);
    EXPECT_EQ(player.slots[0].itemCount, 48u);
    drop(0, 1, 0, -1);
    EXPECT_EQ(player.slots[0].itemCount, 48u);
    // The origin's own column.
    drop(0, 1, 0, 0);
    EXPECT_EQ(stacks(origin).size(), 1u);
    // A position no block column holds is refused with an error.
    drop(0, 1, std::numeric_limits<int64_t>::max(), 0);
    EXPECT_EQ(log.count("DroppedItemChunks: position (9223372036854775807, 0) lies outside the world", 2), 1u);
    EXPECT_EQ(player.slots[0].itemCount, 47u);
}

TEST_F(DroppedItemEvents, RemovalRulesMirrorsAndBadSlotsDropNothing) {
    QuorInventory& player = inventoryOf(PLAYER);
    put(player, 0, KEEPSAKE, 1);
    put(player, 1, BADGE, 5);
    put(player, 2, ORE, 5);
    drop(0, 1);
    drop(1, 1);
    // A count larger than the slot, a locked slot, an empty one, nothing at all.
    drop(2, 6);
    drop(3, 1);
    drop(2, 0);
    player.slots[2].isLocked = 1;
    drop(2, 1);
    player.slots[2].isLocked = 0;
    EXPECT_TRUE(stacks(origin).empty());
    EXPECT_TRUE(changed().empty());
    // Two keepsakes: one may go, the last stays.
    put(player, 5, KEEPSAKE, 1);
    drop(0, 1);
    EXPECT_EQ(player.countItemsOfTemplate(item(KEEPSAKE)), 1u);
    drop(5, 1);
    EXPECT_EQ(player.countItemsOfTemplate(item(KEEPSAKE)), 1u);
    EXPECT_EQ(stacks(origin).size(), 1u);

    // The client's mirror only loses its items; the world waits for the simulation.
    player.createVisualInventory();
    takeEvents();
    changed().clear();
    ItemDropEvent_processEvent(0, player.entityId, 2, 3, ORE, 0, 0, 0, 1);
    EXPECT_EQ(player.visualInventory->slots[2].itemCount, 2u);
    EXPECT_EQ(player.slots[2].itemCount, 5u);
    EXPECT_EQ(stacks(origin).size(), 1u);
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_TRUE(changed().empty());
}

TEST_F(DroppedItemEvents, ABuildingSlotDropsItsOwnItemOnly) {
    TestBuilding& b = building(2);
    b.slots[0].setLockState(-1, nullptr, 0, 0, 0);
    b.slots[1].setLockState(-1, nullptr, 0, 0, 0);
    put(b.slots[0], ORE, 30);
    put(b.slots[1], KEEPSAKE, 1);
    ItemBufferDropEvent_processEvent(0, b.id, 0, 50, PLATE, 0, 0, 0);
    ItemBufferDropEvent_processEvent(0, b.id, 1, 1, KEEPSAKE, 0, 0, 0);
    ItemBufferDropEvent_processEvent(0, b.id, 2, 1, ORE, 0, 0, 0);
    ItemBufferDropEvent_processEvent(0, b.id, 0, 0, ORE, 0, 0, 0);
    ItemBufferDropEvent_processEvent(0, 12345, 0, 5, ORE, 0, 0, 0);
    EXPECT_TRUE(stacks(origin).empty());
    EXPECT_EQ(b.notices, 0);

    ItemBufferDropEvent_processEvent(0, b.id, 0, 50, ORE, 2 * BLOCK, 0, 0);
    EXPECT_EQ(b.slots[0].itemTemplate, nullptr);
    ASSERT_EQ(stacks(origin).size(), 1u);
    EXPECT_EQ(stacks(origin)[0]->itemCount, 30u);
    EXPECT_EQ(b.notices, 1);
    // The building's slots together hold two keepsakes: one may go.
    put(b.slots[0], KEEPSAKE, 1);
    ItemBufferDropEvent_processEvent(0, b.id, 1, 1, KEEPSAKE, 0, 0, 0);
    EXPECT_EQ(b.slots[1].itemTemplate, nullptr);
    EXPECT_EQ(stacks(origin).size(), 2u);
}

TEST_F(DroppedItemEvents, PickUpsOfWhatIsNotThereDoNothing) {
    QuorInventory& player = inventoryOf(PLAYER);
    put(player, 0, ORE, 30);
    drop(0, 30);
    const DroppedItem item = *stacks(origin)[0];
    takeEvents();
    DroppedItemInteractionEvent_processEvent(PLAYER, item.id, west->id);
    DroppedItemInteractionEvent_processEvent(PLAYER, item.id + 1, origin->id);
    DroppedItemInteractionEvent_processEvent(PLAYER, item.id, chunkIdOf(5, 5));
    DroppedItemInteractionEvent_processEvent(NOBODY, item.id, origin->id);
    EXPECT_EQ(log.count("DroppedItemInteractionEvent_processEvent: could not retrieve character for hash 57005!", 2),
              1u);
    // A stack of an item no longer registered stays where it is.
    stacks(origin)[0]->itemTemplateId = UNKNOWN_ITEM;
    pickUp(item);
    EXPECT_EQ(stacks(origin).size(), 1u);
    EXPECT_EQ(player.totalItemCount, 0);
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace itemeventtest
