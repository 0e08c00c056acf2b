#pragma once
#include <array>
#include <cstdint>
#include <span>

struct ItemBufferPollingData;
struct ItemBufferSlot;
struct ItemSet;

// How a production building's item-buffer map (one kind byte per position, from its
// template) reaches its slots: kind 0 takes the building's next own slot, in the order of
// its runs of slots, kind 1 the solid fuel's slot and kind 2 the residue's slot. The buildings agree on that; they differ in what a position without a slot does,
// which each states here.
struct ItemBufferMap {
    // What a position without a slot does.
    enum class Missing : uint8_t {
        LOGGED,
        SILENT,
        // Logs the lookup's text, then the fill's (a fill that asks the lookup first).
        LOGGED_TWICE,
        // Kind 0 past the own slots only: the last own slot again.
        LAST_SLOT,
    };
    static constexpr size_t MAX_RUNS = 2;

    std::span<const uint8_t> kinds;
    // The own slots; unused runs stay empty.
    std::array<std::span<ItemBufferSlot>, MAX_RUNS> runs{};
    // The solid fuel's slot and its residue's (kinds 1 and 2): null where the building burns
    // no solid fuel or its map has no fuel positions.
    std::array<ItemBufferSlot*, 2> fuelSlots{};
    // Logged by the record fill and by the lookup (null: the lookup logs nothing).
    const char* fillText = nullptr;
    const char* lookupText = nullptr;
    // A kind-0 position past the own slots, in the fill and in the lookup.
    Missing surplusInFill = Missing::LOGGED;
    Missing surplusInLookup = Missing::LOGGED;
    // Kinds 1 and 2 without a fuel slot, in the fill (the lookup always logs).
    Missing noFuelInFill = Missing::LOGGED;

    // Record p for each position p below both the map's length and the capacity; a
    // position without a slot leaves its record as it was.
    void fillRecords(ItemBufferPollingData* records, int32_t capacity) const;
    // The slot at a map position, or null.
    ItemBufferSlot* slotAt(uint32_t position) const;
    // The own slots' items, merged in run order, added to the set: false when it had no room.
    bool addOwnContents(ItemSet& items) const;

private:
    ItemBufferSlot* ownSlot(size_t index, Missing surplus) const;
    ItemBufferSlot* fuelSlot(uint8_t kind) const;
};
