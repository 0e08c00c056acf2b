// Item sets (merged by item id, at most 256 entries) and running-index count tables.
#include "items/InventoryTestSupport.h"
#include "items/ItemSet.h"

namespace {

using namespace inventorytest;
using ItemSetTest = InventoryTest;
using ItemSetRITest = InventoryTest;

// Exercises the item set and the running-index table through their public calls, then compares
// stored state and log lines with exact expectations. The helper flattens the first count entries
// in stored order, so a comparison pins the order of entries as well as their totals. Tests build
// sets with addItem, which merges or appends, and the fixture's log shows which refusals and
// shortfalls were reported.
std::vector<std::pair<uint64_t, int32_t>> entriesOf(const ItemSet& set) {
    std::vector<std::pair<uint64_t, int32_t>> entries;
    for (int32_t i = 0; i < set.count; ++i) {
        entries.emplace_back(set.templates[i]->id, set.counts[i]);
    }
    return entries;
}

using Entries = std::vector<std::pair<uint64_t, int32_t>>;

TEST_F(ItemSetTest, AddingASetMergesByIdAndSkipsZeroCounts) {
    ItemSet target;
    ItemSets::addItem(target, item(ITEM_C), 1);
    ItemSets::addItem(target, item(ITEM_A), 20);
    ItemSet source;
    ItemSets::addItem(source, item(ITEM_A), 30);
    ItemSets::addItem(source, item(ITEM_B), 0);
    EXPECT_TRUE(ItemSets::addItemSet(target, source));
    // C stays first although its id, 1003, is the higher one: entries keep insertion order. A
    // merges in place to 20 + 30 = 50, and the zero count of B leaves no entry.
    EXPECT_EQ(entriesOf(target), (Entries{{ITEM_C, 1}, {ITEM_A, 50}}));
}

TEST_F(ItemSetTest, RemovingMovesTheLastEntryIntoTheGap) {
    ItemSet set;
    ItemSets::addItem(set, item(ITEM_A), 50);
    ItemSets::addItem(set, item(ITEM_B), 5);
    ItemSets::removeItem(set, item(ITEM_A), 10);
    EXPECT_EQ(entriesOf(set), (Entries{{ITEM_A, 40}, {ITEM_B, 5}}));
    // Asking for 60 when 40 are held drops the whole entry and, as the log size checked further
    // down shows, reports nothing. B moves from index 1 to 0 and the vacated place is nulled.
    ItemSets::removeItem(set, item(ITEM_A), 60);
    EXPECT_EQ(entriesOf(set), (Entries{{ITEM_B, 5}}));
    EXPECT_EQ(set.templates[1], nullptr);

    ItemSets::removeItem(set, item(ITEM_C), 3);
    EXPECT_EQ(log.count("[WARNING] ItemSets.removeItem: could not remove all items: 1003, missing: 3", 1), 1u);
    ItemSets::removeItem(set, item(ITEM_C), 0);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(entriesOf(set), (Entries{{ITEM_B, 5}}));
}

TEST_F(ItemSetTest, A257thItemIsRefusedAndTheSetStaysIntact) {
    ItemSet set;
    for (int32_t i = 0; i < 257; ++i) {
        registerItem({uint64_t(5000 + i), "i" + std::to_string(i), "", 10, i % 512});
    }
    for (int32_t i = 0; i < 256; ++i) {
        ASSERT_TRUE(ItemSets::addItem(set, item(5000 + i), 1));
    }
    // Ids 5000 to 5255 take all 256 places, so a new id is refused, while a merge needs no free
    // place: 1 + 4 = 5.
    EXPECT_FALSE(ItemSets::addItem(set, item(5256), 1));
    EXPECT_EQ(set.count, 256);
    EXPECT_EQ(log.count("ItemSets.addItem: item set is full (256 entries), item 5256 refused", 2), 1u);
    // Merging into an existing entry still works.
    EXPECT_TRUE(ItemSets::addItem(set, item(5000), 4));
    EXPECT_EQ(set.counts[0], 5);
}

TEST_F(ItemSetTest, ACountThatWouldOverflowIsRefused) {
    ItemSet set;
    ItemSets::addItem(set, item(ITEM_A), 2147483647);
    EXPECT_FALSE(ItemSets::addItem(set, item(ITEM_A), 1));
    EXPECT_EQ(set.counts[0], 2147483647);
}

TEST_F(ItemSetTest, AddingAnInventoryTakesUsableSlotsOnly) {
    QuorInventory& inventory = owners.create(4);
    inventory.firstSoftLockedSlotIdx = 1;  // soft locks do not hide contents
    put(inventory, 0, ITEM_A, 3);
    put(inventory, 1, ITEM_B, 4);
    put(inventory, 2, ITEM_A, 5);
    put(inventory, 3, ITEM_C, 6);
    inventory.slots[3].isLocked = 1;
    ItemSet set;
    ItemSets::addItem(set, item(ITEM_B), 1);
    EXPECT_TRUE(ItemSets::addInventory(set, inventory));
    // B grows from 1 to 5 in its old place and A is appended with 3 + 5 = 8; the 6 C in
    // hard-locked slot 3 are left out.
    EXPECT_EQ(entriesOf(set), (Entries{{ITEM_B, 5}, {ITEM_A, 8}}));
}

TEST_F(ItemSetRITest, CountsByRunningIndexWithRangeChecks) {
    ItemSetRI counts;
    counts.addItem(511, 7);
    counts.addItem(512, 1);
    counts.addItem(-1, 1);
    EXPECT_EQ(counts.getItemCount(511), 7);
    EXPECT_EQ(log.count("ItemSetRI::addItem. called for invalid running idx 512", 1), 1u);
    EXPECT_EQ(log.count("ItemSetRI::addItem. called for invalid running idx -1", 1), 1u);

    counts.addItem(3, 3);
    counts.removeItem(3, 5);
    // 3 - 5 is stored as -2: the shortfall is logged, not clamped to 0.
    EXPECT_EQ(counts.getItemCount(3), -2);
    EXPECT_EQ(log.count("ItemSetRI::removeItem went below zero", 2), 1u);
    counts.removeItem(600, 1);
    EXPECT_EQ(log.count("ItemSetRI::removeItem. called for invalid running idx 600", 1), 1u);

    EXPECT_EQ(counts.getItemCount(512), 0);
    EXPECT_EQ(log.count("ItemSetRI::getItemCount. called for invalid running idx 512", 1), 1u);
}

}  // namespace
