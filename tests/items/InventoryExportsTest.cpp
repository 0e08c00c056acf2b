// The inventoryManager exports on inventories that the owner fixture registered, called
// as the C functions they are.
#include <unistd.h>

#include <fmt/format.h>

#include <cstring>

#include "items/InventoryTestSupport.h"

namespace {

using namespace inventorytest;
using InventoryManagerExports = InventoryTest;

// ITEM_B stacks to 50, so 2 slots hold 100 and 60 of them fill one slot and put 10 in the next.
TEST_F(InventoryManagerExports, AddAndRemoveByIdAreAllOrNothing) {
    QuorInventory& inventory = owners.create(2);
    const uint64_t id = inventory.entityId;
    EXPECT_TRUE(inventoryManager_tryAddItemAtAnyPosition(id, ITEM_B, 60, 0));
    // The counter rises once per successful call, not once per slot touched: this add reached two
    // slots.
    EXPECT_EQ(inventoryManager_getUpdateCounterById(id, 0), 1u);
    // 40 more would fit, so 41 is one too many and nothing is added, not even the part that fits.
    // The removal of 61 out of 60 fails in the same way.
    EXPECT_FALSE(inventoryManager_tryAddItemAtAnyPosition(id, ITEM_B, 41, 0));
    EXPECT_FALSE(inventoryManager_tryRemoveItem(id, ITEM_B, 61, 0));
    EXPECT_EQ(inventoryManager_countByItemTemplateById(id, ITEM_B, 0), 60u);
    EXPECT_EQ(inventoryManager_getCapacityForItemTemplate(id, ITEM_B, 0), 40u);
    // Still 1: the two refused calls did not count as updates.
    EXPECT_EQ(inventoryManager_getUpdateCounterById(id, 0), 1u);
    EXPECT_TRUE(inventoryManager_tryRemoveItem(id, ITEM_B, 60, 0));
    EXPECT_EQ(inventory.totalItemCount, 0);
    EXPECT_EQ(inventoryManager_getUpdateCounterById(id, 0), 2u);
    // Lack of room or of items is an ordinary answer, so the refusals leave no log line.
    EXPECT_EQ(log.lines.size(), 0u);
}

// Malformed arguments, unlike a lack of room, are refused with an error in the log.
TEST_F(InventoryManagerExports, BadCountsAndUnknownItemsChangeNothing) {
    QuorInventory& inventory = owners.create(2);
    const uint64_t id = inventory.entityId;
    ASSERT_TRUE(inventoryManager_tryAddItemAtAnyPosition(id, ITEM_A, 5, 0));
    struct Case {
        bool add;
        uint64_t itemId;
        int32_t count;
        const char* error;
    };
    // A negative count must not turn an add into a removal or the reverse. The last case asks to
    // remove 0 items, and is refused all the same because the item is unknown.
    const Case cases[] = {
        {true, ITEM_A, -1, "inventoryManager_tryAddItemAtAnyPosition: invalid count -1"},
        {false, ITEM_A, -5, "inventoryManager_tryRemoveItem: invalid count -5"},
        {true, UNKNOWN_ITEM, 1, "inventoryManager_tryAddItemAtAnyPosition: unknown item template id 4242"},
        {false, UNKNOWN_ITEM, 0, "inventoryManager_tryRemoveItem: unknown item template id 4242"},
    };
    for (const Case& c : cases) {
        // Cleared per case, so the count of 1 below belongs to this call.
        log.lines.clear();
        EXPECT_FALSE(c.add ? inventoryManager_tryAddItemAtAnyPosition(id, c.itemId, c.count, 0)
                           : inventoryManager_tryRemoveItem(id, c.itemId, c.count, 0));
        EXPECT_EQ(log.count(c.error, 2), 1u) << c.error;
    }
    // What is left is the 5 items and the one update of the first add.
    EXPECT_EQ(inventory.totalItemCount, 5);
    EXPECT_EQ(inventory.updateCounter, 1u);
    // A required count of 0 does not make this true: the item has to be known first. The three
    // queries simply answer false or 0.
    EXPECT_FALSE(inventoryManager_hasItem(id, UNKNOWN_ITEM, 0, 0));
    EXPECT_EQ(inventoryManager_countByItemTemplateById(id, UNKNOWN_ITEM, 0), 0u);
    EXPECT_EQ(inventoryManager_getCapacityForItemTemplate(id, UNKNOWN_ITEM, 0), 0u);
}

TEST_F(InventoryManagerExports, HasItemCountsUnlockedSlotsOnly) {
    QuorInventory& inventory = owners.create(3);
    const uint64_t id = inventory.entityId;
    // Zero items are present even in an empty inventory.
    EXPECT_TRUE(inventoryManager_hasItem(id, ITEM_A, 0, 0));
    EXPECT_FALSE(inventoryManager_hasItem(id, ITEM_A, 1, 0));
    put(inventory, 1, ITEM_A, 4);
    // Locking hides the 4 items from both queries although they still lie in the slot.
    inventory.slots[1].isLocked = 1;
    EXPECT_FALSE(inventoryManager_hasItem(id, ITEM_A, 1, 0));
    EXPECT_EQ(inventoryManager_countByItemTemplateById(id, ITEM_A, 0), 0u);
    put(inventory, 2, ITEM_A, 3);
    EXPECT_TRUE(inventoryManager_hasItem(id, ITEM_A, 3, 0));
    // The slots hold 7 items together, but the 4 in the locked slot do not count, so 3 is the most
    // that can be asked for.
    EXPECT_FALSE(inventoryManager_hasItem(id, ITEM_A, 4, 0));
    // A total of 0 or less reads as an empty inventory whatever the slots say.
    inventory.totalItemCount = 0;
    EXPECT_FALSE(inventoryManager_hasItem(id, ITEM_A, 1, 0));
    EXPECT_EQ(inventoryManager_countByItemTemplateById(id, ITEM_A, 0), 0u);
}

// ITEM_C stacks to 20, which the capacity figures below rely on.
TEST_F(InventoryManagerExports, UseVisualSelectsTheMirrorOnlyWhenThereIsOne) {
    QuorInventory& inventory = owners.create(3);
    const uint64_t id = inventory.entityId;
    const uint64_t ptr = inventoryManager_getInventoryPtr(id);
    EXPECT_EQ(ptr, reinterpret_cast<uint64_t>(&inventory));
    // useVisual is 1 but no mirror exists yet, so the 7 items go into the inventory itself.
    ASSERT_TRUE(inventoryManager_tryAddItemAtAnyPosition(id, ITEM_C, 7, 1));
    EXPECT_EQ(inventory.totalItemCount, 7);

    EXPECT_FALSE(inventoryManager_isVisualInventoryAvailable(id));
    // The mirror starts with the inventory's contents, so the 7 items show up in both.
    inventoryManager_enableVisualInventory(id);
    EXPECT_TRUE(inventoryManager_isVisualInventoryAvailable(id));
    // Any value but a low byte of 1 means the inventory itself.
    EXPECT_TRUE(inventoryManager_tryAddItemAtAnyPosition(id, ITEM_A, 1, 2));
    // The client's predictions go to the mirror only.
    for (HostBool useVisual : {1u, 0x101u}) {
        EXPECT_TRUE(inventoryManager_tryAddItemAtAnyPosition(id, ITEM_C, 1, useVisual));
    }
    // 7 copied plus the 2 predicted ones make 9 in the mirror; the inventory itself stays at 7.
    EXPECT_EQ(inventoryManager_countByItemTemplateById(id, ITEM_C, 1), 9u);
    EXPECT_EQ(inventoryManager_countByItemTemplateByPtr(ptr, ITEM_C, 1), 9u);
    EXPECT_EQ(inventoryManager_countByItemTemplateByPtr(ptr, ITEM_C, 0), 7u);
    // This item was added to the inventory itself, yet the mirror has it too: simulation changes
    // reach both, predictions stay in the mirror.
    EXPECT_EQ(inventoryManager_countByItemTemplateById(id, ITEM_A, 1), 1u);
    EXPECT_EQ(inventoryManager_getUpdateCounterByPtr(ptr, 1), 3u);
    // The inventory counts its own two adds, 7 of ITEM_C and 1 of ITEM_A; the mirror keeps a
    // separate counter.
    EXPECT_EQ(inventoryManager_getUpdateCounterByPtr(ptr, 0), 2u);
    EXPECT_TRUE(inventoryManager_hasItem(id, ITEM_C, 9, 1));
    EXPECT_FALSE(inventoryManager_hasItem(id, ITEM_C, 9, 0));
    // ITEM_A takes one of the 3 slots, which leaves two for ITEM_C: 2 * 20 - 9 = 31 in the mirror
    // and 2 * 20 - 7 = 33 in the inventory.
    EXPECT_EQ(inventoryManager_getCapacityForItemTemplate(id, ITEM_C, 1), 31u);
    EXPECT_EQ(inventoryManager_getCapacityForItemTemplate(id, ITEM_C, 0), 33u);
    EXPECT_TRUE(inventoryManager_tryRemoveItem(id, ITEM_C, 9, 1));
    // The removal touched the mirror alone: the inventory keeps 7 + 1 = 8 items, and the mirror is
    // left with the single ITEM_A.
    EXPECT_EQ(inventory.totalItemCount, 8);
    EXPECT_EQ(inventory.visualInventory->totalItemCount, 1);
}

// The host reads these records as raw memory, so the test compares bytes instead of fields; a
// reordered or resized field fails here.
TEST_F(InventoryManagerExports, SlotDataRecordsHaveTheHostLayout) {
    QuorInventory& inventory = owners.create(3);
    put(inventory, 0, ITEM_B, 12);
    inventory.slots[1].lockedItemTemplate = item(ITEM_C);
    inventory.slots[2].isLocked = 1;
    InventorySlotDataRecord records[4];
    // The fill value shows which bytes the export writes and which it leaves alone.
    std::memset(records, 0xAB, sizeof(records));
    EXPECT_EQ(inventoryManager_accessSlotDataById(inventory.entityId, records, 0), 3u);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(records);
    // Twelve bytes per slot: the running index of the item the slot is locked to, that of the item
    // in it, a 32-bit count, the lock flag and three bytes of padding that keep the fill. Numbers
    // are little-endian, and 0xFFFF stands for no item.
    const uint8_t expected[] = {
        0xFF, 0xFF, 4, 0, 12, 0, 0, 0, 0, 0xAB, 0xAB, 0xAB,  // B, 12 items
        5, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0xAB, 0xAB, 0xAB,   // empty, locked to C
        0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0xAB, 0xAB, 0xAB,
        0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB,  // past slotCount
    };
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof(records)),
              std::vector<uint8_t>(expected, expected + sizeof(expected)));

    InventorySlotDataRecord byPtr[3];
    // The comparison with memcmp covers the padding too, so this buffer needs the same fill as the
    // first one.
    std::memset(byPtr, 0xAB, sizeof(byPtr));
    const uint64_t ptr = inventoryManager_getInventoryPtr(inventory.entityId);
    EXPECT_EQ(inventoryManager_accessSlotDataByPtr(ptr, byPtr, 0), 3u);
    EXPECT_EQ(std::memcmp(byPtr, records, sizeof(byPtr)), 0);
    EXPECT_EQ(inventoryManager_getInventorySlotCountByPtr(ptr), 3u);

    uint16_t itemIdx = 0;
    uint32_t count = 0;
    uint16_t lockedIdx = 0;
    // Starts as true so that the expected false proves the export wrote it.
    bool isLocked = true;
    inventoryManager_getSingleSlotDataByPtr(ptr, 0, &itemIdx, &count, &lockedIdx, &isLocked, 0);
    EXPECT_EQ(itemIdx, 4);
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(lockedIdx, 0xFFFF);
    EXPECT_FALSE(isLocked);
    // One below the range, the first index past the 3 slots, and one whose low byte is 0, which
    // must not be mistaken for slot 0.
    for (int32_t bad : {-1, 3, 256}) {
        // A bad index has to leave the output as it was, so the marker is set anew for each.
        itemIdx = 77;
        inventoryManager_getSingleSlotDataByPtr(ptr, bad, &itemIdx, &count, &lockedIdx, &isLocked, 0);
        EXPECT_EQ(itemIdx, 77);
    }
    EXPECT_EQ(log.count("inventoryManager_getSingleSlotDataByPtr: slot index 3 outside 3 slots", 2), 1u);
    // A null buffer yields 0 records and an error, even though the inventory exists and has 3
    // slots.
    EXPECT_EQ(inventoryManager_accessSlotDataById(inventory.entityId, nullptr, 0), 0u);
    EXPECT_EQ(log.count("inventoryManager_accessSlotDataById: null slot data pointer", 2), 1u);
}

