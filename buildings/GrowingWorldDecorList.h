#pragma once
// The world decor that is still growing, in ascending id order. The tick advances every
// one and drops those that finished in the same pass: a flat list costs it a read of the
// entry and the decor's growth line, where a map costs a search per decor (a forest of
// saplings is 100,000 of them). An erased entry stays as a hole until the next pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class WorldDecorEntity;

class GrowingWorldDecorList {
public:
    // False, with nothing changed, when the id is in already.
    bool insert(uint64_t id, WorldDecorEntity* decor);
    // False when the id is not in.
    bool erase(uint64_t id);
    bool contains(uint64_t id) const;
    size_t size() const { return entries_.size() - holes_; }
    bool empty() const { return size() == 0; }
    void clear();

    // Calls advance(decor) for every decor in ascending id order; those for which it
    // answers true leave the list. ahead(decor) is called `lookahead` entries early, to ask
    // for the line advance will read. Neither may insert or erase.
    template <typename Ahead, typename Advance>
    void advanceAll(size_t lookahead, Ahead&& ahead, Advance&& advance);

private:
    struct Entry {
        uint64_t id;
        // Null for a hole.
        WorldDecorEntity* decor;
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

template <typename Ahead, typename Advance>
void GrowingWorldDecorList::advanceAll(size_t lookahead, Ahead&& ahead, Advance&& advance) {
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
