/*
 * Turns positions of the kind map into slots, once for a whole run of polling records and once for
 * a single position. Both ways number the kind-0 positions from the front and use that number as
 * an index into the runs laid end to end. They therefore reach the same own slot, and differ only
 * in what a position without one does.
 */
#include "entities/parts/ItemBufferMap.h"

#include <algorithm>

#include "entities/parts/ProductionSupport.h"
#include "foundation/Log.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemSet.h"

ItemBufferSlot* ItemBufferMap::ownSlot(size_t index, Missing surplus) const {
    ItemBufferSlot* last = nullptr;
    for (const std::span<ItemBufferSlot>& run : runs) {
        if (index < run.size()) {
            return &run[index];
        }
        // With runs of 3 and 2 slots, index 4 passes the first run, becomes 1 and finds the second
        // slot of the second run.
        index -= run.size();
        last = run.empty() ? last : &run.back();
    }
    return surplus == Missing::LAST_SLOT ? last : nullptr;
}

ItemBufferSlot* ItemBufferMap::fuelSlot(uint8_t kind) const {
    return kind == 1 || kind == 2 ? fuelSlots[kind - 1] : nullptr;
}

void ItemBufferMap::fillRecords(ItemBufferPollingData* records, int32_t capacity) const {
    size_t nextOwn = 0;
    for (size_t p = 0; p < kinds.size() && static_cast<int64_t>(p) < capacity; ++p) {
        ItemBufferSlot* slot = nullptr;
        Missing missing = Missing::LOGGED;
        if (kinds[p] == 0) {
            // Advances on kind 0 alone, even when no slot is found: kinds 0, 1, 0 ask for own
            // slots 0 and 1.
            slot = ownSlot(nextOwn++, surplusInFill);
            // LAST_SLOT can still end without a slot when the runs are all empty; the fill text is
            // then logged.
            missing = surplusInFill;
        } else if (kinds[p] == 1 || kinds[p] == 2) {
            slot = fuelSlot(kinds[p]);
            missing = noFuelInFill;
        }
        if (slot != nullptr) {
            records[p] = slot->toPollingData();
            continue;
        }
        if (missing == Missing::LOGGED_TWICE && lookupText != nullptr) {
            logError("{}", lookupText);
        }
        if (missing != Missing::SILENT) {
            logError("{}", fillText);
        }
    }
}

ItemBufferSlot* ItemBufferMap::slotAt(uint32_t position) const {
    ItemBufferSlot* slot = nullptr;
    if (position < kinds.size()) {
        if (kinds[position] == 0) {
            // Gives the index the fill reaches by stepping: for kinds 0, 1, 0, position 2 has one
            // kind-0 position before it, so own slot 1.
            const auto before = static_cast<size_t>(std::count(kinds.begin(), kinds.begin() + position, uint8_t{0}));
            slot = ownSlot(before, surplusInLookup);
        } else {
            slot = fuelSlot(kinds[position]);
        }
    }
    if (slot == nullptr && lookupText != nullptr) {
        logError("{}", lookupText);
    }
    return slot;
}

bool ItemBufferMap::addOwnContents(ItemSet& items) const {
    ItemSet buffered;
    for (const std::span<ItemBufferSlot>& run : runs) {
        addSlotContentsToItemSet(buffered, run);
    }
    return ItemSets::addItemSet(items, buffered);
}
