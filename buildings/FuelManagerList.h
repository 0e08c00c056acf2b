#pragma once
// The buildings whose fuel managers the tick burns, of one kind of fuel manager, in
// ascending id order, each with its manager at hand: the tick streams through the flat
// list instead of stepping through map nodes and asking every building for its manager.
// The list follows every change in place: a building that leaves empties its slot (the
// slots go once they are the majority), a new id above all others is appended, any other
// is inserted at its place. It is the one record of which buildings are in: lookups by id
// search it.
// A step that visits some of these buildings before the fuel step, in id order, may burn
// their fuel in its visit when nothing between the two reads or changes what the burn does:
// it finds their entries in one pass (liveEntryFrom) and marks them burnt ahead, and the
// fuel step passes the marked ones and then clears every mark, so each building burns once a
// tick. The marks lie beside the entries, a byte each, slot for slot.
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
            burntAhead_.push_back(0);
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
            burntAhead_.insert(burntAhead_.begin() + (slot - entries_.begin()), 0);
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
            size_t kept = 0;
            for (size_t slot = 0; slot < entries_.size(); ++slot) {
                if (entries_[slot].entity != nullptr) {
                    entries_[kept] = entries_[slot];
                    burntAhead_[kept] = burntAhead_[slot];
                    ++kept;
                }
            }
            entries_.resize(kept);
            burntAhead_.resize(kept);
            emptySlots_ = 0;
        }
        return entries_;
    }

    // The live entry of id, looked for from slot cursor on: a walk in ascending ids keeps
    // the cursor and so finds every entry in one pass (an insertion only moves entries
    // up). Null when id is not in; else the cursor is its slot.
    const Entry* liveEntryFrom(size_t& cursor, uint64_t id) const {
        while (cursor < entries_.size() && entries_[cursor].id < id) {
            ++cursor;
        }
        return cursor < entries_.size() && entries_[cursor].id == id && entries_[cursor].entity != nullptr
                   ? &entries_[cursor]
                   : nullptr;
    }
    void markBurntAhead(size_t slot) {
        burntAhead_[slot] = 1;
        anyBurntAhead_ = true;
    }
    // Whether the slot's building burnt ahead this tick, for the fuel step's walk over
    // entries().
    bool isBurntAhead(size_t slot) const { return anyBurntAhead_ && burntAhead_[slot] != 0; }
    // Every mark cleared: after the fuel step's walk, and before a step marks (a plan
    // without the fuel step after it would otherwise leave marks).
    void forgetBurntAhead() {
        if (anyBurntAhead_) {
            std::fill(burntAhead_.begin(), burntAhead_.end(), 0);
            anyBurntAhead_ = false;
        }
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
    // 1 where the slot's building burnt ahead this tick.
    std::vector<uint8_t> burntAhead_;
    bool anyBurntAhead_ = false;
    size_t emptySlots_ = 0;
};
