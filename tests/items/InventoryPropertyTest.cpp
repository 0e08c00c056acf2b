// A randomised property: whatever sequence of adds, removes, moves, sorts and lock
// changes runs over a few inventories, the items held change only by what was added and
// removed successfully, every inventory's total matches its slots, and a failed
// operation leaves its inventory exactly as it was.
#include <map>
#include <random>

#include "items/InventoryTestSupport.h"
#include "items/ItemSet.h"

namespace {

using namespace inventorytest;
using QuorInventoryProperty = InventoryTest;

// Runs seeded random operations against three inventories and keeps a running count per item of
// what they ought to hold. step() picks an operation and a target, snapshots the target, then
// either adjusts the running count after a success or compares the snapshot after a failure.
// checkInvariants() recounts the slots from scratch and compares them with that count. The count
// is kept per item across all inventories, so a move between two of them must leave it alone. The
// test calls both in turn and stops at the first fatal failure, naming seed and step.
struct Snapshot {
    std::vector<std::pair<const ItemTemplate*, uint32_t>> slots;
    int32_t total;
    bool operator==(const Snapshot&) const = default;
};

// Covers item, count and total of the slots in use. Lock states are not part of it, so comparing
// two snapshots says nothing about locks.
Snapshot snapshotOf(const QuorInventoryInternal& inventory) {
    Snapshot snapshot{{}, inventory.totalItemCount};
    for (uint32_t i = 0; i < inventory.slotCount; ++i) {
        snapshot.slots.emplace_back(inventory.slots[i].itemTemplate, inventory.slots[i].itemCount);
    }
    return snapshot;
}

class RandomRun {
public:
    RandomRun(uint64_t seed, std::vector<QuorInventory*> inventories, std::vector<uint64_t> itemIds)
        : random_(seed), inventories_(std::move(inventories)), itemIds_(std::move(itemIds)) {}

    // Every choice comes from the one seeded generator in a fixed order, so a seed and step number
    // reproduce a failure. Adding or reordering a pick changes everything that follows for each
    // seed.
    void step() {
        const uint32_t kind = pick(12);
        QuorInventory& inventory = *inventories_[pick(inventories_.size())];
        const uint64_t itemId = itemIds_[pick(itemIds_.size())];
        ItemTemplate* itemTemplate = templateManager_getItemTemplate(itemId);
        // One draw in four ranges over 0 to 399, enough to overflow stacks and small inventories;
        // the others stay within 0 to 29. A count of 0 is possible.
        const int32_t count = static_cast<int32_t>(pick(4) == 0 ? pick(400) : pick(30));
        const Snapshot before = snapshotOf(inventory);

        switch (kind) {
        case 0:
        case 1:
            if (inventoryManager_tryAddItemAtAnyPosition(inventory.entityId, itemId, count, 0)) {
                model_[itemId] += count;
            } else {
                ASSERT_EQ(snapshotOf(inventory), before) << "failed add changed the inventory";
            }
            break;
        case 2:
        case 3:
            if (inventoryManager_tryRemoveItem(inventory.entityId, itemId, count, 0)) {
                model_[itemId] -= count;
            } else {
                ASSERT_EQ(snapshotOf(inventory), before) << "failed remove changed the inventory";
            }
            break;
        case 4: {
            // A move as the item events make it: room first, then remove, then add.
            QuorInventory& target = *inventories_[pick(inventories_.size())];
            // The removal stands last so that it runs only once the target has room. After it
            // succeeds, the add has to succeed too, or the items would be lost. model_ stays as it
            // is, since the sum over both inventories does not change.
            if (&target != &inventory &&
                inventoryManager_getCapacityForItemTemplate(target.entityId, itemId, 0) >=
                    static_cast<uint32_t>(count) &&
                inventoryManager_tryRemoveItem(inventory.entityId, itemId, count, 0)) {
                ASSERT_TRUE(inventoryManager_tryAddItemAtAnyPosition(target.entityId, itemId, count, 0));
            }
            break;
        }
        case 5: {
            // Reaches two indices past the end: with 10 slots it yields 0 to 11, and 10 and 11
            // must be refused.
            const uint32_t slotIdx = pick(inventory.slotCount + 2);
            const uint32_t slotCount = slotIdx < inventory.slotCount ? inventory.slots[slotIdx].itemCount : 0;
            // Read before the removal, because emptying the slot also clears its template and the
            // id is still needed for model_.
            const ItemTemplate* held = slotIdx < inventory.slotCount ? inventory.slots[slotIdx].itemTemplate : nullptr;
            // Goes up to one more than the slot holds, so a request that is too large occurs as
            // well.
            const uint32_t taken = pick(slotCount + 2);
            if (inventory.removeItemsFromSlot(slotIdx, taken)) {
                model_[held->id] -= taken;
            } else {
                ASSERT_EQ(snapshotOf(inventory), before) << "failed slot removal changed the inventory";
            }
            break;
        }
        case 6:
            inventoryManager_sortInventoryWrapper(inventory.entityId, pick(3) == 0 ? 1 : 0);
            break;
        case 7:
            // Yields -1 up to slotCount, so both ends just outside the valid slot indices are
            // tried.
            inventoryManager_setFirstSoftLockedSlotIdx(inventory.entityId,
                                                       static_cast<int32_t>(pick(inventory.slotCount + 2)) - 1, 0);
            break;
        case 8:
            if (pick(4) == 0) {
                inventoryManager_enlargeInventory(inventory.entityId, static_cast<int32_t>(pick(3)));
            } else {
                QuorInventorySlot& slot = inventory.slots[pick(inventory.slotCount)];
                slot.isLocked = slot.isLocked == 0 ? 1 : 0;
            }
            break;
        case 9:
            inventory.slots[pick(inventory.slotCount)].setTemplateLockState(pick(2) == 0 ? nullptr : itemTemplate);
            break;
        case 10: {
            ItemSet set;
            // Zero to three entries; the same item may be drawn twice and a count may be 0.
            for (uint32_t n = pick(4); n > 0; --n) {
                ItemSets::addItem(set, templateManager_getItemTemplate(itemIds_[pick(itemIds_.size())]),
                                  static_cast<int32_t>(pick(60)));
            }
            if (inventory.tryAddItemSet(set, false)) {
                // Counts what the set ended up holding and not the draws, so the tally follows
                // whatever addItem made of repeated items or zero counts.
                for (int32_t i = 0; i < set.count; ++i) {
                    model_[set.templates[i]->id] += set.counts[i];
                }
            } else {
                ASSERT_EQ(snapshotOf(inventory), before) << "failed item set changed the inventory";
            }
            break;
        }
        case 11: {
            // The client's predictions change only the mirror; without one they reach
            // the inventory itself.
            const bool adding = pick(2) == 0;
            const bool done = adding ? inventoryManager_tryAddItemAtAnyPosition(inventory.entityId, itemId, count, 1)
                                     : inventoryManager_tryRemoveItem(inventory.entityId, itemId, count, 1);
            if (inventory.visualInventory != nullptr) {
                ASSERT_EQ(snapshotOf(inventory), before) << "a mirror change reached the inventory";
            } else if (done) {
                model_[itemId] += adding ? count : -count;
            }
            break;
        }
        }
    }

