// A randomised property over every item event, called through the exports with random
// (also nonsensical) arguments: the items in inventories, buildings' slots and on the
// ground change only by destroy events, the ground holds exactly what drops put there
// less what pick-ups took, and every inventory and slot stays whole.
#include <random>

#include "items/DroppedItem.h"
#include "items/ItemEventTestSupport.h"
#include "tests/world/ChunkTestSupport.h"

namespace itemeventtest {
namespace {

// Plays long random runs of item events against one small world and keeps the books on them. SetUp
// builds the world, fill stocks it, and step makes one random call and answers with a Kind. The
// test counts the held and ground items around each step, compares the change with what that Kind
// allows, and then lets expectWhole look at the slots. The draws come from one generator, so
// adding or removing a draw changes what a seed plays from there on. PROPERTY_BLOCK scales the
// drop positions, from -36 blocks to just under 4.
constexpr int64_t PROPERTY_BLOCK = 10000;

// One game, started in SetUp, serves the three seeds in turn, unlike the table tests, where each
// case gets a new one.
class ItemEventsProperty : public ItemEventTest {
protected:
    void SetUp() override {
        ItemEventTest::SetUp();
        // Visual inventories are on because mirrors are created below and step also sends events
        // meant for them.
        startGame(true);
        chunks = {insertTestChunk(0, 0), insertTestChunk(-1, 0)};
        chunks[0]->isVisible = 1;
        // The order matters: fill sets its slot locks by index, on 0 (the local player) and 2 (the
        // storage of six slots).
        inventories = {&inventoryOf(PLAYER), &inventoryOf(OTHER), &storage(6),
                       &storage(4, CategoryLockKind::SOLID_FUEL)};
        // Two of the four inventories get a mirror, so events meant for mirrors also meet
        // inventories that have none.
        inventoryOf(PLAYER).createVisualInventory();
        inventories[2]->createVisualInventory();
        TestBuilding& b = building(3);
        // The limits -1 and 20 are those EventTable gives its building B: one stack, and 20 items.
        b.slots[0].setLockState(-1, nullptr, 0, 0, 0);
        b.slots[1].setLockState(20, nullptr, 0, ItemBufferSlotFlag::NO_PLAYER_TAKE, 0);
        b.slots[2].setLockState(-3, nullptr, CategoryLockKind::SOLID_FUEL, 0, 0);
        TestBuilding& c = building(2);
        c.slots[0].setLockState(-2, item(PLATE), 0, 0, 0);
        c.slots[1].setLockState(-700, nullptr, 0, ItemBufferSlotFlag::NO_PLAYER_INSERT, 0);
        buildings = {&b, &c};
    }

    // Gives 0 to n - 1. For n = 0 it answers 0, as a remainder by zero is undefined.
    uint64_t pick(uint64_t n) { return n == 0 ? 0 : random() % n; }
    uint64_t anItem() { return ITEMS[pick(std::size(ITEMS))]; }
    // One draw in five goes up to 299, above the largest stack of 100; the others stop at 39. Zero
    // can come up in both.
    uint32_t aCount() { return static_cast<uint32_t>(pick(5) == 0 ? pick(300) : pick(40)); }
    uint32_t aSmallCount() { return pick(2) == 0 ? static_cast<uint32_t>(pick(6)) : aCount(); }
    // Gives 0 to 33, so the storages of six and four slots are often addressed past their end.
    uint32_t aSlot() { return static_cast<uint32_t>(pick(34)); }
    uint64_t aCharacter() { return pick(20) == 0 ? NOBODY : (pick(2) == 0 ? PLAYER : OTHER); }
    // Mode 3 is one the events do not know; it must change nothing.
    uint32_t aMode() { return static_cast<uint32_t>(pick(8) == 0 ? 3 : pick(3)); }
    QuorInventory& anInventory() { return *inventories[pick(inventories.size())]; }
    uint64_t anInventoryId() { return pick(30) == 0 ? 777 : anInventory().entityId; }
    TestBuilding& aBuilding() { return *buildings[pick(buildings.size())]; }
    uint64_t aBuildingId() { return pick(30) == 0 ? 12345 : aBuilding().id; }
    // Mostly in the two loaded chunks, sometimes where nothing is loaded.
    int64_t aPosition() { return static_cast<int64_t>(pick(40 * PROPERTY_BLOCK)) - 36 * PROPERTY_BLOCK; }

