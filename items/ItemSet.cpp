/*
 * Counts items by template in two ways: as a compact list of template and count pairs, and as a
 * table indexed by running index. Inventories and savegame records can be turned into a list, and
 * a list can be written back to a record, put into an inventory or reported to the host. Additions
 * to the list go through one merge-or-append routine, which keeps a single entry per item id and
 * reports refusals upwards as false. A savegame record has to pass validation before it is loaded,
 * because loading repeats none of the checks.
 */
#include "items/ItemSet.h"

#include <limits>

#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/QuorInventory.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// The running-count tables may legitimately go negative; their arithmetic wraps in 32
// bits instead of overflowing, so that a planner bug cannot become undefined behaviour.
int32_t wrappingAdd(int32_t a, int64_t b) {
    // Converting a negative b to unsigned keeps its low 32 bits, so the sum still subtracts: 5
    // plus -3 becomes 5 + 4294967293, which wraps to 2.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Takes 64 bits so that the caller can form the sum first and test it before narrowing.
bool fitsInt32(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

int32_t ItemSet::findEntry(uint64_t itemTemplateId) const {
    for (int32_t i = 0; i < count; ++i) {
        // Matches by id, not by pointer, and skips entries without a template, which a loaded
        // record may contain.
        if (templates[i] != nullptr && templates[i]->id == itemTemplateId) {
            return i;
        }
    }
    return -1;
}

void ItemSetRI::addItem(int32_t runningIdx, int32_t count) {
    // The unsigned comparison covers both ends of the range at once: -1 turns into 4294967295 and
    // is refused just like 512.
    if (static_cast<uint32_t>(runningIdx) >= static_cast<uint32_t>(ITEM_SET_RI_SIZE)) {
        logWarning("ItemSetRI::addItem. called for invalid running idx {}", runningIdx);
        return;
    }
    counts[runningIdx] = wrappingAdd(counts[runningIdx], count);
}

void ItemSetRI::removeItem(int32_t runningIdx, uint32_t count) {
    if (static_cast<uint32_t>(runningIdx) >= static_cast<uint32_t>(ITEM_SET_RI_SIZE)) {
        logWarning("ItemSetRI::removeItem. called for invalid running idx {}", runningIdx);
        return;
    }
    // The error is only reported; the subtraction still happens. Taking 5 from a count of 2 leaves
    // -3, and adding 3 later brings it back to 0, so paired calls stay balanced.
    if (static_cast<uint32_t>(counts[runningIdx]) < count) {
        logError("ItemSetRI::removeItem went below zero");
    }
    // The count is widened before it is negated, since negating it as uint32_t would give a large
    // positive number.
    counts[runningIdx] = wrappingAdd(counts[runningIdx], -static_cast<int64_t>(count));
}

int32_t ItemSetRI::getItemCount(int32_t runningIdx) const {
    if (static_cast<uint32_t>(runningIdx) >= static_cast<uint32_t>(ITEM_SET_RI_SIZE)) {
        logWarning("ItemSetRI::getItemCount. called for invalid running idx {}", runningIdx);
        return 0;
    }
    return counts[runningIdx];
}

namespace ItemSets {

bool addItem(ItemSet& set, ItemTemplate* itemTemplate, int32_t count) {
    quor_assert(itemTemplate != nullptr);
    if (itemTemplate == nullptr) {
        return false;
    }
    // The lookup comes before the capacity check, so a full set can still take more of an item it
    // already lists.
    const int32_t entry = set.findEntry(itemTemplate->id);
    if (entry >= 0) {
        // Summed in 64 bits, because two int32_t values can overflow: 2147483647 + 1 is refused
        // here and the entry keeps its old count.
        const int64_t sum = static_cast<int64_t>(set.counts[entry]) + count;
        if (!fitsInt32(sum)) {
            logError("ItemSets.addItem: count of item {} would overflow: {} + {}", itemTemplate->id,
                     set.counts[entry], count);
            return false;
        }
        set.counts[entry] = static_cast<int32_t>(sum);
        return true;
    }
    // A full set has no room for another item: refusing keeps the caller's items
    // where they are instead of writing past the arrays.
    if (set.count >= ITEM_SET_MAX_ENTRIES) {
        logError("ItemSets.addItem: item set is full ({} entries), item {} refused", ITEM_SET_MAX_ENTRIES,
                 itemTemplate->id);
        return false;
    }
    set.templates[set.count] = itemTemplate;
    set.counts[set.count] = count;
    ++set.count;
    return true;
}

bool addItemSet(ItemSet& target, const ItemSet& source) {
    bool allTaken = true;
    for (int32_t i = 0; i < source.count; ++i) {
        if (source.templates[i] != nullptr && source.counts[i] != 0) {
            // The call stands left of the && so that it still runs after an earlier refusal;
            // swapped, the first refusal would skip the remaining entries.
            allTaken = addItem(target, source.templates[i], source.counts[i]) && allTaken;
        }
    }
    return allTaken;
}

void removeItem(ItemSet& set, const ItemTemplate* itemTemplate, uint32_t count) {
    if (count == 0) {
        return;
    }
    quor_assert(itemTemplate != nullptr);
    if (itemTemplate == nullptr) {
        return;
    }
    const int32_t entry = set.findEntry(itemTemplate->id);
    if (entry < 0) {
        logWarning("[WARNING] ItemSets.removeItem: could not remove all items: {}, missing: {}", itemTemplate->id,
                   count);
        return;
    }
    // Compared in 64 bits because count may exceed the int32_t range. Passing the test also proves
    // that count fits the cast below. With 5 held, removing 3 leaves 2, while removing 5 or 9
    // drops the entry without a warning.
    if (static_cast<int64_t>(set.counts[entry]) > static_cast<int64_t>(count)) {
        set.counts[entry] -= static_cast<int32_t>(count);
        return;
    }
    // Fills the gap with the last entry, so the used entries stay contiguous but change order:
    // removing A from A, B, C leaves C, B. Indices obtained earlier from findEntry may be stale
    // afterwards. If the entry is itself the last, it is copied onto itself and then cleared.
    const int32_t last = set.count - 1;
    set.templates[entry] = set.templates[last];
    set.counts[entry] = set.counts[last];
    set.templates[last] = nullptr;
    set.counts[last] = 0;
    set.count = last;
}

bool addInventory(ItemSet& set, const QuorInventoryInternal& inventory) {
    bool allTaken = true;
    for (uint32_t i = 0; i < inventory.slotCount; ++i) {
        const QuorInventorySlot& slot = inventory.slots[i];
        if (slot.itemTemplate != nullptr && slot.itemCount != 0 && slot.isLocked == 0) {
            // A larger count would turn negative in the cast below and lower the entry, so the
            // slot is left out and the result becomes false.
            if (slot.itemCount > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
                logError("ItemSets.addInventory: slot {} holds more than an item set can count: {}", i,
                         slot.itemCount);
                allTaken = false;
                continue;
            }
            // Stacks of the same item merge: slots of 30 and 20 end up as one entry of 50.
            allTaken = addItem(set, slot.itemTemplate, static_cast<int32_t>(slot.itemCount)) && allTaken;
        }
    }
    return allTaken;
}

void addInventory(ItemSetRI& counts, const QuorInventoryInternal& inventory) {
    for (uint32_t i = 0; i < inventory.slotCount; ++i) {
        const QuorInventorySlot& slot = inventory.slots[i];
        if (slot.itemTemplate != nullptr && slot.isLocked != 1) {
            counts.addItem(slot.itemTemplate->runningIdx, static_cast<int32_t>(slot.itemCount));
        }
    }
}

void toSavegame(const ItemSet& set, ItemSetData& record) {
    // Resetting the whole record first keeps the array elements past size at zero, whatever the
    // record held before.
    record = ItemSetData{};
    record.size = static_cast<uint32_t>(set.count);
    for (int32_t i = 0; i < set.count; ++i) {
        record.templateIdArray[i] = set.templates[i] == nullptr ? 0 : set.templates[i]->id;
        record.countArray[i] = static_cast<uint32_t>(set.counts[i]);
    }
}

bool validateSavegame(const ItemSetData& record, const char* owner) {
    // Has to come before the loop, which uses size as the bound for indexing the fixed arrays.
    if (record.size > static_cast<uint32_t>(ITEM_SET_MAX_ENTRIES)) {
        logError("{}: item set of {} entries, at most {}", owner, record.size, ITEM_SET_MAX_ENTRIES);
        return false;
    }
    for (uint32_t i = 0; i < record.size; ++i) {
        const uint64_t id = record.templateIdArray[i];
        if (id != 0 && templateManager_getItemTemplate(id) == nullptr) {
            logError("{}: item set entry {} names the unknown item {}", owner, i, id);
            return false;
        }
        // Counts are stored unsigned but held as int32_t. A count of -1 would be saved as
        // 4294967295 and is rejected here.
        if (record.countArray[i] > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
            logError("{}: item set entry {} counts {}", owner, i, record.countArray[i]);
            return false;
        }
    }
    return true;
}

void initFromSavegame(ItemSet& set, const ItemSetData& record) {
    set = ItemSet{};
    // Size is trusted as the bound for the arrays, so an unvalidated record could write past them.
    set.count = static_cast<int32_t>(record.size);
    for (uint32_t i = 0; i < record.size; ++i) {
        set.templates[i] =
            record.templateIdArray[i] == 0 ? nullptr : templateManager_getItemTemplate(record.templateIdArray[i]);
        set.counts[i] = static_cast<int32_t>(record.countArray[i]);
    }
}

void addToInventory(const ItemSet& set, QuorInventoryInternal& inventory) {
    for (int32_t i = 0; i < set.count; ++i) {
        ItemTemplate* item = set.templates[static_cast<size_t>(i)];
        const int32_t count = set.counts[static_cast<size_t>(i)];
        // Capacity is queried again for each entry, after the previous ones were added, so space
        // they used is taken into account. Nothing is rolled back on a stop: entries already added
        // stay in the inventory.
        if (count < 0 || static_cast<uint32_t>(count) > inventory.getFreeCapacityForItem(item)) {
            break;
        }
        inventory._addItemAtAnyPosition(item, static_cast<uint32_t>(count));
        inventory.markModified();
    }
}

void sendItemsGainedCallbacks(const ItemSet& set, const Character* character) {
    if (character == nullptr || !character->isClientCharacter) {
        return;
    }
    for (int32_t i = 0; i < set.count; ++i) {
        const ItemTemplate* item = set.templates[static_cast<size_t>(i)];
        const int32_t count = set.counts[static_cast<size_t>(i)];
        if (item == nullptr || count == 0) {
            continue;
        }
        // Read at the time of the call, so the total includes the gained items only if they have
        // already been put into the character's inventory.
        const auto held = static_cast<int32_t>(character->inventory.countItemsOfTemplate(item));
        invokeCallback(managedCallbacks.itemPickup, count, item->id, character->characterNameHash, held);
    }
}

}  // namespace ItemSets
