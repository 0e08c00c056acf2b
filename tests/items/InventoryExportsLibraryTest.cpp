// The inventoryManager exports as the host reaches them: the library loaded by path.
// No export creates an inventory yet, so every id here is unknown; each export must
// answer false, 0 or null, write nothing and keep the process alive.
#include <gtest/gtest.h>

#include "exports/ItemExports.h"
#include "support/NativeHost.h"

namespace {

using U64ToBool = bool (*)(uint64_t);
using U64ToU64 = uint64_t (*)(uint64_t);
using U64Fn = void (*)(uint64_t);
using HasItemFn = bool (*)(uint64_t, uint64_t, uint32_t, HostBool);
using CountFn = uint32_t (*)(uint64_t, uint64_t, HostBool);
using ChangeFn = bool (*)(uint64_t, uint64_t, int32_t, HostBool);
using CounterFn = uint32_t (*)(uint64_t, HostBool);
using SlotCountFn = uint32_t (*)(uint64_t);
using AuxiliaryFn = int32_t (*)(uint64_t, uint32_t*, uint32_t*, int32_t*, HostBool);
using SlotDataFn = uint32_t (*)(uint64_t, InventorySlotDataRecord*, HostBool);
using SingleSlotFn = void (*)(uint64_t, int32_t, uint16_t*, uint32_t*, uint16_t*, bool*, HostBool);
using SetIndexFn = void (*)(uint64_t, int32_t, HostBool);
using EnlargeFn = void (*)(uint64_t, int32_t);
using SortFn = void (*)(uint64_t, HostBool);
using VoidFn = void (*)();
using ValidateFn = void (*)(int32_t, int32_t);
using ElementalFn = uint32_t (*)(uint64_t, ElementalSlotDataRecord*);

// The top byte is 0x02 and the rest 12345, which gives 2 * 2^56 + 12345 = 144115188075868217, the
// number the log messages below spell out in decimal.
constexpr uint64_t NO_INVENTORY = (uint64_t{0x02} << 56) | 12345;

// Nothing checks the name against the signature at compile time, so the alias passed as Fn must
// match the export's real declaration.
template <typename Fn>
Fn exportNamed(const char* name) {
    return NativeHost::fn<Fn>(name);
}

// Calls every export once with an id (or address) that names no inventory.
void callEveryExportWithUnknownInventory() {
    // Both tests below run this, one with a running game and one after cleanup, so each
    // expectation here has to hold in both states.
    const uint64_t id = NO_INVENTORY;
    // An arbitrary non-null address. The exports compare it with the registered inventories before
    // use, so nothing is read from it.
    const uint64_t ptr = 0x1000;
    EXPECT_FALSE(exportNamed<U64ToBool>("inventoryManager_doesEntityInventoryExist")(id));
    EXPECT_EQ(exportNamed<U64ToU64>("inventoryManager_getInventoryPtr")(id), 0u);
    EXPECT_FALSE(exportNamed<U64ToBool>("inventoryManager_isVisualInventoryAvailable")(id));
    // A required count of 0 is met by an existing inventory, even an empty one; the false here
    // comes from the inventory being unknown.
    EXPECT_FALSE(exportNamed<HasItemFn>("inventoryManager_hasItem")(id, 1, 0, 0));
    EXPECT_EQ(exportNamed<CountFn>("inventoryManager_countByItemTemplateById")(id, 1, 1), 0u);
    EXPECT_EQ(exportNamed<CountFn>("inventoryManager_countByItemTemplateByPtr")(ptr, 1, 0), 0u);
    EXPECT_EQ(exportNamed<CountFn>("inventoryManager_getCapacityForItemTemplate")(id, 1, 0), 0u);
    EXPECT_EQ(exportNamed<CounterFn>("inventoryManager_getUpdateCounterById")(id, 0), 0u);
    EXPECT_EQ(exportNamed<CounterFn>("inventoryManager_getUpdateCounterByPtr")(ptr, 1), 0u);
    // Passes null rather than ptr, which takes a different path and leaves a different message
    // from the unregistered address.
    EXPECT_EQ(exportNamed<SlotCountFn>("inventoryManager_getInventorySlotCountByPtr")(0), 0u);

    // The 7s show that the outputs are written: an unknown inventory still resets them to 0 slots,
    // category lock 0 and soft lock -1.
    uint32_t slotCount = 7;
    uint32_t categoryLock = 7;
    int32_t softLock = 7;
    EXPECT_EQ(exportNamed<AuxiliaryFn>("inventoryManager_getAuxiliaryDataById")(id, &slotCount, &categoryLock,
                                                                                 &softLock, 0),
              -1);
    EXPECT_EQ(slotCount, 0u);
    EXPECT_EQ(categoryLock, 0u);
    EXPECT_EQ(softLock, -1);
    // The variables already hold the reset values from the call by id, so the return value alone
    // is checked.
    EXPECT_EQ(exportNamed<AuxiliaryFn>("inventoryManager_getAuxiliaryDataByPtr")(ptr, &slotCount, &categoryLock,
                                                                                  &softLock, 0),
              -1);

    InventorySlotDataRecord records[2] = {};
    // The 99 must survive both calls: unlike the auxiliary data, slot records stay untouched when
    // there is no inventory.
    records[0].itemCount = 99;
    EXPECT_EQ(exportNamed<SlotDataFn>("inventoryManager_accessSlotDataById")(id, records, 0), 0u);
    EXPECT_EQ(exportNamed<SlotDataFn>("inventoryManager_accessSlotDataByPtr")(ptr, records, 1), 0u);
    EXPECT_EQ(records[0].itemCount, 99u);

    // As with the slot records, the single-slot export leaves its outputs alone; count stands for
    // the four of them.
    uint16_t itemIdx = 5;
    uint32_t count = 5;
    uint16_t lockedIdx = 5;
    bool isLocked = true;
    exportNamed<SingleSlotFn>("inventoryManager_getSingleSlotDataByPtr")(ptr, 0, &itemIdx, &count, &lockedIdx,
                                                                          &isLocked, 0);
    EXPECT_EQ(count, 5u);

    EXPECT_FALSE(exportNamed<ChangeFn>("inventoryManager_tryAddItemAtAnyPosition")(id, 1, 1, 0));
    // Removing 0 items would take nothing, yet the answer is still false because the inventory is
    // missing.
    EXPECT_FALSE(exportNamed<ChangeFn>("inventoryManager_tryRemoveItem")(id, 1, 0, 1));
    // The exports from here to the validations return nothing, so the evidence is that they come
    // back at all and what the callers count in the log.
    exportNamed<SetIndexFn>("inventoryManager_setFirstSoftLockedSlotIdx")(id, 3, 0);
    exportNamed<EnlargeFn>("inventoryManager_enlargeInventory")(id, 4);
    exportNamed<SortFn>("inventoryManager_sortInventoryWrapper")(id, 1);
    exportNamed<U64Fn>("inventoryManager_enableVisualInventory")(id);
    exportNamed<U64Fn>("inventoryManager_triggerManualChangeCallback")(id);
    exportNamed<VoidFn>("inventoryManager_validateAllInventories")();
    exportNamed<ValidateFn>("inventoryManager_validateInventories")(1, 100);
    ElementalSlotDataRecord elemental[1] = {};
    EXPECT_EQ(exportNamed<ElementalFn>("inventoryManager_accessElementalSlotData")(id, elemental), 0u);
}

// The expected counts below depend on the exact set of calls in
// callEveryExportWithUnknownInventory, so adding or removing a call there changes them.
TEST(InventoryManagerLibrary, UnknownInventoriesAnswerFalseZeroOrNull) {
    NativeHost::initialize();
    // Messages from start-up would otherwise mix with those of the calls.
    NativeHost::clearLog();
    callEveryExportWithUnknownInventory();
    const std::string critical = "[CRITICAL] getInventoryByEntityId: inventory(144115188075868217) does not exist!";
    // Every export that looks the id up by its inventory says so once.
    EXPECT_EQ(NativeHost::countMessage(critical, 0), 12u);
    // Those that require an inventory add the assertion text without stopping.
    EXPECT_EQ(NativeHost::countMessage("quor_assert failed: inventory != nullptr", 2), 6u);
    EXPECT_EQ(NativeHost::countMessage("_getInternalInventoryByPtr: bug found!", 2), 1u);
    // Five calls pass 0x1000: item count, update counter, auxiliary data, slot data and single
    // slot. The null address is reported by the line above instead.
    EXPECT_EQ(NativeHost::countMessage("_getInternalInventoryByPtr: 0x1000 is no registered inventory", 2), 5u);
    for (const char* exportName : {"isVisualInventoryAvailable", "enableVisualInventory",
                                   "triggerManualChangeCallback"}) {
        EXPECT_EQ(NativeHost::countMessage(std::string("inventoryManager_") + exportName +
                                               ": invalid entity id 144115188075868217",
                                           2),
                  1u)
            << exportName;
    }
    // Elemental inventories are looked up separately, so the same id fails a different assertion
    // there.
    EXPECT_EQ(NativeHost::countMessage("quor_assert failed: elementalInventory != nullptr", 2), 1u);
    NativeHost::cleanup();
}

// Starting and then cleaning up leaves the library loaded but without its inventory registry, a
// state in which the host can still call the exports.
TEST(InventoryManagerLibrary, ExportsWithoutARunningGameLogAndAnswerNothing) {
    NativeHost::initialize();
    NativeHost::cleanup();
    NativeHost::clearLog();
    callEveryExportWithUnknownInventory();
    // With no registry the export gives up before it looks for the id, so the message names the
    // export and the per-id critical line must be absent.
    EXPECT_EQ(NativeHost::countMessage(
                  "inventoryManager_hasItem: no inventory registry (initializeNativePlugin was not called)", 2),
              1u);
    EXPECT_EQ(NativeHost::countMessage("[CRITICAL] getInventoryByEntityId: inventory(144115188075868217) does "
                                       "not exist!"),
              0u);
}

}  // namespace