// The auxiliary exports return the soft lock index and also write it through the last pointer; -1
// stands for no soft-locked slot in both places.
TEST_F(InventoryManagerExports, AuxiliaryDataAndTheSoftLockIndex) {
    QuorInventory& inventory = owners.create(6);
    inventory.categoryLock = 3;
    const uint64_t id = inventory.entityId;
    const uint64_t ptr = inventoryManager_getInventoryPtr(id);
    uint32_t slots = 0;
    uint32_t lock = 0;
    int32_t soft = 0;
    // Without a mirror useVisual reports the inventory itself.
    EXPECT_EQ(inventoryManager_getAuxiliaryDataById(id, &slots, &lock, &soft, 1), -1);
    EXPECT_EQ(slots, 6u);
    EXPECT_EQ(lock, 3u);
    EXPECT_EQ(soft, -1);

    inventoryManager_enableVisualInventory(id);
    // With useVisual 0 the index goes to the inventory and its mirror, and counts as one update.
    inventoryManager_setFirstSoftLockedSlotIdx(id, 4, 0);
    EXPECT_EQ(inventory.updateCounter, 1u);
    // The mirror follows at once.
    EXPECT_EQ(inventoryManager_getAuxiliaryDataByPtr(ptr, &slots, &lock, &soft, 1), 4);
    EXPECT_EQ(soft, 4);
    EXPECT_EQ(inventoryManager_getCapacityForItemTemplate(id, ITEM_A, 0), 0u);  // category lock 3

    // -1 is a valid value that clears the soft lock, so -2 is the first bad one below it; 257 lies
    // past the limit of 256 slots.
    for (int32_t bad : {-2, 257}) {
        inventoryManager_setFirstSoftLockedSlotIdx(id, bad, 0);
    }
    EXPECT_EQ(log.count("inventoryManager_setFirstSoftLockedSlotIdx: invalid slot index -2", 2), 1u);
    EXPECT_EQ(inventory.firstSoftLockedSlotIdx, 4);
    // With useVisual 1 the mirror alone is cleared, and the inventory keeps its 4.
    inventoryManager_setFirstSoftLockedSlotIdx(id, -1, 1);
    EXPECT_EQ(inventory.visualInventory->firstSoftLockedSlotIdx, -1);
    EXPECT_EQ(inventory.firstSoftLockedSlotIdx, 4);

    // The -1 comes from the missing pointer, not from the inventory, whose index is 4 at this
    // point.
    EXPECT_EQ(inventoryManager_getAuxiliaryDataById(id, nullptr, &lock, &soft, 0), -1);
    EXPECT_EQ(log.count("inventoryManager_getAuxiliaryDataById: null slot count pointer", 2), 1u);
}

