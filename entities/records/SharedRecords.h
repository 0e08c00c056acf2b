/*
 * Ties each small record to its list of keys, so that one list drives both packing and reading.
 * The pack adaptor calls of with a const record and the convert adaptor with a mutable one, which
 * is why it takes auto&. savegameKeys keeps references to the members, so reading writes straight
 * into the record. The quoted keys are the saved format: a renamed key no longer matches older
 * data and its member silently keeps its previous value.
 */
#pragma once
// The keys of the small records many sections and buildings embed: the vectors
// ("Int3Data", "Float3Data"), the building box, item-buffer slots and buffers, a
// building's loader states, item sets and inventories. Their owners fill and read them.
#include "entities/BuildableEntityData.h"
#include "foundation/Geometry.h"
#include "items/ItemBufferSlotData.h"
#include "items/ItemSet.h"
#include "items/QuorInventoryData.h"
#include "entities/records/SavegameRecord.h"

// "Int3Data"
template <>
struct SavegameRecordFields<Int3> {
    // Six arguments make three pairs, so the map header says 3.
    static auto of(auto& r) { return savegameKeys("x", r.x, "y", r.y, "z", r.z); }
};

// "Float3Data"
template <>
struct SavegameRecordFields<Float3> {
    static auto of(auto& r) { return savegameKeys("x", r.x, "y", r.y, "z", r.z); }
};

template <>
struct SavegameRecordFields<AABBData> {
    // Pair order fixes only the order written; reading looks each key up, so reordered entries
    // still load.
    static auto of(auto& r) {
        return savegameKeys("x0", r.x0, "y0", r.y0, "z0", r.z0, "wx", r.wx, "wy", r.wy, "wz",
                            r.wz, "x1", r.x1, "y1", r.y1, "z1", r.z1);
    }
};

template <>
struct SavegameRecordFields<ItemBufferSlotData> {
    // The leading underscore belongs to the key, since names are compared byte for byte.
    static auto of(auto& r) {
        return savegameKeys("lockedTemplateId", r.lockedTemplateId, "itemTemplateId",
                            r.itemTemplateId, "_maxItemCountData", r._maxItemCountData,
                            "itemCount", r.itemCount, "lockedCategory", r.lockedCategory, "flags",
                            r.flags, "genericData01", r.genericData01);
    }
};

template <>
struct SavegameRecordFields<ItemBufferData> {
    // A single member still makes a map of one entry; a bare array in its place is a type error.
    static auto of(auto& r) { return savegameKeys("vec_slots", r.vec_slots); }
};

// "StateInOutPair"
template <>
struct SavegameRecordFields<LoaderStateData> {
    static auto of(auto& r) {
        return savegameKeys("state_input", r.state_input, "state_output", r.state_output);
    }
};

template <>
struct SavegameRecordFields<ItemSetData> {
    static auto of(auto& r) {
        return savegameKeys("templateIdArray", r.templateIdArray, "countArray", r.countArray,
                            "size", r.size);
    }
};

template <>
struct SavegameRecordFields<QuorInventorySlotData> {
    static auto of(auto& r) {
        return savegameKeys("itemTemplateId", r.itemTemplateId, "itemCount", r.itemCount,
                            "lockedItemTemplateId", r.lockedItemTemplateId, "isLocked",
                            r.isLocked);
    }
};

template <>
struct SavegameRecordFields<QuorInventoryData> {
    // Members convert in list order: a mismatch at slotCount leaves entityId already replaced and
    // the later members untouched. cachedHash and totalItemCount are taken as stored, not worked
    // out again here.
    static auto of(auto& r) {
        return savegameKeys(
            "entityId", r.entityId, "slotCount", r.slotCount, "vec_items", r.vec_items, "categoryLock",
            r.categoryLock, "updateCounter", r.updateCounter, "firstSoftLockedSlotIdx", r.firstSoftLockedSlotIdx,
            "lastRecalculatedUpdateCounter", r.lastRecalculatedUpdateCounter, "cachedHash", r.cachedHash,
            "totalItemCount", r.totalItemCount);
    }
};
