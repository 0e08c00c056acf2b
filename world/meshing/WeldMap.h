#pragma once
// Position keys to vertex indices for the mesh being built, so that equal positions
// share one vertex. Open addressing over a power-of-two table whose slots carry the
// generation that filled them: clear() starts the next mesh without touching the table,
// and the table only grows, like the mesh buffers it serves. Indices are handed out in
// the order keys first arrive, so the result depends only on the order of insertion.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Prefetch.h"
#include "foundation/ZeroPageAllocator.h"

class WeldMap {
public:
    WeldMap();

    void clear();
    size_t size() const { return count_; }

    // The index stored under the key; a new key gets nextIndex, stored and answered, and
    // sets inserted.
    int32_t findOrInsert(uint64_t key, int32_t nextIndex, bool& inserted) {
        size_t slot = slotOf(key);
        while (true) {
            Slot& entry = slots_[slot];
            if (entry.generation != generation_) {
                entry = {key, nextIndex, generation_};
                inserted = true;
                if (++count_ * 2 > slots_.size()) {
                    grow();
                }
                return nextIndex;
            }
            if (entry.key == key) {
                inserted = false;
                return entry.value;
            }
            slot = (slot + 1) & mask_;
        }
    }

    // Starts loading the key's first slot, for a findOrInsert soon after.
    void prefetch(uint64_t key) const { prefetchLine(&slots_[slotOf(key)]); }

private:
    // Value-initialised (all zero) in the table: generation 0 is no entry of any mesh.
    struct Slot {
        uint64_t key;
        int32_t value;
        uint32_t generation;
    };

    size_t slotOf(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_; }
    void grow();

    ZeroPageVector<Slot> slots_;
    size_t mask_ = 0;
    uint32_t shift_ = 0;
    uint32_t generation_ = 1;
    size_t count_ = 0;
};