    // Fills the inventories with what an ordinary game could hold.
    void fill() {
        for (QuorInventory* inventory : inventories) {
            // The index only counts attempts, as _addItemAtAnyPosition finds the slots itself.
            // About a third are skipped, which helps to leave room for later moves.
            for (uint32_t i = 0; i < inventory->slotCount; ++i) {
                if (pick(3) == 0) {
                    continue;
                }
                const uint64_t id = anItem();
                // pick gives 0 to the stack size less one, so the count is 1 to a full stack: 1 to
                // 50 for ore.
                const uint32_t count = 1 + static_cast<uint32_t>(pick(itemStackSize(*item(id))));
                if (inventory->getFreeCapacityForItem(item(id)) >= count) {
                    inventory->_addItemAtAnyPosition(item(id), count);
                    inventory->markModified();
                }
            }
        }
        // Set after the filling, so in the first seed the slot locked to ore may already hold
        // something else. Both locks stay on for the later seeds.
        inventories[0]->slots[3].isLocked = 1;
        inventories[2]->slots[1].lockedItemTemplate = item(ORE);
    }

    // Counts the real inventories, not their mirrors, so an event that changes only mirrors has to
    // leave this sum as it was.
    uint64_t heldItems() const {
        uint64_t sum = 0;
        for (const QuorInventory* inventory : inventories) {
            sum += itemCount(*inventory);
        }
        for (const TestBuilding* b : buildings) {
            sum += b->itemCount();
        }
        return sum;
    }
    // Looks in the two test chunks only. A drop aimed elsewhere must take nothing from its slot,
    // or the held total falls without the ground gaining.
    uint64_t groundItems() const {
        uint64_t sum = 0;
        for (const chunk_t* chunk : chunks) {
            for (const auto& [id, stack] : chunk->map_droppedItems) {
                sum += stack->itemCount;
            }
        }
        return sum;
    }
    // Null while the ground is empty. Use the pointer at once: a later event may take the stack
    // away.
    DroppedItem* aStack() {
        std::vector<DroppedItem*> all;
        for (const chunk_t* chunk : chunks) {
            for (const auto& [id, stack] : chunk->map_droppedItems) {
                all.push_back(stack);
            }
        }
        return all.empty() ? nullptr : all[pick(all.size())];
    }

    // The most a step may do to the two totals. An event that is refused and changes nothing
    // satisfies each of them.
    enum class Kind { KEEPS, DESTROYS, DROPS, PICKS_UP };

