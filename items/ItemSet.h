#pragma once
#include <array>
#include <cstdint>

struct ItemTemplate;
class QuorInventoryInternal;

constexpr int32_t ITEM_SET_MAX_ENTRIES = 256;
constexpr int32_t ITEM_SET_RI_SIZE = 512;

// A list of (item, count) pairs, one entry per item id, in insertion order. A plain
// fixed-size record: copied by value, never allocates.
struct ItemSet {
    std::array<ItemTemplate*, ITEM_SET_MAX_ENTRIES> templates{};
    std::array<int32_t, ITEM_SET_MAX_ENTRIES> counts{};
    int32_t count = 0;

    // The entry index of the item's id, or -1.
    int32_t findEntry(uint64_t itemTemplateId) const;
};

// Counts indexed by the item templates' running index.
struct ItemSetRI {
    std::array<int32_t, ITEM_SET_RI_SIZE> counts{};

    void addItem(int32_t runningIdx, int32_t count);
    void removeItem(int32_t runningIdx, uint32_t count);
    int32_t getItemCount(int32_t runningIdx) const;
};

namespace ItemSets {

// The adding rule: merge into the entry with the item's id, else append. A 257th
// distinct item or a count that would leave 32 bits is refused with an error log and
// leaves the set unchanged; the answer says whether the items were taken.
bool addItem(ItemSet& set, ItemTemplate* itemTemplate, int32_t count);

// Adds every entry of the source that has a template and a non-zero count. False when
// one of them was refused (the others are still added).
bool addItemSet(ItemSet& target, const ItemSet& source);

// Lowers the item's entry by count, removing it when nothing would remain (the last
// entry takes its place). Warns when the set does not hold the item.
void removeItem(ItemSet& set, const ItemTemplate* itemTemplate, uint32_t count);

// Adds the contents of every usable slot (below slotCount, not isLocked, holding an
// item with a non-zero count). False when one of them was refused.
bool addInventory(ItemSet& set, const QuorInventoryInternal& inventory);

}  // namespace ItemSets
