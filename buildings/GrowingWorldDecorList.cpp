/*
 * Keeps decor pointers in a vector sorted by id and found by binary search. Erasing only nulls the
 * pointer and counts a hole, so later entries need not shift.
 */
#include "buildings/GrowingWorldDecorList.h"

bool GrowingWorldDecorList::insert(uint64_t id, WorldDecorEntity* decor) {
    // New decor has the highest id yet; a load registers in id order as well.
    if (entries_.empty() || entries_.back().id < id) {
        entries_.push_back({id, decor});
        return true;
    }
    const auto slot = slotOf(entries_, id);
    if (slot != entries_.end() && slot->id == id) {
        if (slot->decor != nullptr) {
            return false;
        }
        // A hole keeps its id, so the same id refills it in place: with ids 3, 5, 9 and 5 erased,
        // inserting 5 takes holes_ from 1 back to 0.
        slot->decor = decor;
        --holes_;
        return true;
    }
    entries_.insert(slot, {id, decor});
    return true;
}

bool GrowingWorldDecorList::erase(uint64_t id) {
    const auto slot = slotOf(entries_, id);
    if (slot == entries_.end() || slot->id != id || slot->decor == nullptr) {
        return false;
    }
    slot->decor = nullptr;
    ++holes_;
    return true;
}

bool GrowingWorldDecorList::contains(uint64_t id) const {
    const auto slot = slotOf(entries_, id);
    return slot != entries_.end() && slot->id == id && slot->decor != nullptr;
}

void GrowingWorldDecorList::clear() {
    entries_.clear();
    holes_ = 0;
}