    // One random event; answers what it may do to the item total.
    Kind step() {
        // Cases 11 and 12 drop, and the default covers 13 and 14, so drops and pick-ups are tried
        // equally often.
        switch (pick(15)) {
        case 0:
            // Source and target are drawn independently, so they can be the same inventory and
            // even the same slot.
            itemMoveEvent_wrapper(anInventoryId(), aSlot(), anInventoryId(), aSlot(), aCharacter(), aMode());
            return Kind::KEEPS;
        case 1:
            itemSplitStackEvent_wrapper(anInventoryId(), aSlot(), anInventoryId(), aSlot(), aCount(), aCharacter(),
                                        static_cast<int32_t>(pick(2)));
            return Kind::KEEPS;
        case 2:
            itemQuickMoveEvent_wrapper(anInventoryId(), anInventoryId(), aSlot(), aCharacter(), aMode());
            return Kind::KEEPS;
        case 3:
            itemQuickInsertEvent_wrapper(anInventoryId(), anInventoryId(), aCharacter(), aMode());
            return Kind::KEEPS;
        case 4:
            itemQuickTakeEvent_wrapper(anInventoryId(), anInventoryId(), aCharacter(), aMode());
            return Kind::KEEPS;
        case 5:
            // Building slots are drawn from 0 to 3, while the buildings have three and two, so
            // getItemBufferSlotById also answers null.
            ItemMoveItemBufferEvent_processEvent(aCharacter(), anInventoryId(), aSlot(), aBuildingId(),
                                                 static_cast<uint32_t>(pick(4)), static_cast<int32_t>(pick(2)),
                                                 aCount());
            return Kind::KEEPS;
        case 6:
            ItemMoveItemBuffer2BufferEvent_processEvent(aCharacter(), aBuildingId(), static_cast<uint32_t>(pick(4)),
                                                        aBuildingId(), static_cast<uint32_t>(pick(4)), aCount());
            return Kind::KEEPS;
        case 7:
            QuickMoveItemBufferEvent_processEvent(aCharacter(), anInventoryId(), aBuildingId(),
                                                  static_cast<uint32_t>(pick(4)), static_cast<int32_t>(pick(2)));
            return Kind::KEEPS;
        case 8:
            // Rarely: destroying is the one way items leave.
            if (pick(10) == 0) {
                // Reached in one step of 150, about 40 times in 6000. With a last argument of 1
                // the event is meant for the mirror, and the held total stays.
                itemDestroyEvent_wrapper(0, anInventoryId(), aSlot(), aCount(), static_cast<HostBool>(pick(2)));
                return Kind::DESTROYS;
            }
            return Kind::KEEPS;
        case 9:
            if (pick(30) == 0) {
                itemDestroyAllEvent_wrapper(anInventoryId(), anItem(), aCharacter(), static_cast<int32_t>(pick(2)));
                return Kind::DESTROYS;
            }
            return Kind::KEEPS;
        case 10:
            if (pick(20) == 0) {
                ItemBufferDestroyEvent_processEvent(aCharacter(), aBuildingId(), anItem(),
                                                    static_cast<uint32_t>(pick(4)), aCount(),
                                                    static_cast<HostBool>(pick(2)));
                return Kind::DESTROYS;
            }
            return Kind::KEEPS;
        case 11:
            ItemDropEvent_processEvent(0, anInventoryId(), aSlot(), aSmallCount(), anItem(), aPosition(), 0, aPosition(),
                                       static_cast<HostBool>(pick(4) == 0));
            return Kind::DROPS;
        case 12: {
            TestBuilding& b = aBuilding();
            const uint32_t slotIdx = static_cast<uint32_t>(pick(4));
            // slotIdx can lie past the end of the vector, so the slot is read only if it exists.
            const ItemTemplate* held = slotIdx < b.slots.size() ? b.slots[slotIdx].itemTemplate : nullptr;
            ItemBufferDropEvent_processEvent(0, b.id, slotIdx, aSmallCount(),
                                             held != nullptr && pick(4) != 0 ? held->id : anItem(), aPosition(), 0,
                                             aPosition());
            return Kind::DROPS;
        }
        default: {
            DroppedItem* stack = aStack();
            if (stack != nullptr) {
                // One time in ten the second chunk is named whatever the stack's own chunk is,
                // which is wrong for stacks lying in the first.
                DroppedItemInteractionEvent_processEvent(aCharacter(), stack->id,
                                                         pick(10) == 0 ? chunks[1]->id : stack->chunkId);
            }
            return Kind::PICKS_UP;
        }
        }
    }