// Starts 6 slots short of the limit so that a request for 10 has to be cut.
TEST_F(InventoryManagerExports, EnlargingStopsAt256WithTheMirror) {
    QuorInventory& inventory = owners.create(250);
    inventoryManager_enableVisualInventory(inventory.entityId);
    // A negative count is refused with an error; it does not shrink the inventory.
    inventoryManager_enlargeInventory(inventory.entityId, -3);
    EXPECT_EQ(log.count("inventoryManager_enlargeInventory: invalid count -3", 2), 1u);
    EXPECT_EQ(inventory.slotCount, 250u);
    // 250 + 10 would be 260, so the inventory grows by 6 to 256 and the mirror grows along with
    // it.
    inventoryManager_enlargeInventory(inventory.entityId, 10);
    EXPECT_EQ(inventory.slotCount, 256u);
    EXPECT_EQ(inventory.visualInventory->slotCount, 256u);
}

TEST_F(InventoryManagerExports, SortingTheMirrorNeedsOne) {
    QuorInventory& inventory = owners.create(3);
    put(inventory, 1, ITEM_A, 2);
    put(inventory, 2, ITEM_B, 2);
    // Sorting does not fall back to the inventory itself when the mirror is missing, as adding
    // items does. It logs an error, and slots and update counter stay as they were.
    inventoryManager_sortInventoryWrapper(inventory.entityId, 1);
    EXPECT_EQ(log.count("_getInternalInventoryByEntityId: visual inventory doesn't exist", 2), 1u);
    EXPECT_EQ(inventory.slots[0].itemTemplate, nullptr);
    EXPECT_EQ(inventory.updateCounter, 0u);

    inventoryManager_enableVisualInventory(inventory.entityId);
    inventoryManager_sortInventoryWrapper(inventory.entityId, 1);
    // ITEM_B moves from slot 2 to slot 0 in the mirror, while the inventory's first slot is still
    // empty until it is sorted itself.
    EXPECT_EQ(inventory.visualInventory->slots[0].itemTemplate, item(ITEM_B));
    EXPECT_EQ(inventory.slots[0].itemTemplate, nullptr);
    inventoryManager_sortInventoryWrapper(inventory.entityId, 0);
    EXPECT_EQ(inventory.slots[0].itemTemplate, item(ITEM_B));
    // ITEM_A was in slot 1 before the sort and follows ITEM_B there now; the gap at the front is
    // gone.
    EXPECT_EQ(inventory.slots[1].itemTemplate, item(ITEM_A));
}

