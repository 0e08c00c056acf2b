/*
 * Keeps a queue of minecarts as integer distances: the free space ahead of the front one and the
 * gap behind each. Adding, moving, removing and growing shift slot units between these numbers, so
 * that their sum with the minecarts' own 1000 units stays the line's length. The index of the
 * first gap worth closing is cached between calls and has to be refreshed or shifted when the
 * vector or that gap changes. Saving turns the index into a node id; loading turns it back and
 * then settles whatever length the saved gaps leave open.
 */
#include "production/MinecartBeltLine.h"

#include <algorithm>

#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

uint64_t minecartNodeHash(const MinecartNode& node) {
    // The node's id stays out of the hash: two lines with equal loads and gaps hash alike whatever
    // ids they drew.
    uint64_t h = hashFold(0, idOrZero(node.itemTemplate));
    h = hashFold(h, signExtended(node.count));
    return hashFold(h, signExtended(node.emptySlotsAfterItem));
}

}  // namespace

void MinecartBeltLine::addMinecartAtEnd(ItemTemplate* itemTemplate, int32_t count, int32_t gap) {
    MinecartNode node;
    node.id = makeEntityId(EntityIdTag::ORE_VEIN_MINER_MINECART);
    node.itemTemplate = itemTemplate;
    node.count = count;
    node.emptySlotsAfterItem = gap;
    if (vec_minecarts.empty()) {
        // The front space is computed afresh here, so its value on an empty line does not matter.
        // With a length of 9000 and a gap of 500 it becomes 7500.
        emptySlotsInFront = totalSlotLength - gap - SLOTS_PER_MINECART;
        vec_minecarts.push_back(node);
        return;
    }
    // The new minecart and its gap are cut out of the free room behind the last one. Without a
    // hasRoomAtBack check beforehand that room would go negative.
    vec_minecarts.back().emptySlotsAfterItem -= gap + SLOTS_PER_MINECART;
    vec_minecarts.push_back(node);
    // The former last minecart now has a follower, so its gap may count for the first time.
    refreshFirstItemWithGap(firstNodeWithGap == NO_NODE ? 0 : firstNodeWithGap);
}

bool MinecartBeltLine::removeFirstMinecart(MinecartNode* removed) {
    if (vec_minecarts.empty()) {
        return false;
    }
    if (removed != nullptr) {
        *removed = vec_minecarts.front();
    }
    const int32_t gap = vec_minecarts.front().emptySlotsAfterItem;
    vec_minecarts.erase(vec_minecarts.begin());
    if (!vec_minecarts.empty()) {
        emptySlotsInFront += gap + SLOTS_PER_MINECART;
    }
    // The erase shifts the indexes down by one. A cached index of 0 pointed at the minecart just
    // removed, so the search starts over.
    if (firstNodeWithGap == 0 || firstNodeWithGap == NO_NODE) {
        refreshFirstItemWithGap(0);
    } else {
        --firstNodeWithGap;
    }
    return true;
}

// Spends one tick's speed first on the whole train, then on gaps from front to back. With speed
// 100, 60 units above the dead zone and a first gap of 30, the train moves 60, that gap closes and
// 10 units go to the next gap. What is taken ahead reappears behind the last minecart, which keeps
// the sum.
void MinecartBeltLine::_moveFirstItemAsFarAsPossible(int32_t deadZone) {
    int32_t budget = speedInSlotsPerTick;
    if (vec_minecarts.empty() || budget <= 0) {
        return;
    }
    if (emptySlotsInFront - deadZone > 0) {
        const int32_t d = std::min(budget, emptySlotsInFront - deadZone);
        emptySlotsInFront -= d;
        vec_minecarts.back().emptySlotsAfterItem += d;
        budget -= d;
    }
    while (budget > 0 && firstNodeWithGap != NO_NODE) {
        MinecartNode& node = vec_minecarts[firstNodeWithGap];
        const int32_t m = std::min(node.emptySlotsAfterItem, budget);
        node.emptySlotsAfterItem -= m;
        vec_minecarts.back().emptySlotsAfterItem += m;
        budget -= m;
        // After a load the cached node may have a gap of 0: m is then 0, and this refresh moves on
        // instead of looping forever.
        if (node.emptySlotsAfterItem <= 0) {
            refreshFirstItemWithGap(firstNodeWithGap);
        }
    }
}

bool MinecartBeltLine::hasRoomAtBack(int32_t gap) const {
    const int64_t room = vec_minecarts.empty() ? totalSlotLength : vec_minecarts.back().emptySlotsAfterItem;
    // In 64 bits, so that a large gap cannot overflow the sum.
    return room >= static_cast<int64_t>(gap) + SLOTS_PER_MINECART;
}

void MinecartBeltLine::growAtBack() {
    totalSlotLength += SLOTS_PER_MINECART;
    if (!vec_minecarts.empty()) {
        vec_minecarts.back().emptySlotsAfterItem += SLOTS_PER_MINECART;
    }
}

