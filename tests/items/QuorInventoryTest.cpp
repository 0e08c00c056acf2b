// Inventory operations from inside: adding, removing, capacity, locks, sorting, the
// hash, the visual mirror, the shadow trial and the savegame record.
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/InventoryTestSupport.h"
#include "items/ItemSet.h"
#include "items/QuorInventoryData.h"

namespace {

using namespace inventorytest;
using QuorInventoryTest = InventoryTest;

// Drives inventories slot by slot and checks slots, total, update counter and log after each
// operation. The fixture creates the inventories and its put helper places items straight into a
// slot, raising the total but not the counter. Operations then work on that state, and slotsOf
// turns any inventory kind (real, mirror or shadow) into comparable id and count pairs. Adding
// leaves the counter alone, while removing marks a change itself; markModified raises the counter,
// brings the mirror up to date and makes the cached hash stale.
struct SlotState {
    uint64_t itemId;
    uint32_t count;
};

// An empty slot gives id 0 but still reports its raw count, so a stray count without an item stays
// visible. Locks and dirty flags are not part of the result and need their own checks.
std::vector<SlotState> slotsOf(const QuorInventoryInternal& inventory) {
    std::vector<SlotState> state;
    for (uint32_t i = 0; i < inventory.slotCount; ++i) {
        const QuorInventorySlot& slot = inventory.slots[i];
        state.push_back({slot.itemTemplate == nullptr ? 0 : slot.itemTemplate->id, slot.itemCount});
    }
    return state;
}

// Lives in the same namespace as SlotState so that argument-dependent lookup finds it when vectors
// of slots are compared.
bool operator==(const SlotState& a, const SlotState& b) {
    return a.itemId == b.itemId && a.count == b.count;
}

// GoogleTest finds this by argument-dependent lookup and prints pairs such as (1001,100) on a
// failure instead of raw bytes.
void PrintTo(const SlotState& s, std::ostream* os) {
    *os << "(" << s.itemId << "," << s.count << ")";
}

TEST_F(QuorInventoryTest, AddFillsPartialStacksFirst) {
    QuorInventory& inventory = owners.create(4);
    put(inventory, 2, ITEM_A, 60);
    // Four stacks of 100 make 400, less the 60 held. Of the 150 added, 40 top up slot 2 first; the
    // other 110 then go to the empty slots from the front, as 100 and 10.
    ASSERT_EQ(inventory.getFreeCapacityForItem(item(ITEM_A)), 340u);
    EXPECT_TRUE(inventory._addItemAtAnyPosition(item(ITEM_A), 150));
    EXPECT_EQ(slotsOf(inventory),
              (std::vector<SlotState>{{ITEM_A, 100}, {ITEM_A, 10}, {ITEM_A, 100}, {0, 0}}));
    EXPECT_EQ(inventory.totalItemCount, 210);
    EXPECT_EQ(inventory.slots[0].isDirty, 1);
    EXPECT_EQ(inventory.slots[3].isDirty, 0);
    // Adding does not mark the change itself; its callers do.
    EXPECT_EQ(inventory.updateCounter, 0u);
}

TEST_F(QuorInventoryTest, AddRefusesWhatDoesNotFitAndKeepsEverything) {
    QuorInventory& inventory = owners.create(2);
    put(inventory, 0, ITEM_B, 40);
    // 10 + 50 fit, 61 do not: nothing is added rather than one item dropped.
    EXPECT_FALSE(inventory._addItemAtAnyPosition(item(ITEM_B), 61));
    EXPECT_EQ(slotsOf(inventory), (std::vector<SlotState>{{ITEM_B, 40}, {0, 0}}));
    EXPECT_EQ(inventory.totalItemCount, 40);
    EXPECT_EQ(log.count("_addItemAtAnyPosition: 61 items of 1002 do not fit, nothing added.", 2), 1u);
}

TEST_F(QuorInventoryTest, LockedSlotsTakeNoPartEvenWhenHoldingTheItem) {
    QuorInventory& inventory = owners.create(3);
    put(inventory, 0, ITEM_A, 30);
    inventory.slots[0].isLocked = 1;
    inventory.slots[1].isLocked = 1;  // empty and locked
    // Only slot 2 counts. The 70 missing from the stack in slot 0 and the empty slot 1 are both
    // behind locks.
    EXPECT_EQ(inventory.getFreeCapacityForItem(item(ITEM_A)), 100u);
    EXPECT_EQ(inventory.countItemsOfTemplate(item(ITEM_A)), 0u);
    EXPECT_FALSE(inventory.tryRemoveItem(item(ITEM_A), 1));
    EXPECT_FALSE(inventory.removeItemsFromSlot(0, 1));
    EXPECT_TRUE(inventory._addItemAtAnyPosition(item(ITEM_A), 5));
    EXPECT_EQ(slotsOf(inventory), (std::vector<SlotState>{{ITEM_A, 30}, {0, 0}, {ITEM_A, 5}}));
    inventory.sortInventory();
    EXPECT_EQ(slotsOf(inventory), (std::vector<SlotState>{{ITEM_A, 30}, {0, 0}, {ITEM_A, 5}}));
    // The total still counts the locked slot's items.
    EXPECT_EQ(inventory.totalItemCount, 35);
    EXPECT_TRUE(inventory._revalidateTotalItemCount(true));
}

TEST_F(QuorInventoryTest, SoftLockedSlotsAreEmptiedButNeverFilled) {
    QuorInventory& inventory = owners.create(8);
    inventory.firstSoftLockedSlotIdx = 5;
    put(inventory, 6, ITEM_B, 10);
    // Slots 0 to 4 can be filled, 5 * 50 = 250. The 40 still free in slot 6 are not offered, since
    // soft-locked slots start at index 5.
    EXPECT_EQ(inventory.getFreeCapacityForItem(item(ITEM_B)), 250u);
    EXPECT_TRUE(inventory._addItemAtAnyPosition(item(ITEM_B), 250));
    EXPECT_EQ(inventory.slots[5].itemTemplate, nullptr);
    EXPECT_EQ(inventory.slots[6].itemCount, 10u);
    EXPECT_EQ(inventory.getFreeCapacityForItem(item(ITEM_B)), 0u);
    // Removal takes from the soft-locked slots too, lower slots first.
    EXPECT_TRUE(inventory.tryRemoveItem(item(ITEM_B), 260));
    EXPECT_EQ(inventory.totalItemCount, 0);
    EXPECT_EQ(inventory.slots[6].itemTemplate, nullptr);
}

TEST_F(QuorInventoryTest, TemplateLockAcceptsOnlyItsItem) {
    QuorInventory& inventory = owners.create(2);
    inventory.slots[0].setTemplateLockState(item(ITEM_A));
    // B is offered slot 1 alone (50), whereas A may use both slots (2 * 100). Once B fills slot 1
    // its capacity is 0 even though slot 0 is still empty.
    EXPECT_EQ(inventory.getFreeCapacityForItem(item(ITEM_B)), 50u);
    EXPECT_EQ(inventory.getFreeCapacityForItem(item(ITEM_A)), 200u);
    EXPECT_TRUE(inventory._addItemAtAnyPosition(item(ITEM_B), 50));
    EXPECT_EQ(slotsOf(inventory), (std::vector<SlotState>{{0, 0}, {ITEM_B, 50}}));
    EXPECT_EQ(inventory.getFreeCapacityForItem(item(ITEM_B)), 0u);
    EXPECT_TRUE(inventory._addItemAtAnyPosition(item(ITEM_A), 7));
    EXPECT_EQ(inventory.slots[0].itemCount, 7u);
    EXPECT_EQ(log.lines.size(), 0u);
}

TEST_F(QuorInventoryTest, SettingATemplateLockOverAnotherItemWarnsAndKeepsTheItems) {
    QuorInventory& inventory = owners.create(2);
    put(inventory, 0, ITEM_B, 5);
    // The lock is set despite the warning, leaving a slot whose contents do not match its lock.
    // Clearing it with null adds no second log line.
    inventory.slots[0].setTemplateLockState(item(ITEM_A));
    EXPECT_EQ(log.count("QuorInventorySlot::setTemplateLockState potential error.", 2), 1u);
    EXPECT_EQ(inventory.slots[0].itemCount, 5u);
    EXPECT_EQ(inventory.slots[0].lockedItemTemplate, item(ITEM_A));
    inventory.slots[0].setTemplateLockState(nullptr);
    EXPECT_EQ(inventory.slots[0].lockedItemTemplate, nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(QuorInventoryTest, CategoryLockDecidesWhichItemsEnter) {
    registerItem({2001, "fuel", "fuel", 10, 10, 0x10});
    registerItem({2002, "jetpackFuel", "jet", 10, 11, 0x10 | 0x400});
    registerItem({2003, "kind2", "k2", 10, 12, 0x40});
    registerItem({2004, "kind3", "k3", 10, 13, 0x100});
    registerItem({2005, "plant", "plant", 10, 14, 0x4000});
    registerItem({2006, "autoMade", "auto", 10, 15});
    templateManager_registerCraftingTag(3001, "tag", 0, "tag", 255);
    templateManager_registerCraftingRecipe(3002, "recipe", 0, "r", "", 60, 0, 0);
    // Item 2006 carries no category flag of its own; this link to a recipe and a tag is what kind
    // 4 goes by. All registrations come before postProcess, which comes before the first lookup.
    templateManager_itTypeSpecific_registerAutoProducerRecipe(2006, 3001, 3002);
    templateManager_postProcess();

    struct Case {
        uint8_t kind;
        uint64_t itemId;
        uint32_t capacity;
    };
    // An admitted item with stack size 10 has room for 2 * 10 = 20, a refused one for 0. Item 2002
    // has the same flag as 2001 plus a second one, and that second flag keeps it out of kind 1.
    // Asking for capacity changes nothing, so one empty inventory serves all cases.
    const Case cases[] = {
        {0, ITEM_A, 200}, {1, 2001, 20}, {1, 2002, 0}, {1, ITEM_A, 0}, {2, 2003, 20}, {2, ITEM_A, 0},
        {3, 2004, 20},    {3, 2003, 0},  {4, 2006, 20}, {4, 2005, 0},  {5, 2005, 20}, {5, 2001, 0},
    };
    QuorInventory& inventory = owners.create(2);
    for (const Case& c : cases) {
        inventory.categoryLock = c.kind;
        EXPECT_EQ(inventory.getFreeCapacityForItem(item(c.itemId)), c.capacity)
            << "kind " << int(c.kind) << " item " << c.itemId;
    }
    log.lines.clear();
    // An unknown kind admits nothing. It is reported once per query, not once per slot, although
    // the inventory has two.
    inventory.categoryLock = 6;
    EXPECT_EQ(inventory.getFreeCapacityForItem(item(ITEM_A)), 0u);
    EXPECT_EQ(log.count("_validateForCategoryLock missing category lock implementation!", 0), 1u);
    // Item-buffer slots pass their own parameter: the tag's running index must match it.
    EXPECT_FALSE(QuorInventoryInternal::_validateForCategoryLock(4, item(2006), 7));
}

TEST_F(QuorInventoryTest, TryRemoveItemIsAllOrNothing) {
    QuorInventory& inventory = owners.create(3);
    put(inventory, 0, ITEM_C, 20);
    put(inventory, 1, ITEM_A, 3);
    put(inventory, 2, ITEM_C, 5);
    // 20 + 5 = 25 are held, so 26 is refused before any slot or the counter is touched.
    EXPECT_FALSE(inventory.tryRemoveItem(item(ITEM_C), 26));
    EXPECT_EQ(inventory.totalItemCount, 28);
    EXPECT_EQ(inventory.updateCounter, 0u);

    // Slot 0 gives its 20 and loses its template, then slot 2 gives the last one and keeps 4.
    EXPECT_TRUE(inventory.tryRemoveItem(item(ITEM_C), 21));
    EXPECT_EQ(slotsOf(inventory), (std::vector<SlotState>{{0, 0}, {ITEM_A, 3}, {ITEM_C, 4}}));
    EXPECT_EQ(inventory.updateCounter, 1u);
    EXPECT_TRUE(inventory.tryRemoveItem(item(ITEM_C), 4));
    EXPECT_EQ(inventory.slots[2].itemTemplate, nullptr);
    // A count of 0 succeeds and still marks a change.
    EXPECT_TRUE(inventory.tryRemoveItem(item(ITEM_B), 0));
    EXPECT_EQ(inventory.updateCounter, 3u);
    EXPECT_EQ(inventory.totalItemCount, 3);
}

TEST_F(QuorInventoryTest, RemoveItemsFromSlotChecksTheSlot) {
    QuorInventory& inventory = owners.create(3);
    put(inventory, 0, ITEM_A, 10);
    put(inventory, 2, ITEM_A, 10);
    inventory.slots[2].isLocked = 1;
    struct Case {
        uint32_t slotIdx;
        uint32_t count;
    };
    // In order: the first index past the slots, an index past the largest possible inventory, a
    // count of 0 on an empty slot, more than the 10 held, and a locked slot. Unlike tryRemoveItem
    // with 0, none of these marks a change.
    for (Case c : {Case{3, 1}, Case{256, 1}, Case{1, 0}, Case{0, 11}, Case{2, 1}}) {
        EXPECT_FALSE(inventory.removeItemsFromSlot(c.slotIdx, c.count)) << c.slotIdx << "/" << c.count;
    }
    EXPECT_EQ(inventory.updateCounter, 0u);
    EXPECT_TRUE(inventory.removeItemsFromSlot(0, 10));
    EXPECT_EQ(inventory.slots[0].itemTemplate, nullptr);
    EXPECT_EQ(inventory.totalItemCount, 10);
    EXPECT_EQ(inventory.updateCounter, 1u);
}

TEST_F(QuorInventoryTest, OverfullSlotOffersNoRoomInsteadOfWrappingAround) {
    QuorInventory& inventory = owners.create(1);
    put(inventory, 0, ITEM_C, 25);  // stack size 20, possible only from a savegame
    // In unsigned arithmetic 20 - 25 would be 4294967291, an enormous free space, so the room of
    // an overfull slot has to be cut off at 0.
    EXPECT_EQ(inventory.getFreeCapacityForItem(item(ITEM_C)), 0u);
    EXPECT_FALSE(inventory._addItemAtAnyPosition(item(ITEM_C), 1));
    EXPECT_EQ(inventory.slots[0].itemCount, 25u);
}

TEST_F(QuorInventoryTest, CapacityNeverExceedsWhatTheTotalCanCount) {
    registerItem({2001, "huge", "huge", 2000000000, 10});
    QuorInventory& inventory = owners.create(4);
    // Four slots could take 8,000,000,000, but the total is a signed 32-bit count, so capacity is
    // limited to 2147483647 minus what is held. After the add nothing more fits, even though two
    // slots are still empty.
    EXPECT_EQ(inventory.getFreeCapacityForItem(item(2001)), 2147483647u);
    EXPECT_TRUE(inventory._addItemAtAnyPosition(item(2001), 2147483647u));
    EXPECT_EQ(inventory.totalItemCount, 2147483647);
    EXPECT_EQ(inventory.getFreeCapacityForItem(item(2001)), 0u);
}

TEST_F(QuorInventoryTest, AddSlotsStopsAt256AndTheMirrorGrowsAlong) {
    QuorInventory& inventory = owners.create(250);
    inventory.createVisualInventory();
    inventory.addSlots(10);
    EXPECT_EQ(inventory.slotCount, 256u);
    EXPECT_EQ(inventory.visualInventory->slotCount, 256u);
    // 256 + 0xFFFFFFFF wraps to 255 in 32 bits, so comparing the plain sum with the limit would
    // let this request through.
    inventory.addSlots(0xFFFFFFFFu);
    EXPECT_EQ(inventory.slotCount, 256u);
}

TEST_F(QuorInventoryTest, SortOrdersByNameCaseInsensitively) {
    registerItem({2001, "b", "beta", 10, 10});
    registerItem({2002, "a2", "alpha2", 10, 11});
    registerItem({2003, "a", "Alpha", 10, 12});
    QuorInventory& inventory = owners.create(5);
    put(inventory, 0, 2001, 1);
    put(inventory, 1, 2002, 2);
    put(inventory, 3, 2003, 3);
    inventory.sortInventory();
    // Alpha comes before alpha2 because it is a prefix of it once case is ignored. The gap at slot
    // 2 is closed and the empty slots end up last.
    EXPECT_EQ(slotsOf(inventory), (std::vector<SlotState>{{2003, 3}, {2002, 2}, {2001, 1}, {0, 0}, {0, 0}}));
    EXPECT_EQ(inventory.totalItemCount, 6);
    // One change per item kind.
    EXPECT_EQ(inventory.updateCounter, 3u);
}

TEST_F(QuorInventoryTest, SortMergesStacksAndLeavesLockedAndSoftLockedSlots) {
    QuorInventory& inventory = owners.create(7);
    inventory.firstSoftLockedSlotIdx = 6;
    put(inventory, 0, ITEM_C, 5);
    put(inventory, 1, ITEM_A, 7);
    put(inventory, 2, ITEM_C, 18);
    inventory.slots[2].isLocked = 1;
    put(inventory, 3, ITEM_C, 19);
    put(inventory, 4, ITEM_B, 1);
    put(inventory, 6, ITEM_B, 9);
    // The loose C, 5 + 19 = 24, become stacks of 20 and 4. The 18 in locked slot 2 do not join
    // them, and the 9 B in soft-locked slot 6 stay apart from the 1 B that is sorted to the front.
    inventory.sortInventory();
    // Alpha (B), beta (A), gamma (C) in 20-stacks around the locked slot 2.
    EXPECT_EQ(slotsOf(inventory), (std::vector<SlotState>{{ITEM_B, 1},
                                                          {ITEM_A, 7},
                                                          {ITEM_C, 18},
                                                          {ITEM_C, 20},
                                                          {ITEM_C, 4},
                                                          {0, 0},
                                                          {ITEM_B, 9}}));
    EXPECT_EQ(inventory.totalItemCount, 59);
}

TEST_F(QuorInventoryTest, SortThatWouldLoseItemsLeavesTheInventoryAsItWas) {
    // Slot 1 is locked to A and holds A; slot 0 holds C. Sorting packs A into slot 0,
    // after which C has nowhere to go.
    QuorInventory& inventory = owners.create(2);
    put(inventory, 0, ITEM_C, 3);
    put(inventory, 1, ITEM_A, 4);
    inventory.slots[1].setTemplateLockState(item(ITEM_A));
    inventory.createVisualInventory();
    // A successful sort raises the counter once per item kind. Finding the old value afterwards
    // shows that a failed sort announces no change, so the mirror has nothing to pick up either.
    const uint32_t counterBefore = inventory.updateCounter;
    inventory.sortInventory();
    EXPECT_EQ(slotsOf(inventory), (std::vector<SlotState>{{ITEM_C, 3}, {ITEM_A, 4}}));
    EXPECT_EQ(inventory.slots[1].lockedItemTemplate, item(ITEM_A));
    EXPECT_EQ(inventory.totalItemCount, 7);
    EXPECT_EQ(inventory.updateCounter, counterBefore);
    EXPECT_EQ(slotsOf(*inventory.visualInventory), slotsOf(inventory));
    EXPECT_EQ(log.count("sortInventory: item 1003 would not fit back into its slots; inventory left unsorted.", 1),
              1u);

    // An item that the category lock no longer admits is kept the same way.
    QuorInventory& locked = owners.create(2);
    put(locked, 1, ITEM_A, 2);
    // The lock is set with A already inside. Taking A out to sort would leave no slot that accepts
    // it again, so it is not even moved up to slot 0.
    locked.categoryLock = CategoryLockKind::GREENHOUSE;
    locked.sortInventory();
    EXPECT_EQ(slotsOf(locked), (std::vector<SlotState>{{0, 0}, {ITEM_A, 2}}));
}

TEST_F(QuorInventoryTest, NameOrderComparesLowerCasedBytesAndPrefixes) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Names that differ only in case are equal, so neither is less; a comparison used for sorting
    // must hold to that. The underscore case fixes the direction of folding: its byte 0x5F is
    // below 'a' (0x61) but above 'A' (0x41), so folding to upper case would reverse the result.
    const Case cases[] = {{"Alpha", "alpha2", true}, {"alpha2", "Alpha", false}, {"ABC", "abc", false},
                          {"abc", "ABD", true},      {"", "a", true},            {"Z", "a", false},
                          {"_x", "ax", true},        {"b", "B", false}};
    for (const Case& c : cases) {
        ItemTemplate a;
        ItemTemplate b;
        a.sortName = c.a;
        b.sortName = c.b;
        EXPECT_EQ(itemTemplateNameLess(&a, &b), c.less) << c.a << " < " << c.b;
    }
}

TEST_F(QuorInventoryTest, HashFoldsSlotsThenCounters) {
    ShadowInventory inventory;
    inventory.addSlots(2);
    put(inventory, 1, ITEM_A, 9);
    inventory.slots[0].lockedItemTemplate = item(ITEM_B);
    inventory.updateCounter = 4;
    inventory.categoryLock = 2;
    uint64_t expected = 0;
    // For each slot the fold takes item id, count and locked item id: 0, 0, B for slot 0 and A, 9,
    // 0 for slot 1. Slot count and category lock, both 2, stand around the update counter 4. The
    // soft-lock index -1 enters as unsigned 4294967295, and the total 9 comes last. Folding is
    // order-dependent, so moving a value changes the hash.
    for (uint64_t v : {uint64_t{0}, uint64_t{0}, ITEM_B, ITEM_A, uint64_t{9}, uint64_t{0}, uint64_t{2},
                       uint64_t{4}, uint64_t{2}, uint64_t{4294967295u}, uint64_t{9}}) {
        expected = hashFold(expected, v);
    }
    EXPECT_EQ(inventory.calculateHash(), expected);

    QuorInventory& real = owners.create(2);
    put(real, 1, ITEM_A, 9);
    // The qualified call takes the base-class hash even though the derived class has its own. The
    // derived one folds in the entity id and adds the base again, so equal contents in two
    // inventories hash differently.
    const uint64_t base = static_cast<QuorInventoryInternal&>(real).QuorInventoryInternal::calculateHash();
    EXPECT_EQ(real.calculateHash(), hashFold(base, real.entityId) + base);
}

TEST_F(QuorInventoryTest, HashChangesWithTheCounterButNotWithSlotLocks) {
    QuorInventory& inventory = owners.create(3);
    put(inventory, 0, ITEM_A, 1);
    const uint64_t start = inventory.calculateHash();
    inventory.slots[0].isLocked = 1;
    inventory.slots[1].isDirty = 1;
    // Slot locks and dirty flags are not hashed, so a comparison of hashes cannot reveal a
    // difference in them.
    EXPECT_EQ(inventory.calculateHash(), start);
    inventory.markModified();
    EXPECT_NE(inventory.calculateHash(), start);

    // The cached hash follows the update counter only.
    const uint64_t cached = inventory.getCachedHash();
    EXPECT_EQ(inventory.lastRecalculatedUpdateCounter, 1);
    inventory.addSlots(1);
    EXPECT_NE(inventory.calculateHash(), cached);
    // Adding a slot changes the computed hash, but the cached one is kept as long as the counter
    // stands still. Code that alters an inventory has to call markModified, or readers of the
    // cached hash keep seeing the old value.
    EXPECT_EQ(inventory.getCachedHash(), cached);
    inventory.markModified();
    EXPECT_EQ(inventory.getCachedHash(), inventory.calculateHash());
    EXPECT_NE(inventory.getCachedHash(), cached);
}

TEST_F(QuorInventoryTest, MirrorKeepsTheClientsPredictionUntilTheSimulationDisagrees) {
    QuorInventory& inventory = owners.create(4);
    put(inventory, 1, ITEM_B, 10);
    inventory.createVisualInventory();
    VisualInventory& mirror = *inventory.visualInventory;
    EXPECT_EQ(mirror.realInventory, &inventory);
    EXPECT_EQ(slotsOf(mirror), slotsOf(inventory));
    EXPECT_EQ(mirror.totalItemCount, 10);

    // The client predicts two changes: 5 A added, the B taken out.
    ASSERT_TRUE(mirror._addItemAtAnyPosition(item(ITEM_A), 5));
    ASSERT_TRUE(mirror.tryRemoveItem(item(ITEM_B), 10));
    // Taken after the prediction because tryRemoveItem has already raised the mirror's own
    // counter.
    const uint32_t mirrorCounter = mirror.updateCounter;

    // The simulation makes the first one identically: the mirror keeps its state.
    ASSERT_TRUE(inventory._addItemAtAnyPosition(item(ITEM_A), 5));
    // Adding does not reach the mirror by itself; this call does the comparison. The changed slot
    // 0 holds 5 A on both sides, so the mirror keeps its predicted empty slot 1 while the real one
    // still holds 10 B. The dirty flag is cleared once the slot has been compared.
    inventory.markModified();
    EXPECT_EQ(mirror.slots[1].itemTemplate, nullptr);
    EXPECT_EQ(mirror.slots[0].itemCount, 5u);
    EXPECT_EQ(mirror.updateCounter, mirrorCounter + 1);
    EXPECT_EQ(inventory.slots[0].isDirty, 0);

    // Any other change puts the simulated state over the mirror.
    ASSERT_TRUE(inventory._addItemAtAnyPosition(item(ITEM_C), 1));
    inventory.markModified();
    EXPECT_EQ(slotsOf(mirror), slotsOf(inventory));
    EXPECT_EQ(mirror.totalItemCount, 16);

    // A changed soft-lock index alone forces the copy as well.
    ASSERT_TRUE(mirror._addItemAtAnyPosition(item(ITEM_C), 1));
    // The extra C predicted just before vanishes with this copy, although no slot of the real
    // inventory has changed.
    inventory.firstSoftLockedSlotIdx = 3;
    inventory.markModified();
    EXPECT_EQ(mirror.firstSoftLockedSlotIdx, 3);
    EXPECT_EQ(slotsOf(mirror), slotsOf(inventory));
}

TEST_F(QuorInventoryTest, ShadowTrialNeverTouchesTheRealInventory) {
    QuorInventory& inventory = owners.create(3);
    put(inventory, 0, ITEM_C, 15);
    ItemSet set;
    ItemSets::addItem(set, item(ITEM_C), 5);
    ItemSets::addItem(set, item(ITEM_A), 100);
    ItemSets::addItem(set, item(ITEM_B), 50);
    // The 5 C complete the stack in slot 0, 100 A fill slot 1 and 50 B fill slot 2, leaving no
    // room at all. Checking the entries one by one against the real slots would miss that they
    // compete for the same space.
    EXPECT_TRUE(inventory.validateAddItemSet(set));
    // Entries see the slots earlier entries took: one more B no longer fits.
    ItemSets::addItem(set, item(ITEM_B), 1);
    EXPECT_FALSE(inventory.validateAddItemSet(set));
    EXPECT_FALSE(inventory.tryAddItemSet(set, false));
    EXPECT_EQ(slotsOf(inventory), (std::vector<SlotState>{{ITEM_C, 15}, {0, 0}, {0, 0}}));
    EXPECT_EQ(inventory.updateCounter, 0u);

    // Back to 50 B, the set fits exactly. The counter then rises by one per set entry, 3 in total.
    ItemSets::removeItem(set, item(ITEM_B), 1);
    EXPECT_TRUE(inventory.tryAddItemSet(set, false));
    EXPECT_EQ(slotsOf(inventory), (std::vector<SlotState>{{ITEM_C, 20}, {ITEM_A, 100}, {ITEM_B, 50}}));
    EXPECT_EQ(inventory.totalItemCount, 170);
    EXPECT_EQ(inventory.updateCounter, 3u);
}

TEST_F(QuorInventoryTest, CopyStateLeavesNoItemsBeyondTheSourceSlots) {
    ShadowInventory big;
    big.addSlots(4);
    put(big, 3, ITEM_A, 8);
    ShadowInventory small;
    small.addSlots(2);
    put(small, 0, ITEM_B, 1);
    big.copyStateFrom(small, true);
    // Growing back to four slots exposes slot 3 again. If the copy had merely lowered the slot
    // count, the old 8 A would reappear there while the total says 1.
    big.addSlots(2);
    EXPECT_EQ(big.slots[3].itemTemplate, nullptr);
    EXPECT_EQ(big.totalItemCount, 1);
    EXPECT_TRUE(big._revalidateTotalItemCount(true));
}

TEST_F(QuorInventoryTest, RevalidationReportsWithoutCorrecting) {
    QuorInventory& inventory = owners.create(2);
    put(inventory, 0, ITEM_A, 4);
    inventory.slots[1].itemCount = 3;  // a count without an item
    // The slots add up to 4 + 3 = 7 against a recorded 4. Passing false still reports the
    // mismatch, and the total is left as it is.
    EXPECT_FALSE(inventory._revalidateTotalItemCount(false));
    EXPECT_EQ(log.count("Item slot=1 has itemCount=3 however it's item template is null.", 2), 1u);
    EXPECT_EQ(log.count("QuorInventoryInternal::_revalidateTotalItemCount error: 7/4", 0), 1u);
    EXPECT_EQ(inventory.totalItemCount, 4);
    // Filling such a slot drops the stray count from the total first.
    log.lines.clear();
    // With slot 0 locked the add has to use slot 1, which has no item but a count of 3. The total
    // is set to 7 to include that stray count, so dropping 3 and adding 2 gives 6.
    inventory.slots[0].isLocked = 1;
    inventory.totalItemCount = 7;
    EXPECT_TRUE(inventory._addItemAtAnyPosition(item(ITEM_A), 2));
    EXPECT_EQ(inventory.slots[1].itemCount, 2u);
    EXPECT_EQ(inventory.totalItemCount, 6);
    EXPECT_EQ(log.count("_addItemAtAnyPosition: overridden item count is not zero.", 1), 1u);
}

TEST_F(QuorInventoryTest, DebugTextListsSlotsAndCounters) {
    QuorInventory& inventory = owners.create(2);
    put(inventory, 1, ITEM_A, 9);
    inventory.slots[0].lockedItemTemplate = item(ITEM_B);
    inventory.markModified();
    // Read after markModified, so that the cached hash belongs to counter 1 and the text shows the
    // same hash in both places along with lastRecalc:1.
    const uint64_t hash = inventory.getCachedHash();
    const std::string expected = "0:  null,0,1002\n"
                                 "1:  1001/_base_a,9,null\n"
                                 "slots:2-total:9-updc:1-catlock:0-firstsoftlock:-1\n"
                                 "([notInHash]cached:" +
                                 std::to_string(hash) + "-lastRecalc:1)\n(" + std::to_string(hash) + "-1)-" +
                                 std::to_string(inventory.entityId);
    EXPECT_EQ(inventory.toString(), expected);
}

TEST_F(QuorInventoryTest, SavegameRoundTripKeepsStateAndHash) {
    QuorInventory& inventory = owners.create(3);
    put(inventory, 0, ITEM_A, 9);
    put(inventory, 2, ITEM_C, 20);
    inventory.slots[1].lockedItemTemplate = item(ITEM_B);
    inventory.slots[2].isLocked = 1;
    inventory.firstSoftLockedSlotIdx = 2;
    inventory.categoryLock = 0;
    inventory.markModified();
    inventory.getCachedHash();

    QuorInventoryData record;
    inventory.toSavegame(record);
    EXPECT_EQ(record.entityId, inventory.entityId);
    ASSERT_EQ(record.vec_items.size(), 3u);
    EXPECT_EQ(record.vec_items[1].first, 1u);
    // An empty slot is recorded with item id 0 and keeps its lock, which would be lost if slots
    // without items were skipped.
    EXPECT_EQ(record.vec_items[1].second.itemTemplateId, 0u);
    EXPECT_EQ(record.vec_items[1].second.lockedItemTemplateId, ITEM_B);
    EXPECT_TRUE(record.vec_items[2].second.isLocked);

    QuorInventory loaded;
    loaded.initFromSavegame(record, false);
    EXPECT_EQ(loaded.entityId, inventory.entityId);
    EXPECT_EQ(slotsOf(loaded), slotsOf(inventory));
    EXPECT_EQ(loaded.slots[1].lockedItemTemplate, item(ITEM_B));
    EXPECT_EQ(loaded.slots[2].isLocked, 1);
    // The hash covers the entity id, update counter, soft-lock index and total, so equality shows
    // that these came through the record as well as the slots.
    EXPECT_EQ(loaded.calculateHash(), inventory.calculateHash());
    EXPECT_EQ(loaded.getCachedHash(), inventory.cachedHash);
    // Loading neither registers nor mirrors; the owner does.
    EXPECT_EQ(inventoryRegistry->findInventory(inventory.entityId), &inventory);
    EXPECT_EQ(loaded.visualInventory, nullptr);
    // The copy gives up the id before it is destroyed, because the registry still lists the
    // original under it.
    loaded.entityId = 0;
}

TEST_F(QuorInventoryTest, LoadingDropsOnlyWhatNoLongerExists) {
    QuorInventoryData record;
    record.slotCount = 4;
    // 20 belong to an unknown item and 40 to slot 9 of a four-slot inventory. Both are subtracted
    // from the recorded 100, which leaves 10 + 30 = 40 and agrees with the slots.
    record.totalItemCount = 10 + 20 + 30 + 40;
    record.vec_items = {{0, {ITEM_A, 10, 0, false}},
                        {1, {UNKNOWN_ITEM, 20, 0, false}},
                        {2, {ITEM_B, 30, UNKNOWN_ITEM, false}},
                        {9, {ITEM_C, 40, 0, false}}};
    ShadowInventory loaded;
    loaded.initFromSavegame(record, false);
    // The missing item's and the out-of-range slot's counts leave the total; the items
    // under a lock on a missing item stay, without the lock.
    EXPECT_EQ(slotsOf(loaded), (std::vector<SlotState>{{ITEM_A, 10}, {0, 0}, {ITEM_B, 30}, {0, 0}}));
    EXPECT_EQ(loaded.slots[2].lockedItemTemplate, nullptr);
    EXPECT_EQ(loaded.totalItemCount, 40);
    EXPECT_TRUE(loaded._revalidateTotalItemCount(true));

    QuorInventoryData oversized;
    oversized.slotCount = 1000;
    // Loading into an inventory that is already filled is allowed; the slot count is cut from 1000
    // to the limit of 256.
    loaded.initFromSavegame(oversized, false);
    EXPECT_EQ(loaded.slotCount, 256u);
}

TEST_F(QuorInventoryTest, LoadingFixesABadTotalOnlyWhenAsked) {
    QuorInventoryData record;
    record.slotCount = 2;
    record.totalItemCount = 99;
    record.vec_items = {{0, {ITEM_A, 10, 0, false}}, {1, {ITEM_B, 0, 0, false}}};
    ShadowInventory plain;
    plain.initFromSavegame(record, false);
    // The slots hold 10, but without the fix-up flag the recorded 99 is kept and the mismatch only
    // logged. With the flag the sum of the slots replaces it.
    EXPECT_EQ(plain.totalItemCount, 99);
    EXPECT_EQ(log.count("corrupted inventory loaded", 2), 1u);
    EXPECT_EQ(log.count("QuorInventoryInternal::_revalidateTotalItemCount error: 10/99", 0), 1u);
    ShadowInventory fixed;
    fixed.initFromSavegame(record, true);
    EXPECT_EQ(fixed.totalItemCount, 10);
    EXPECT_EQ(log.count("Fixing up total item count due to being saved in a bad state.", 1), 1u);
}

// A savegame slot of 2^31 items (beyond what an inventory counts) with the wrapped total
// such a game would have saved: the slot keeps what can be counted, the total follows the
// slots, and every item stays countable and removable.
TEST_F(QuorInventoryTest, LoadingCutsSlotCountsTheTotalCannotHold) {
    QuorInventoryData record;
    record.slotCount = 3;
    // As a signed value this is -2147483643, the recorded total quoted in the last expected
    // message.
    record.totalItemCount = static_cast<int32_t>(0x80000000u + 5u);
    record.vec_items = {{0, {ITEM_B, 5, 0, false}}, {1, {ITEM_A, 0x80000000u, 0, false}}, {2, {ITEM_C, 7, 0, false}}};
    ShadowInventory loaded;
    loaded.initFromSavegame(record, false);
    // Slots are restored in order and each gets what the total can still count. After 5 B, A is
    // cut to 2147483642, which uses up the rest, so the 7 C become an empty slot. The total is
    // replaced here even though the fix-up flag is false.
    EXPECT_EQ(slotsOf(loaded), (std::vector<SlotState>{{ITEM_B, 5}, {ITEM_A, INT32_MAX - 5}, {0, 0}}));
    EXPECT_EQ(loaded.totalItemCount, INT32_MAX);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "QuorInventoryInternal::initFromSavegame: slot 1 holds 2147483648 items, more than an inventory can "
                  "count; 2147483642 kept",
                  "QuorInventoryInternal::initFromSavegame: slot 2 holds 7 items, more than an inventory can count; 0 "
                  "kept",
                  "QuorInventoryInternal::initFromSavegame: recorded total -2147483643 replaced by the 2147483647 "
                  "items restored"}));
    EXPECT_TRUE(loaded._revalidateTotalItemCount(false));
    EXPECT_EQ(loaded.countItemsOfTemplate(item(ITEM_A)), static_cast<uint64_t>(INT32_MAX - 5));
    // Removal works on the reduced count: 2147483642 - 10 leaves INT32_MAX - 15 of A, and the
    // total falls by the same 10.
    EXPECT_TRUE(loaded.tryRemoveItem(item(ITEM_A), 10));
    EXPECT_EQ(loaded.countItemsOfTemplate(item(ITEM_A)), static_cast<uint64_t>(INT32_MAX - 15));
    EXPECT_EQ(loaded.totalItemCount, INT32_MAX - 10);
}

using QuorInventoryDeathTest = QuorInventoryTest;

TEST_F(QuorInventoryDeathTest, AddingANullTemplateTraps) {
    // The threadsafe style runs the test binary anew for the child process instead of continuing
    // from a fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QuorInventory& inventory = owners.create(1);
    // Only the child's standard error is matched against the pattern, so the child redirects the
    // log there before it triggers the assertion.
    EXPECT_DEATH(
        {
            logToStandardError();
            inventory._addItemAtAnyPosition(nullptr, 1);
        },
        "quor_assert failed: itemTemplate != nullptr");
}

}  // namespace