TEST_F(InventoryManagerExports, OnlyTheManualTriggerCallsTheOwner) {
    // Static because the callback is a lambda without captures and could not reach an ordinary
    // local. It outlives the test body, so it is emptied before use.
    static std::vector<std::pair<uint64_t, uint64_t>> calls;
    calls.clear();
    QuorInventory& inventory = owners.create(2);
    inventory.changeCallback = [](uint64_t entityId, uint64_t userValue) { calls.emplace_back(entityId, userValue); };
    // Has bits set at both ends of the 64-bit value, so a truncated user value would not compare
    // equal below.
    inventory.changeCallbackUserValue = 0x5500000000000009;
    const uint64_t id = inventory.entityId;
    // These five calls change the inventory in different ways, and none of them may notify the
    // owner.
    inventoryManager_tryAddItemAtAnyPosition(id, ITEM_A, 3, 0);
    inventoryManager_tryRemoveItem(id, ITEM_A, 1, 0);
    inventoryManager_setFirstSoftLockedSlotIdx(id, 1, 0);
    inventoryManager_sortInventoryWrapper(id, 0);
    inventoryManager_enlargeInventory(id, 1);
    EXPECT_TRUE(calls.empty());
    inventoryManager_triggerManualChangeCallback(id);
    EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{id, 0x5500000000000009}}));
    // An owner without a callback is fine.
    inventoryManager_triggerManualChangeCallback(owners.create(1).entityId);
    EXPECT_EQ(calls.size(), 1u);
}

