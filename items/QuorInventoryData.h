#pragma once
#include <cstdint>
#include <utility>
#include <vector>

// The savegame records of an inventory. The savegame code packs them as maps keyed by
// these member names; the inventory fills and reads them.

struct QuorInventorySlotData {
    // 0 for an empty slot.
    uint64_t itemTemplateId = 0;
    // 0 for an empty slot.
    uint32_t itemCount = 0;
    // 0 for no lock.
    uint64_t lockedItemTemplateId = 0;
    bool isLocked = false;
};

struct QuorInventoryData {
    // 0 when written by a base inventory (shadow or mirror).
    uint64_t entityId = 0;
    uint32_t slotCount = 0;
    // One entry per slot below slotCount, empty ones included: (slot index, slot).
    std::vector<std::pair<uint32_t, QuorInventorySlotData>> vec_items;
    // The inventory's one-byte code, saved as 32 bits.
    uint32_t categoryLock = 0;
    uint32_t updateCounter = 0;
    // The inventory's -1 (none, never) is saved as 0xFFFFFFFF; a record that names
    // neither reads 0.
    uint32_t firstSoftLockedSlotIdx = 0;
    uint32_t lastRecalculatedUpdateCounter = 0;
    uint64_t cachedHash = 0;
    int32_t totalItemCount = 0;
};
