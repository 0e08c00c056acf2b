#pragma once
#include <array>
#include <cstdint>

struct ItemTemplate;
class Character;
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

// The savegame record of an item set, packed by the savegame code as a map keyed by
// these member names. Both arrays are always written at full length; only the first
// size entries are items.
struct ItemSetData {
    std::array<uint64_t, ITEM_SET_MAX_ENTRIES> templateIdArray{};
    std::array<uint32_t, ITEM_SET_MAX_ENTRIES> countArray{};
    uint32_t size = 0;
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

// Adds the count of every slot below slotCount that holds an item and is not locked, at
// the item's running index: what hand crafting may take from an inventory.
void addInventory(ItemSetRI& counts, const QuorInventoryInternal& inventory);

// The record of a set: its entries as item ids (0 for an entry without item) and counts.
void toSavegame(const ItemSet& set, ItemSetData& record);

// Whether the record names at most 256 entries and only registered items (0 for an
// entry without item); a record that does not is logged under the caller's name.
bool validateSavegame(const ItemSetData& record, const char* owner);
// Fills the set from a record that validateSavegame accepted.
void initFromSavegame(ItemSet& set, const ItemSetData& record);

// Adds the entries to the inventory in order, each at any position, marking it modified;
// stops at the first entry that does not fit (callers check the whole set fits first).
void addToInventory(const ItemSet& set, QuorInventoryInternal& inventory);

// Reports each gained entry (with the amount now held) to the host's item-pickup
// callback; only for the local player's character.
void sendItemsGainedCallbacks(const ItemSet& set, const Character* character);

}  // namespace ItemSets