void MinecartBeltLine::growAtFront() {
    totalSlotLength += SLOTS_PER_MINECART;
    if (!vec_minecarts.empty()) {
        emptySlotsInFront += SLOTS_PER_MINECART;
    }
}

void MinecartBeltLine::clear() {
    vec_minecarts.clear();
    firstNodeWithGap = NO_NODE;
}

const MinecartNode* MinecartBeltLine::firstNodeWithGapBehindIt() const {
    return firstNodeWithGap == NO_NODE ? nullptr : &vec_minecarts[firstNodeWithGap];
}

void MinecartBeltLine::refreshFirstItemWithGap(size_t start) {
    firstNodeWithGap = NO_NODE;
    for (size_t i = start; i < vec_minecarts.size(); ++i) {
        if (vec_minecarts[i].emptySlotsAfterItem > 0) {
            if (i + 1 < vec_minecarts.size()) {
                firstNodeWithGap = i;
            }
            return;
        }
    }
}

uint64_t MinecartBeltLine::calculateHash() const {
    uint64_t h = hashFold(hashFold(0, signExtended(totalSlotLength)), signExtended(emptySlotsInFront));
    for (const MinecartNode& node : vec_minecarts) {
        h += minecartNodeHash(node);
    }
    const MinecartNode* first = firstNodeWithGapBehindIt();
    h = hashFold(h, first != nullptr ? minecartNodeHash(*first) : 0);
    return hashFold(h, signExtended(speedInSlotsPerTick));
}

MinecartBeltLineData MinecartBeltLine::toSavegame() const {
    MinecartBeltLineData record;
    record.totalSlotLength = totalSlotLength;
    record.emptySlotsInFront = emptySlotsInFront;
    for (const MinecartNode& node : vec_minecarts) {
        record.vec_minecarts.push_back(
            {node.id, idOrZero(node.itemTemplate), node.count, node.emptySlotsAfterItem});
    }
    const MinecartNode* first = firstNodeWithGapBehindIt();
    record.firstNodeIdWithGapBehindIt = first != nullptr ? first->id : 0;
    record.speedInSlotsPerTick = speedInSlotsPerTick;
    return record;
}

// A length of 5000 with 500 in front and two minecarts without gaps uses 2500; the missing 2500 go
// behind the last one.
void MinecartBeltLine::closeLineAfterLoad() {
    if (vec_minecarts.empty()) {
        return;
    }
    int64_t used = emptySlotsInFront;
    for (const MinecartNode& node : vec_minecarts) {
        used += 1000 + node.emptySlotsAfterItem;
    }
    const int64_t missing = static_cast<int64_t>(totalSlotLength) - used;
    if (missing == 0) {
        return;
    }
    if (missing < 0) {
        // More minecarts and gaps than the line is long: keep them closed up.
        logError("OreVeinMinerEntity::MinecartBeltLine::initializeFromSavegame: minecarts exceed the line by {}",
                 -missing);
        for (MinecartNode& node : vec_minecarts) {
            node.emptySlotsAfterItem = 0;
        }
        return;
    }
    vec_minecarts.back().emptySlotsAfterItem += static_cast<int32_t>(missing);
}

void MinecartBeltLine::initializeFromSavegame(const MinecartBeltLineData& record) {
    clear();
    totalSlotLength = record.totalSlotLength;
    emptySlotsInFront = record.emptySlotsInFront;
    speedInSlotsPerTick = record.speedInSlotsPerTick;
    for (const MinecartBeltLineData::Minecart& saved : record.vec_minecarts) {
        MinecartNode node;
        node.id = saved.nodeId;
        if (saved.itemTemplateId != 0) {
            node.itemTemplate = templateManager_getItemTemplate(saved.itemTemplateId);
            if (node.itemTemplate == nullptr) {
                logError("reinitialize: missing itemtemplate {}", saved.itemTemplateId);
            }
        }
        // A loaded minecart whose item is gone unloads as an empty one.
        node.count = saved.itemTemplateId != 0 && node.itemTemplate == nullptr ? 0 : saved.count;
        // The node is not pushed yet, so the current size is the index it will get.
        if (node.id == record.firstNodeIdWithGapBehindIt && record.firstNodeIdWithGapBehindIt != 0) {
            firstNodeWithGap = vec_minecarts.size();
        }
        node.emptySlotsAfterItem = std::max(saved.emptySlotsAfterMinecart, 0);
        vec_minecarts.push_back(node);
    }
    closeLineAfterLoad();
    if (record.firstNodeIdWithGapBehindIt != 0 && firstNodeWithGap == NO_NODE) {
        logError("OreVeinMinerEntity::MinecartBeltLine::initializeFromSavegame: missing firstNodeIdWithGapBehindIt");
    }
}
