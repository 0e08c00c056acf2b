#pragma once
// The moving items of one conveyor segment: a track of widthInSlots slot units on which
// items 45 units long travel from the back (slot widthInSlots - 1) to the front (slot 0),
// all in signed 32-bit integer arithmetic. Every operation keeps
//     emptySlotsInFront + sum over the items of (45 + emptySlotsAfterItem) == widthInSlots
// and the two references (the frontmost item other than the last with a gap behind it,
// and with an overlap behind it) that spare the tick its scans. A broken invariant is
// logged with its numbered text and the belt goes on; nothing here stops the simulation.
// Nodes come from and go back to the pool of conveyor item nodes; moving an item between
// belts allocates nothing.
#include <cstdint>
#include <vector>

#include "belts/ConveyorItemNode.h"
#include "belts/SegmentConnection.h"
#include "foundation/QuorLinkedList.h"

struct ItemTemplate;

namespace BeltSlots {
// An item's length, its front edge to its centre, its centre to the slot behind it.
constexpr int32_t ITEM_LENGTH = 45;
constexpr int32_t FRONT_TO_CENTRE = 22;
constexpr int32_t CENTRE_TO_BEHIND = 23;
}  // namespace BeltSlots

// What a belt hands over when its building is upgraded: its items, front first, without
// copying them, and the ids of its two references (0 for none).
struct BeltLineUpgradeData {
    int32_t widthInSlots = 0;
    int32_t emptySlotsInFront = 0;
    uint64_t firstItemIdWithGapBehindIt = 0;
    uint64_t firstItemIdWithOverlap = 0;
    std::vector<ConveyorItemNode*> itemNodes;
};

class BeltLine {
public:
    BeltLine() = default;
    // Outside the game's exit, remaining items are a leak: warned and given back to the pool.
    ~BeltLine();
    BeltLine(const BeltLine&) = delete;
    BeltLine& operator=(const BeltLine&) = delete;

    // The references, recomputed from a node on (inclusive), or from the head for none.
    void refreshFirstItemWithGap(ConveyorItemNode* from);
    void refreshFirstItemWithOverlap(ConveyorItemNode* from);

    // Takes the front node of the feeding belt onto the back of this one, moving it at
    // most budget slots; moved is how far it went.
    bool addFromDirectConnection(ConveyorItemNode* node, int32_t budget, int32_t& moved);
    // A new item at the back (the balancer outputs).
    void addItemAtBack(ItemTemplate* itemTemplate);
    // Side loading: the node goes into free space within the connection's window only.
    bool addFromIndirectConnection(ConveyorItemNode* node, const SegmentConnection& connection, int32_t budget,
                                   int32_t& moved);
    // A loader's item with its centre between the slots lo and hi, on the frontmost slot
    // no item covers; it may overlap the items around it by up to 22 slots.
    bool addWithOverlap(int32_t lo, int32_t hi, ItemTemplate* itemTemplate);
    // One tick of movement with the segment's own output connection.
    void advanceBeltSegment(SegmentConnection::ConnectionType connectionType, const SegmentConnection& connection);
    // Absorbs a forward movement of the items in front of the overlaps; answers how much.
    int32_t _reduceOverlaps(int32_t amount);
    // Removes the n-th item from the front (n < nodeCount) and gives it back to the pool.
    void removeItemByIdx(int32_t n);

    // Moves every item out into the record; the belt is left empty.
    BeltLineUpgradeData takeUpgradeData();
    // Takes the record's items onto this empty belt of the same width.
    void applyUpgradeData(BeltLineUpgradeData& data);

    // Whether the front item may reach the belt's end within a tick, where the tick goes on
    // to close gaps behind it or to hand it over: the walk's guess of what a tick reads (a
    // fed belt's back item that overhangs its start can stop the front earlier).
    bool frontMayReachEnd() const { return emptySlotsInFront < conveyorSpeed_slotsPerTick; }

    // The items' gaps and the invariant's left side, for checks.
    int32_t occupiedWidth() const;

    int32_t widthInSlots = 0;
    int32_t conveyorSpeed_slotsPerTick = 1;
    // Free slots in front of the first item; negative while it sticks out of the front.
    int32_t emptySlotsInFront = 0;
    ConveyorItemNode* firstItemIdWithGapBehindIt = nullptr;
    ConveyorItemNode* firstItemIdWithOverlap = nullptr;
    // Head: the front item; tail: the last item.
    QuorLinkedList<ConveyorItemNode> cll_itemNodes;

private:
    void _reduceGaps(int32_t budget);
    // The numbered checks of an insertion's window of centres, and the one item of an
    // empty belt with its centre on a slot.
    void logWindowErrors(const char* operation, int32_t first, int32_t last) const;
    void placeOnEmptyBelt(ConveyorItemNode* node, int32_t centre, const char* operation);
    // The first node with a negative gap other than the last, from the head.
    void rescanOverlap() { refreshFirstItemWithOverlap(nullptr); }
};

// Unlinks the node from whatever list holds it.
void unlinkConveyorItemNode(ConveyorItemNode* node);
