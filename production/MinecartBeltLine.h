#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Prefetch.h"

struct ItemTemplate;

// One minecart of a belt line: its load and the free slot units behind it (towards the
// back of the line).
struct MinecartNode {
    uint64_t id = 0;
    ItemTemplate* itemTemplate = nullptr;
    int32_t count = 0;
    int32_t emptySlotsAfterItem = 0;
    float renderScale = 1.0f;
    float renderTransform[16] = {};
};

// What a line's savegame record holds: each minecart's count and the gap behind it under
// keys of their own, so that a loaded line moves as the saved one would. A minecart saved
// without its gap (0) closes up to the one ahead, the lost slot units left behind the last.
struct MinecartBeltLineData {
    struct Minecart {
        uint64_t nodeId = 0;
        uint64_t itemTemplateId = 0;
        int32_t count = 0;
        int32_t emptySlotsAfterMinecart = 0;
    };
    int32_t totalSlotLength = 0;
    int32_t emptySlotsInFront = 0;
    std::vector<Minecart> vec_minecarts;
    uint64_t firstNodeIdWithGapBehindIt = 0;
    int32_t speedInSlotsPerTick = 0;
};

// A queue of minecarts on a one-dimensional track in slot units (1000 = one block), front
// first. Minecarts enter at the back, move as a train until the front one reaches the dead
// zone, and the ones behind close their gaps at the same speed. While the line holds
// minecarts, emptySlotsInFront + 1000 x minecarts + the sum of their gaps = totalSlotLength;
// the caller keeps it by checking roomAtBack before adding.
class MinecartBeltLine {
public:
    static constexpr int32_t SLOTS_PER_MINECART = 1000;

    // A new minecart (fresh id) at the back, g free slot units behind it.
    void addMinecartAtEnd(ItemTemplate* itemTemplate, int32_t count, int32_t gap);
    // Takes the front minecart off; false on an empty line.
    bool removeFirstMinecart(MinecartNode* removed);
    // One tick of movement: the train, then the closing of gaps.
    void _moveFirstItemAsFarAsPossible(int32_t deadZone);
    // Whether a minecart with a gap of g fits at the back.
    bool hasRoomAtBack(int32_t gap) const;
    // The line grows by one block at its back (loaded line) or its front (empty line).
    void growAtBack();
    void growAtFront();
    void clear();
    bool empty() const { return vec_minecarts.empty(); }
    size_t size() const { return vec_minecarts.size(); }
    const MinecartNode& front() const { return vec_minecarts.front(); }
    const std::vector<MinecartNode>& minecarts() const { return vec_minecarts; }
    // For the item-rendering worker, which writes nothing but the minecarts' render data.
    std::vector<MinecartNode>& minecartsToDraw() { return vec_minecarts; }
    // The frontmost minecart with a gap behind it that is not the last, or null.
    const MinecartNode* firstNodeWithGapBehindIt() const;

    // For a walk that asks ahead: the minecarts every tick's move reads, the last one and
    // the first with a gap behind it.
    [[gnu::always_inline]] void prefetchMovedMinecarts() const {
        if (!vec_minecarts.empty()) {
            prefetchLine(&vec_minecarts.back().emptySlotsAfterItem);
        }
        if (firstNodeWithGap != NO_NODE) {
            prefetchLine(&vec_minecarts[firstNodeWithGap].emptySlotsAfterItem);
        }
    }
    uint64_t calculateHash() const;
    MinecartBeltLineData toSavegame() const;
    void initializeFromSavegame(const MinecartBeltLineData& record);

    int32_t totalSlotLength = 0;
    int32_t emptySlotsInFront = 0;
    int32_t speedInSlotsPerTick = 0;

private:
    // From index start towards the back, the first minecart with a gap; it counts only when
    // a minecart follows it.
    void refreshFirstItemWithGap(size_t start);
    // After a load: the slot units the saved gaps do not account for go behind the last
    // minecart, so the line is as long as it says.
    void closeLineAfterLoad();

    // Front first. A line holds at most about 70 minecarts, so taking the front one off
    // moves little.
    std::vector<MinecartNode> vec_minecarts;
    static constexpr size_t NO_NODE = ~size_t{0};
    size_t firstNodeWithGap = NO_NODE;
};
