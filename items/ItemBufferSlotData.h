#pragma once
#include <cstdint>
#include <vector>

// The savegame records of item-buffer slots. The savegame code packs them as maps keyed
// by these member names, in declaration order; the buildings embed them in their own
// records and the slots fill and read them.

struct ItemBufferSlotData {
    // 0 when the slot is not locked to an item.
    uint64_t lockedTemplateId = 0;
    // 0 for an empty slot.
    uint64_t itemTemplateId = 0;
    // The slot's maxItemCount as it stands: items when positive, -n for n stacks.
    int16_t _maxItemCountData = 0;
    uint16_t itemCount = 0;
    uint8_t lockedCategory = 0;
    uint8_t flags = 0;
    uint8_t genericData01 = 0;
};

// One fixed slot array of a building, slots in index order.
struct ItemBufferData {
    std::vector<ItemBufferSlotData> vec_slots;
};