// Addresses arrive from the host as plain numbers and are matched against the registered
// inventories before being dereferenced.
TEST_F(InventoryManagerExports, HostPointersAreCheckedBeforeUse) {
    QuorInventory& inventory = owners.create(2);
    // An address 8 bytes into a live inventory: readable memory, but not the start of a registered
    // object, so it has to be refused.
    const uint64_t stranger = reinterpret_cast<uint64_t>(&inventory) + 8;
    // Null has messages of its own and does not add to the count of unregistered addresses further
    // down.
    EXPECT_EQ(inventoryManager_getInventorySlotCountByPtr(0), 0u);
    EXPECT_EQ(log.count("quor_assert failed: inventory != nullptr", 2), 1u);
    EXPECT_EQ(log.count("_getInternalInventoryByPtr: bug found!", 2), 1u);
    EXPECT_EQ(inventoryManager_countByItemTemplateByPtr(stranger, ITEM_A, 0), 0u);
    EXPECT_EQ(inventoryManager_getUpdateCounterByPtr(stranger, 0), 0u);
    uint32_t slots = 9;
    uint32_t lock = 9;
    int32_t soft = 9;
    EXPECT_EQ(inventoryManager_getAuxiliaryDataByPtr(stranger, &slots, &lock, &soft, 0), -1);
    EXPECT_EQ(slots, 0u);
    EXPECT_EQ(soft, -1);
    InventorySlotDataRecord records[2];
    EXPECT_EQ(inventoryManager_accessSlotDataByPtr(stranger, records, 0), 0u);
    // Four calls passed this address: item count, update counter, auxiliary data and slot data.
    EXPECT_EQ(log.count(fmt::format("_getInternalInventoryByPtr: {:#x} is no registered inventory", stranger), 2),
              4u);
    // A destroyed inventory's address is no longer accepted.
    const uint64_t gone = inventoryManager_getInventoryPtr(owners.create(1).entityId);
    owners.clear();
    EXPECT_EQ(inventoryManager_getInventorySlotCountByPtr(gone), 0u);
}