    // Uses only slots, totals and model_, so it may run after any step, whatever operation that
    // was.
    void checkInvariants() const {
        std::map<uint64_t, int64_t> held;
        for (const QuorInventory* inventory : inventories_) {
            int64_t sum = 0;
            for (uint32_t i = 0; i < inventory->slotCount; ++i) {
                const QuorInventorySlot& slot = inventory->slots[i];
                // A slot has a template exactly when it has items; neither may be left over
                // without the other.
                ASSERT_EQ(slot.itemTemplate == nullptr, slot.itemCount == 0) << "slot " << i;
                if (slot.itemTemplate != nullptr) {
                    ASSERT_LE(slot.itemCount, static_cast<uint32_t>(slot.itemTemplate->stackSize));
                    held[slot.itemTemplate->id] += slot.itemCount;
                }
                sum += slot.itemCount;
            }
            // Slots beyond slotCount must stay empty, as the sum above would miss items put there.
            for (uint32_t i = inventory->slotCount; i < INVENTORY_MAX_SLOTS; ++i) {
                ASSERT_EQ(inventory->slots[i].itemTemplate, nullptr);
            }
            ASSERT_EQ(sum, inventory->totalItemCount);
            if (inventory->visualInventory != nullptr) {
                ASSERT_TRUE(inventory->visualInventory->_revalidateTotalItemCount(false));
            }
        }
        // An item that was never added or removed has no entry in model_ and is expected to be 0.
        for (uint64_t itemId : itemIds_) {
            const auto found = model_.find(itemId);
            const int64_t expected = found == model_.end() ? 0 : found->second;
            ASSERT_EQ(held[itemId], expected) << "item " << itemId;
        }
    }

private:
    uint32_t pick(size_t bound) {
        // A bound of 0 returns 0 without a modulo by zero and without using up a random number.
        return bound == 0 ? 0 : static_cast<uint32_t>(random_() % bound);
    }

    std::mt19937_64 random_;
    std::vector<QuorInventory*> inventories_;
    std::vector<uint64_t> itemIds_;
    std::map<uint64_t, int64_t> model_;
};

TEST_F(QuorInventoryProperty, ItemTotalsChangeOnlyByWhatWasAddedAndRemoved) {
    // Stack sizes 1 and 7 join the standard 100, 50 and 20, so that single-item stacks and uneven
    // splits occur too.
    registerItem({ITEM_A + 10, "_base_single", "single", 1, 6});
    registerItem({ITEM_A + 11, "_base_seven", "Seven", 7, 7});
    const std::vector<uint64_t> itemIds = {ITEM_A, ITEM_B, ITEM_C, ITEM_A + 10, ITEM_A + 11};
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        // Destroys the previous seed's inventories before new ones are made, so each run starts
        // empty, as its new model_ does.
        owners.clear();
        std::vector<QuorInventory*> inventories = {&owners.create(10), &owners.create(30), &owners.create(40)};
        // The first inventory gets no mirror, so predictions in step() take both paths.
        inventories[1]->createVisualInventory();
        inventories[2]->createVisualInventory();
        RandomRun run(seed, inventories, itemIds);
        for (int stepIdx = 0; stepIdx < 1500; ++stepIdx) {
            run.step();
            // A failed ASSERT inside step() only returns from step(), so the loop has to check for
            // it and stop here.
            ASSERT_FALSE(HasFatalFailure()) << "seed " << seed << " step " << stepIdx;
            run.checkInvariants();
            ASSERT_FALSE(HasFatalFailure()) << "seed " << seed << " step " << stepIdx;
        }
        log.lines.clear();
    }
}

}  // namespace
