#pragma once
// The items on one assembly-line segment's rail: a row of items 1125 slot units long with
// the free space between them, counted from the output end, all in signed 32-bit integer
// arithmetic. Every operation keeps
//     emptySlotsInFront + sum over the items of (1125 + emptySlotsAfterItem) == widthInSlots
// and the first item (other than the last) with a gap behind it, so that a tick moves a
// whole row by changing two numbers and closes gaps without walking the row. An item's
// reference point (its centre for rendering and pick-up) lies 562 units behind its front
// edge. Nodes and items come from their pools; moving an item between lines allocates
// nothing. Simulation thread only; the rendering worker reads it while nothing moves.
#include <cstdint>
#include <vector>

#include "foundation/Prefetch.h"
#include "foundation/QuorLinkedList.h"

class AL_Item;
class AL_Segment;
struct AL_SegmentConnection;
struct ItemTemplate;

namespace AlSlots {
constexpr int32_t ITEM_LENGTH = 1125;
// An item's front edge to its reference point, and its reference point to its back edge.
constexpr int32_t FRONT_TO_REFERENCE = 562;
constexpr int32_t REFERENCE_TO_BACK = 563;
}  // namespace AlSlots

// One item on a rail line (pooled).
class AL_ItemData {
public:
    // The space behind the item up to the next one, or to the back end for the last
    // (negative while it overhangs the back end). First: a moving row's tick reads and
    // writes only its last item's gap, on the node's first line.
    int32_t emptySlotsAfterItem = 0;
    AL_Item* alItem = nullptr;
    QuorLinkedListLinks<AL_ItemData> links;
    // Tag 0x53.
    uint64_t id = 0;

    // Asks for the fields a hand-over reads (the gap, the item and the links), up to two lines.
    [[gnu::always_inline]] void prefetchTickFields() const {
        prefetchLine(this);
        prefetchLine(&links.next);
    }
};

// A node of a rail line as the savegame keeps it.
struct AL_ItemDataSaveData {
    uint64_t id = 0;
    uint64_t al_itemId = 0;
    int32_t emptySlotsAfterItem = 0;
};

struct AL_RailLineData {
    int32_t widthInSlots = 0;
    int32_t railSpeed_slotsPerTick = 0;
    int32_t emptySlotsInFront = 0;
    // 0 for none.
    uint64_t firstItemIdWithGapBehindIt = 0;
    // Front first.
    std::vector<AL_ItemDataSaveData> vec_items;
};

class AL_RailLine {
public:
    AL_RailLine() = default;
    // Outside the game's exit, remaining items are a leak: warned, deregistered and given
    // back to their pools.
    ~AL_RailLine();
    AL_RailLine(const AL_RailLine&) = delete;
    AL_RailLine& operator=(const AL_RailLine&) = delete;

    // One tick of movement into the output connection (of the given type): the row moves
    // up to the room beyond the end, the front item is handed over once its reference
    // point reaches the end and the next line (or machine) takes it, and what is left of
    // the speed closes gaps.
    void advanceBeltSegment(int32_t connectionType, AL_SegmentConnection& outputConnection);
    // A new item of the start item at the back; false (nothing made) without 1125 free
    // units there.
    bool addNewItemAtEnd(ItemTemplate* itemTemplate, AL_Segment* segment);
    // The splitter's and merger's placement: the node's back edge at available - 562
    // units in front of the back end. Short of room it is logged and placed all the same.
    bool addAtEndManually(AL_ItemData* node, int32_t available);
    // Takes the front node of a feeding line onto the back, moving it at most budget
    // units; moved is how far it went. False (moved 0, nothing changed) without room.
    bool addFromDirectConnection(AL_ItemData* node, int32_t budget, int32_t& moved);
    // The front node, taken out for the caller to place; null (logged) on an empty line.
    AL_ItemData* removeFirstItemNodeManually();
    // Removes the item at the index from the front (below the item count), deregisters it
    // and gives it and its node back to their pools.
    void removeItemByIdx(int32_t index);
    // Every item deregistered and pooled (a station's demolition).
    void removeAllItems();
    // The first item with a gap behind it, from the node on (null: from the front).
    void refreshFirstItemWithGap(AL_ItemData* from);

    // Whether the front item can reach its hand-over point within this tick's movement.
    bool mayHandOverThisTick() const {
        return emptySlotsInFront - railSpeed_slotsPerTick <= -AlSlots::FRONT_TO_REFERENCE;
    }
    // The space behind the last item, or the width of an empty line.
    int32_t lastGapOrWidth() const {
        return cll_itemNodes.tail != nullptr ? cll_itemNodes.tail->emptySlotsAfterItem : widthInSlots;
    }
    // How far a node handed on from the line before may move onto the back; none below 1.
    int32_t roomForHandOver() const { return lastGapOrWidth() - AlSlots::FRONT_TO_REFERENCE; }

    // The invariant's left side: emptySlotsInFront plus every item with its gap.
    int64_t occupiedWidth() const;
    // The index of the item from the front, or -1.
    int32_t indexOfItem(const AL_Item* item) const;

    int32_t widthInSlots = 0;
    int32_t railSpeed_slotsPerTick = 0;
    // Negative while the front item overhangs the end (down to -562).
    int32_t emptySlotsInFront = 0;
    AL_ItemData* firstItemWithGapBehindIt = nullptr;
    // Head: the front item.
    QuorLinkedList<AL_ItemData> cll_itemNodes;

private:
    // Room beyond the end for the row, by the connection; 0 for none.
    int32_t roomBeyondEnd(int32_t connectionType, AL_SegmentConnection& connection) const;
    // Hands the front node to the connection's line; moved is how far it went.
    bool handOverFront(int32_t connectionType, AL_SegmentConnection& connection, int32_t budget, int32_t& moved);
    void releaseNode(AL_ItemData* node);
};