TEST_F(InventoryManagerExports, FullValidationReportsEveryInventoryAndMirror) {
    QuorInventory& first = owners.create(2);
    QuorInventory& second = owners.create(2);
    inventoryManager_enableVisualInventory(second.entityId);
    // Consistent inventories pass without a log line, so the messages counted below stem from the
    // damage done next.
    inventoryManager_validateAllInventories();
    EXPECT_EQ(log.lines.size(), 0u);

    // Three separate faults: two stored totals that disagree with empty slots, reported as 0/4 and
    // 0/3, and an id that differs from the one the inventory is registered under. The check goes
    // on past each of them.
    first.totalItemCount = 4;
    second.visualInventory->totalItemCount = 3;
    first.entityId = inventoryEntityId(77);
    inventoryManager_validateAllInventories();
    EXPECT_EQ(log.count("Inventory id corruption!", 2), 1u);
    EXPECT_EQ(log.count("QuorInventoryInternal::_revalidateTotalItemCount error: 0/4", 0), 1u);
    EXPECT_EQ(log.count("QuorInventoryInternal::_revalidateTotalItemCount error: 0/3", 0), 1u);
    // Puts back the registered id so that the inventory and its registry entry agree again before
    // the fixture is torn down.
    first.entityId = inventoryEntityId(1);
}

// The bounded check records its first failure for the rest of the process, so each
// case runs in a child process of its own; the child's exit code carries the verdict.
using InventoryManagerExportsDeathTest = InventoryManagerExports;