    void expectWhole() const {
        for (const QuorInventory* inventory : inventories) {
            ASSERT_TRUE(inventory->_revalidateTotalItemCount(false));
            for (uint32_t i = 0; i < inventory->slotCount; ++i) {
                const QuorInventorySlot& slot = inventory->slots[i];
                // Template and count must go together: an item with count 0 is as broken as a
                // count without an item.
                ASSERT_EQ(slot.itemTemplate == nullptr, slot.itemCount == 0) << i;
                if (slot.itemTemplate != nullptr) {
                    ASSERT_LE(slot.itemCount, itemStackSize(*slot.itemTemplate)) << i;
                }
            }
        }
        for (const TestBuilding* b : buildings) {
            for (const ItemBufferSlot& slot : b->slots) {
                ASSERT_EQ(slot.itemTemplate == nullptr, slot.itemCount == 0);
                if (slot.itemTemplate != nullptr) {
                    // A building slot is measured by its own capacity, not the stack size: the
                    // slot limited to 20 may not hold 21 plates, though they stack to 100.
                    ASSERT_LE(slot.itemCount, slot.capacityFor(slot.itemTemplate));
                }
            }
        }
    }

    // UNKNOWN_ITEM is left out because fill dereferences the template of the item it draws.
    static constexpr uint64_t ITEMS[] = {ORE, PLATE, COAL, KEEPSAKE, BADGE};
    std::mt19937_64 random;
    std::vector<chunk_t*> chunks;
    // Borrowed pointers: the characters own the first two, storages_ in the base class the others.
    std::vector<QuorInventory*> inventories;
    std::vector<TestBuilding*> buildings;
};

TEST_F(ItemEventsProperty, ItemsLeaveOnlyByDestroyingAndTheGroundHoldsDropsLessPickUps) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        random.seed(seed);
        // Adds to what the seed before left behind, so the starting totals must be counted after
        // it.
        fill();
        uint64_t destroyed = 0;
        uint64_t dropped = 0;
        uint64_t pickedUp = 0;
        const uint64_t groundAtStart = groundItems();
        const uint64_t start = heldItems() + groundAtStart;
        ASSERT_GT(start, 0u);
        for (int32_t i = 0; i < 6000; ++i) {
            SCOPED_TRACE(i);
            const uint64_t heldBefore = heldItems();
            const uint64_t groundBefore = groundItems();
            const Kind kind = step();
            const uint64_t held = heldItems();
            const uint64_t ground = groundItems();
            switch (kind) {
            case Kind::KEEPS:
                ASSERT_EQ(held, heldBefore);
                ASSERT_EQ(ground, groundBefore);
                break;
            case Kind::DESTROYS:
                ASSERT_LE(held, heldBefore);
                ASSERT_EQ(ground, groundBefore);
                destroyed += heldBefore - held;
                break;
            case Kind::DROPS:
                ASSERT_LE(held, heldBefore);
                // Both differences are unsigned. Held 100 to 95 and ground 10 to 15 give 5 on each
                // side; a ground that shrank would wrap to a huge number and fail.
                ASSERT_EQ(ground - groundBefore, heldBefore - held);
                dropped += ground - groundBefore;
                break;
            case Kind::PICKS_UP:
                ASSERT_LE(ground, groundBefore);
                ASSERT_EQ(held - heldBefore, groundBefore - ground);
                pickedUp += groundBefore - ground;
                break;
            }
            expectWhole();
        }
        EXPECT_EQ(heldItems() + groundItems() + destroyed, start);
        // Stacks left by an earlier seed are in groundAtStart. With 10 at the start, 25 dropped
        // and 20 picked up, 15 must still lie there.
        EXPECT_EQ(groundItems() + pickedUp, groundAtStart + dropped);
        // The run did what it is about: items moved, were dropped, picked up and destroyed.
        EXPECT_GT(dropped, 0u);
        EXPECT_GT(pickedUp, 0u);
        EXPECT_GT(destroyed, 0u);
    }
    EXPECT_EQ(log.count("Inventory validation error.", 2), 0u);
    EXPECT_EQ(log.count("item move event item count issue", 2), 0u);
    for (const auto& line : log.lines) {
        EXPECT_EQ(line.message.find("_revalidateTotalItemCount error"), std::string::npos) << line.message;
        EXPECT_EQ(line.message.find(": Error 0"), std::string::npos) << line.message;
    }
}

}  // namespace
}  // namespace itemeventtest
