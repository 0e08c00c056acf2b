/*
 * Resets and enlarges the hash table behind findOrInsert; an entry counts only while its stamp
 * equals the current generation, so clearing is normally one counter step.
 */
#include "world/meshing/WeldMap.h"

#include <bit>

namespace {

constexpr size_t INITIAL_SLOTS = size_t{1} << 14;

}  // namespace

WeldMap::WeldMap() : slots_(INITIAL_SLOTS), mask_(INITIAL_SLOTS - 1) {
    // Keeps the top bits of the 64-bit product: 2^14 slots give a shift of 50, leaving 14 bits.
    shift_ = static_cast<uint32_t>(64 - std::countr_zero(INITIAL_SLOTS));
}

void WeldMap::clear() {
    count_ = 0;
    if (++generation_ == 0) {
        // After four billion meshes the stamps would repeat: start them afresh.
        for (Slot& slot : slots_) {
            slot.generation = 0;
        }
        generation_ = 1;
    }
}

void WeldMap::grow() {
    ZeroPageVector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    shift_ = static_cast<uint32_t>(64 - std::countr_zero(slots_.size()));
    for (const Slot& entry : old) {
        // Entries of earlier meshes are dropped here, not moved.
        if (entry.generation != generation_) {
            continue;
        }
        size_t slot = slotOf(entry.key);
        while (slots_[slot].generation == generation_) {
            slot = (slot + 1) & mask_;
        }
        slots_[slot] = entry;
    }
}