// The first argument is a marker that is repeated in the message, so a report can be tied to its
// call; the second bounds how far the check goes.
TEST_F(InventoryManagerExportsDeathTest, BoundedValidationReportsOnlyTheFirstFailure) {
    // The job queue's workers run: the child starts afresh instead of forking them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child runs the test again from its start, so these inventories
    // are created there afresh.
    QuorInventory& first = owners.create(2);
    QuorInventory& second = owners.create(2);
    inventoryManager_enableVisualInventory(second.entityId);
    // Bounds of 0 and -20 still check the first inventory, which is intact, and stop short of the
    // second; a bound of 1 reaches it. The later fault in the first inventory goes unreported
    // because marker 9 was already recorded. _exit ends the child without running destructors or
    // exit handlers.
    EXPECT_EXIT(
        {
            // The second's mirror is off by 3; only a check that reaches it finds it.
            second.visualInventory->totalItemCount = 3;
            inventoryManager_validateInventories(7, 0);
            inventoryManager_validateInventories(8, -20);
            const bool quietBefore = log.lines.empty();
            inventoryManager_validateInventories(9, 1);
            const bool reported =
                log.count("revalidateTotalItemCount failed: markerId=9, totalInventoryCount=2", 2) == 1;
            first.totalItemCount = 4;
            log.lines.clear();
            inventoryManager_validateInventories(10, 5);
            _exit(quietBefore && reported && log.lines.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Needs a child of its own, as the previous one had used up its single report. Here the fault
    // is in the first inventory, so a bound of 0 is enough to find it.
    EXPECT_EXIT(
        {
            first.entityId = 99;
            inventoryManager_validateInventories(3, 0);
            _exit(log.count("Inventory id corruption: markerId=3, totalInventoryCount=2", 2) == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Nothing was recorded here: the parent still checks.
    first.totalItemCount = 4;
    // The damage done in the children did not reach this process, so the first inventory's wrong
    // total is the fault found. From here on this process has its one report behind it: a later
    // bounded check that expects a message needs a child process.
    inventoryManager_validateInventories(11, 0);
    EXPECT_EQ(log.count("revalidateTotalItemCount failed: markerId=11, totalInventoryCount=2", 2), 1u);
}

// Covers the lookup failing first, then the same id once an elemental inventory is registered
// under it.
TEST_F(InventoryManagerExports, ElementalSlotDataOfARegisteredElementalInventory) {
    ElementalSlotDataRecord records[2];
    // The id is 2 * 2^56 + 5 = 144115188075855877, as the message prints it.
    EXPECT_EQ(inventoryManager_accessElementalSlotData(inventoryEntityId(5), records), 0u);
    EXPECT_EQ(log.count("[CRITICAL] getElementalInventoryByEntityId: elemental inventory(144115188075855877) does "
                        "not exist!",
                        0),
              1u);
    EXPECT_EQ(log.count("quor_assert failed: elementalInventory != nullptr", 2), 1u);

    templateManager_registerElementTemplate(61, "water", 0, "Water", "", 9);
    ElementalInventory elemental;
    // Two values, an element with running index 9, and no second element.
    elemental.slots.push_back({100, 200, templateManager_getElementTemplate(61), nullptr});
    inventoryRegistry->registerElementalInventory(inventoryEntityId(5), elemental);
    // Filled again so that the bytes after the single record can be seen to stay untouched.
    std::memset(records, 0xAB, sizeof(records));
    EXPECT_EQ(inventoryManager_accessElementalSlotData(inventoryEntityId(5), records), 1u);
    EXPECT_EQ(records[0].firstValue, 100u);
    EXPECT_EQ(records[0].secondValue, 200u);
    EXPECT_EQ(records[0].elementRunningIdx, 9);
    // A missing element is reported as 0xFFFF, the same marker the item slots use.
    EXPECT_EQ(records[0].secondElementRunningIdx, 0xFFFF);
    // The inventory has one slot, so the second record still holds the fill.
    EXPECT_EQ(records[1].firstValue, 0xABABABABABABABABu);
}

TEST_F(InventoryManagerExports, RegistryKeepsOneEntryPerIdAndInventory) {
    QuorInventory& first = owners.create(1);
    QuorInventory& second = owners.create(1);
    const uint64_t firstId = first.entityId;
    // A second inventory under a taken id replaces the first, which then no longer
    // answers by address either.
    const uint64_t firstPtr = inventoryManager_getInventoryPtr(firstId);
    // Gives the second inventory the first one's id to force the clash; until now it was
    // registered under an id of its own.
    second.entityId = firstId;
    inventoryRegistry->registerInventory(second);
    EXPECT_EQ(log.count(fmt::format("InventoryRegistry::registerInventory: inventory({}): already in map", firstId),
                        2),
              1u);
    EXPECT_EQ(inventoryManager_getInventoryPtr(firstId), reinterpret_cast<uint64_t>(&second));
    // The second inventory's earlier entry is gone as well, so it is not reachable under two ids.
    EXPECT_FALSE(inventoryManager_doesEntityInventoryExist(inventoryEntityId(2)));
    EXPECT_EQ(inventoryManager_getInventorySlotCountByPtr(firstPtr), 0u);
    // Two inventories exist, but one was pushed out and the other moved, which leaves a single
    // entry.
    EXPECT_EQ(inventoryRegistry->inventoryCount(), 1u);
    // The replaced one's destruction leaves the entry alone.
    log.lines.clear();
    first.entityId = 0;
    second.entityId = firstId;
    EXPECT_TRUE(inventoryManager_doesEntityInventoryExist(firstId));
}

}  // namespace
