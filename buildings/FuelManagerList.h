#pragma once
// The buildings whose fuel managers the tick burns, of one kind of fuel manager, in
// ascending id order, each with its manager at hand: the tick streams through the flat
// list instead of stepping through map nodes and asking every building for its manager.
// The list follows every change in place: a building that leaves empties its slot (the
// slots go once they are the majority), a new id above all others is appended, any other
// is inserted at its place. It is the one record of which buildings are in: lookups by id
// search it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class BuildableEntity;

template <typename Manager>
class FuelManagerList {
public:
    struct Entry {
        uint64_t id;
        // Null while the building is out of the list.
        BuildableEntity* entity;
        Manager* manager;
    };

    void insert_or_assign(uint64_t id, BuildableEntity* entity, Manager* manager) {
        if (entries_.empty() || entries_.back().id < id) {
            entries_.push_back({id, entity, manager});
            return;
        }
        const auto slot = slotOf(id);
        if (slot != entries_.end() && slot->id == id) {
            if (slot->entity == nullptr) {
                --emptySlots_;
            }
            slot->entity = entity;
            slot->manager = manager;
        } else {
            entries_.insert(slot, {id, entity, manager});
        }
    }

    void erase(uint64_t id) {
        const auto slot = slotOf(id);
        if (slot != entries_.end() && slot->id == id && slot->entity != nullptr) {
            slot->entity = nullptr;
            slot->manager = nullptr;
            ++emptySlots_;
        }
    }

    // The building's entry, or null while it is out of the list.
    const Entry* find(uint64_t id) const {
        const size_t slot = slotIndexOf(id);
        return slot < entries_.size() && entries_[slot].id == id && entries_[slot].entity != nullptr ? &entries_[slot]
                                                                                                     : nullptr;
    }
    // Buildings in the list.
    size_t size() const { return entries_.size() - emptySlots_; }
    bool empty() const { return size() == 0; }

    // The slots in id order, empty ones among them.
    const std::vector<Entry>& entries() {
        if (emptySlots_ * 2 > entries_.size()) {
            std::erase_if(entries_, [](const Entry& entry) { return entry.entity == nullptr; });
            emptySlots_ = 0;
        }
        return entries_;
    }

private:
    size_t slotIndexOf(uint64_t id) const {
        return static_cast<size_t>(
            std::lower_bound(entries_.begin(), entries_.end(), id,
                             [](const Entry& entry, uint64_t value) { return entry.id < value; }) -
            entries_.begin());
    }
    typename std::vector<Entry>::iterator slotOf(uint64_t id) {
        return entries_.begin() + static_cast<std::ptrdiff_t>(slotIndexOf(id));
    }

    std::vector<Entry> entries_;
    size_t emptySlots_ = 0;
};
