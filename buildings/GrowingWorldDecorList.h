#pragma once
// The world decor that is still growing, in ascending id order. The tick advances every
// one and drops those that finished in the same pass: a flat list costs it a read of the
// entry and the decor's growth line, where a map costs a search per decor (a forest of
// saplings is 100,000 of them). An erased entry stays as a hole until the next pass.
// Decor is the class of the entries, declared where it lives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Decor>
class GrowingWorldDecorList {
public:
    // False, with nothing changed, when the id is in already.
    bool insert(uint64_t id, Decor* decor) {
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
            slot->decor = decor;
            --holes_;
            return true;
        }
        entries_.insert(slot, {id, decor});
        return true;
    }
    // False when the id is not in.
    bool erase(uint64_t id) {
        const auto slot = slotOf(entries_, id);
        if (slot == entries_.end() || slot->id != id || slot->decor == nullptr) {
            return false;
        }
        slot->decor = nullptr;
        ++holes_;
        return true;
    }
    bool contains(uint64_t id) const {
        const auto slot = slotOf(entries_, id);
        return slot != entries_.end() && slot->id == id && slot->decor != nullptr;
    }
    size_t size() const { return entries_.size() - holes_; }
    bool empty() const { return size() == 0; }
    void clear() {
        entries_.clear();
        holes_ = 0;
    }

    // Calls advance(decor) for every decor in ascending id order; those for which it
    // answers true leave the list. ahead(decor) is called `lookahead` entries early, to ask
    // for the line advance will read. Neither may insert or erase.
    template <typename Ahead, typename Advance>
    void advanceAll(size_t lookahead, Ahead&& ahead, Advance&& advance) {
        const size_t count = entries_.size();
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i) {
            if (i + lookahead < count && entries_[i + lookahead].decor != nullptr) {
                ahead(entries_[i + lookahead].decor);
            }
            const Entry entry = entries_[i];
            if (entry.decor != nullptr && !advance(entry.decor)) {
                entries_[kept++] = entry;
            }
        }
        entries_.resize(kept);
        holes_ = 0;
    }

private:
    struct Entry {
        uint64_t id;
        // Null for a hole.
        Decor* decor;
    };
    // The first entry whose id is not below the given one.
    template <typename Entries>
    static auto slotOf(Entries& entries, uint64_t id) {
        return std::lower_bound(entries.begin(), entries.end(), id,
                                [](const Entry& entry, uint64_t value) { return entry.id < value; });
    }

    std::vector<Entry> entries_;
    size_t holes_ = 0;
};
