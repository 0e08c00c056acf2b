/*
 * Moves items along a belt stored as gaps instead of positions: the slots before the first item,
 * then those behind each item, the last gap reaching to the input end. While items lie on the
 * belt, gaps and item lengths add up to widthInSlots, so slots taken in one place are given back
 * in another. advanceBeltSegment spends a tick's budget on the front item, hands it on once it
 * overhangs, then closes gaps. Negative gaps are overlaps, worked off as the belt moves. The
 * references to the first gap and the first overlap have to follow each change of the list.
 */
#include "belts/BeltLine.h"

#include <algorithm>

#include "belts/ConveyorSegment.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"

using namespace BeltSlots;
using ConnectionType = SegmentConnection::ConnectionType;

void unlinkConveyorItemNode(ConveyorItemNode* node) {
    if (node->links.parentList != nullptr) {
        node->links.parentList->removeNode(node);
    }
}

namespace {

// The node was the head of its list, as a hand-over expects; unlinked in any case, so a
// caller's slip never takes another node along.
void takeHeadOfItsList(ConveyorItemNode* node, const char* assumptionError) {
    QuorLinkedList<ConveyorItemNode>* list = node->links.parentList;
    if (list == nullptr || list->head != node) {
        logError("{}", assumptionError);
    }
    unlinkConveyorItemNode(node);
    // The gap belonged to the old neighbours; advanceBeltSegment has read it before the hand-over,
    // for the belt left behind.
    node->emptySlotsAfterItem = 0;
}

}  // namespace

BeltLine::~BeltLine() {
    if (pluginManager.gameExitCalled) {
        // The pools go with the game; the list must not warn for what they free.
        cll_itemNodes.head = cll_itemNodes.tail = nullptr;
        cll_itemNodes.nodeCount = 0;
        return;
    }
    if (cll_itemNodes.nodeCount > 0) {
        logWarning("~BeltLine(): cll_itemNodes.nodeCount > 0 but gameExit is not called.");
    }
    while (cll_itemNodes.nodeCount > 0) {
        ConveyorItemNode::release(cll_itemNodes.removeFirst());
    }
}

// Equals widthInSlots while the gaps are consistent: 10 slots in front and two items with gaps 5
// and 20 give 35 plus twice ITEM_LENGTH. Overlaps count as negative.
int32_t BeltLine::occupiedWidth() const {
    int32_t width = emptySlotsInFront;
    for (const ConveyorItemNode* node = cll_itemNodes.head; node != nullptr; node = node->links.next) {
        width += ITEM_LENGTH + node->emptySlotsAfterItem;
    }
    return width;
}

// Searches from the given node towards the input end, or from the head for null. Passing the old
// reference relies on there being no gap in front of it. The tail is left out, since no item
// behind it could close its gap.
void BeltLine::refreshFirstItemWithGap(ConveyorItemNode* from) {
    if (from == nullptr) {
        from = cll_itemNodes.head;
    } else if (from->links.parentList == nullptr) {
        logError("BeltLine::refreshFirstItemWithGap called for node out of list.");
    }
    firstItemIdWithGapBehindIt = nullptr;
    for (ConveyorItemNode* node = from; node != nullptr && node != cll_itemNodes.tail; node = node->links.next) {
        if (node->emptySlotsAfterItem > 0) {
            firstItemIdWithGapBehindIt = node;
            return;
        }
    }
}

void BeltLine::refreshFirstItemWithOverlap(ConveyorItemNode* from) {
    if (from == nullptr) {
        from = cll_itemNodes.head;
    } else if (from->links.parentList == nullptr) {
        logError("BeltLine::refreshFirstItemWithOverlap called for node out of list.");
    }
    firstItemIdWithOverlap = nullptr;
    for (ConveyorItemNode* node = from; node != nullptr && node != cll_itemNodes.tail; node = node->links.next) {
        if (node->emptySlotsAfterItem < 0) {
            firstItemIdWithOverlap = node;
            return;
        }
    }
}

// Enters the item with its centre past the joint by the slots reported in moved. The room is what
// lies behind the last item, or the whole empty belt, less the part of the item ahead of its
// centre. If that leaves 3 and the budget is 5, the item enters by 3 and the caller keeps 2; below
// 1 the node stays where it was.
bool BeltLine::addFromDirectConnection(ConveyorItemNode* node, int32_t budget, int32_t& moved) {
    int32_t room = cll_itemNodes.nodeCount > 0 ? cll_itemNodes.tail->emptySlotsAfterItem : widthInSlots;
    room -= FRONT_TO_CENTRE;
    const int32_t advance = std::min(room, budget);
    if (advance < 1) {
        moved = 0;
        return false;
    }
    takeHeadOfItsList(node, "addFromDirectConnection assumption error 01");
    if (cll_itemNodes.nodeCount > 0) {
        cll_itemNodes.tail->emptySlotsAfterItem -= advance + FRONT_TO_CENTRE;
    } else {
        emptySlotsInFront = widthInSlots - advance - FRONT_TO_CENTRE;
    }
    cll_itemNodes.addLast(node);
    // Negative while advance is smaller than CENTRE_TO_BEHIND: the rear of the item still lies
    // over the feeding belt.
    node->emptySlotsAfterItem = advance - CENTRE_TO_BEHIND;
    refreshFirstItemWithGap(firstItemIdWithGapBehindIt);
    moved = advance;
    return true;
}

// Puts an item at the input end without ever refusing. With room for ITEM_LENGTH + 10 behind the
// last item, that one keeps a gap of 10 and the new one gets 0; with ITEM_LENGTH - 5 they touch,
// and the new one overhangs the input end by 5, stored as -5.
void BeltLine::addItemAtBack(ItemTemplate* itemTemplate) {
    ConveyorItemNode* node = ConveyorItemNode::create(itemTemplate);
    if (cll_itemNodes.nodeCount == 0) {
        cll_itemNodes.addLast(node);
        emptySlotsInFront = widthInSlots - ITEM_LENGTH;
        node->emptySlotsAfterItem = 0;
    } else {
        ConveyorItemNode* last = cll_itemNodes.tail;
        const int32_t room = last->emptySlotsAfterItem;
        last->emptySlotsAfterItem = std::max(room - ITEM_LENGTH, 0);
        cll_itemNodes.addLast(node);
        node->emptySlotsAfterItem = room - ITEM_LENGTH - last->emptySlotsAfterItem;
    }
    refreshFirstItemWithGap(firstItemIdWithGapBehindIt);
}

// Only logs: the insertion goes on with the window as given. Both ends are inclusive slots counted
// from the output end.
void BeltLine::logWindowErrors(const char* operation, int32_t first, int32_t last) const {
    if (first < 0) {
        logError("{} Error 2_01", operation);
    }
    if (last >= widthInSlots) {
        logError("{} Error 2_02", operation);
    }
    if (last < first) {
        logError("{} Error 2_04", operation);
    }
}

// The only item is also the tail, so it sets neither reference. Both should be null on an empty
// belt; one that is not is logged and kept.
void BeltLine::placeOnEmptyBelt(ConveyorItemNode* node, int32_t centre, const char* operation) {
    cll_itemNodes.addLast(node);
    node->emptySlotsAfterItem = widthInSlots - centre - CENTRE_TO_BEHIND;
    emptySlotsInFront = centre - FRONT_TO_CENTRE;
    if (firstItemIdWithGapBehindIt != nullptr) {
        logError("{} Error 2_05", operation);
    }
    if (firstItemIdWithOverlap != nullptr) {
        logError("{} Error 2_06", operation);
    }
}

// Inserts from the side without overlap: before the first item, else into a gap from front to
// back, including the slots behind the tail. On failure moved is 0 and the node stays on its old
// belt; on success moved is the whole budget, so the feeding belt does nothing more this tick.
bool BeltLine::addFromIndirectConnection(ConveyorItemNode* node, const SegmentConnection& connection, int32_t budget,
                                         int32_t& moved) {
    moved = 0;
    if (budget < 1) {
        logWarning("ConveyorSegment.tryAddItem: error L03");
        return false;
    }
    // The window is 44 slots narrower at both ends: limits of 50 and 180 leave 94 to 136, and an
    // empty belt takes the item at 94 + 21 = 115.
    const int32_t first = connection.sideLoader_firstValidItemCenterInsertIdx + 44;
    const int32_t last = connection.sideLoader_lastValidItemCenterInsertIdx - 44;
    logWindowErrors("AddFromIdirect", first, last);

    if (cll_itemNodes.nodeCount == 0) {
        takeHeadOfItsList(node, "addFromIndirectConnection assumption error 01");
        placeOnEmptyBelt(node, first + (last - first) / 2, "AddFromIdirect");
        moved = budget;
        return true;
    }

    // In front of the first item.
    const int32_t front = emptySlotsInFront;
    const int32_t frontCentre = std::max(0, first);
    // The new item's rear edge must not pass the front edge of the first one. The frontmost
    // allowed slot is taken here, not the middle.
    if (frontCentre <= last && frontCentre + CENTRE_TO_BEHIND <= front) {
        unlinkConveyorItemNode(node);
        cll_itemNodes.addFirst(node);
        emptySlotsInFront = frontCentre - FRONT_TO_CENTRE;
        node->emptySlotsAfterItem = front - frontCentre - CENTRE_TO_BEHIND;
        if (node->emptySlotsAfterItem > 0) {
            firstItemIdWithGapBehindIt = node;
        }
        moved = budget;
        return true;
    }

    // Into a gap that holds a whole item, as near its middle as the window allows.
    ConveyorItemNode* q = cll_itemNodes.head;
    int32_t behind = emptySlotsInFront + ITEM_LENGTH;
    while (q != nullptr) {
        const int32_t gap = q->emptySlotsAfterItem;
        if (gap > 44) {
            // The outermost centres that fit: at lowC the item touches the one in front, at highC
            // the one behind, or the input end when q is the tail.
            const int32_t lowC = behind + FRONT_TO_CENTRE;
            const int32_t highC = behind + gap - CENTRE_TO_BEHIND;
            if (highC < lowC) {
                logError("AddFromIdirect Error 2_07");
            }
            if (highC >= first) {
                const int32_t middle = lowC + (highC - lowC) / 2;
                const auto fits = [&](int32_t j) { return j >= first && j <= last && j >= lowC && j <= highC; };
                int32_t taken = 0;
                bool found = false;
                // Searches outwards from the middle and ends when both sides have left the gap.
                // With centres 100 to 110 free and a window from 107, it starts at 105, tries 106
                // and 104, then takes 107.
                for (int32_t step = 0; !found; ++step) {
                    const int32_t up = middle + step;
                    const int32_t down = middle - step;
                    const bool upInside = up >= lowC && up <= highC;
                    const bool downInside = down >= lowC && down <= highC;
                    if (!upInside && !downInside) {
                        break;
                    }
                    if (fits(up)) {
                        taken = up;
                        found = true;
                    } else if (step > 0 && fits(down)) {
                        taken = down;
                        found = true;
                    }
                }
                if (found) {
                    unlinkConveyorItemNode(node);
                    cll_itemNodes.addAfter(q, node);
                    node->emptySlotsAfterItem = behind + gap - taken - CENTRE_TO_BEHIND;
                    q->emptySlotsAfterItem = taken - behind - FRONT_TO_CENTRE;
                    // With no reference so far, q was the tail, whose slots become a gap once the
                    // node lies behind them. If q was the reference and the node now touches it,
                    // the search resumes from q.
                    if (firstItemIdWithGapBehindIt == nullptr && q->emptySlotsAfterItem > 0) {
                        firstItemIdWithGapBehindIt = q;
                    } else if (firstItemIdWithGapBehindIt == q && q->emptySlotsAfterItem == 0) {
                        refreshFirstItemWithGap(q);
                    }
                    moved = budget;
                    return true;
                }
            }
        }
        q = q->links.next;
        behind += gap + ITEM_LENGTH;
        if (q == nullptr || behind > last) {
            return false;
        }
    }
    return false;
}

// Creates an item once a free slot for its centre is found, even if it then lies over its
// neighbours; later advances work off the negative gaps. When it returns false, no item has been
// created.
bool BeltLine::addWithOverlap(int32_t lo, int32_t hi, ItemTemplate* itemTemplate) {
    logWindowErrors("addWithOverlap", lo, hi);

    if (cll_itemNodes.nodeCount == 0) {
        placeOnEmptyBelt(ConveyorItemNode::create(itemTemplate), lo + (hi - lo) / 2, "addWithOverlap");
        return true;
    }

    // In front of the first item.
    const int32_t front = emptySlotsInFront;
    const int32_t frontCentre = std::max(0, lo);
    if (frontCentre < front && frontCentre <= hi) {
        ConveyorItemNode* node = ConveyorItemNode::create(itemTemplate);
        cll_itemNodes.addFirst(node);
        emptySlotsInFront = frontCentre - FRONT_TO_CENTRE;
        node->emptySlotsAfterItem = front - frontCentre - CENTRE_TO_BEHIND;
        if (node->emptySlotsAfterItem > 0) {
            firstItemIdWithGapBehindIt = node;
        } else if (node->emptySlotsAfterItem < 0) {
            firstItemIdWithOverlap = node;
        }
        return true;
    }

    // On the frontmost free slot of a gap.
    bool passedOverlap = false;
    int32_t behind = emptySlotsInFront + ITEM_LENGTH;
    for (ConveyorItemNode* q = cll_itemNodes.head; q != nullptr; q = q->links.next) {
        const int32_t gap = q->emptySlotsAfterItem;
        if (gap > 0) {
            // For a gap of 10 slots starting at 100 and a window from 95 the centre goes to 100: q
            // gets -FRONT_TO_CENTRE and the node 10 - CENTRE_TO_BEHIND.
            const int32_t centre = std::max(behind, lo);
            if (centre <= hi && centre <= behind + gap - 1) {
                ConveyorItemNode* node = ConveyorItemNode::create(itemTemplate);
                cll_itemNodes.addAfter(q, node);
                node->emptySlotsAfterItem = behind + gap - centre - CENTRE_TO_BEHIND;
                q->emptySlotsAfterItem = centre - behind - FRONT_TO_CENTRE;
                if (node->emptySlotsAfterItem < -FRONT_TO_CENTRE) {
                    logError("AddFromIdirect Error 2_09");
                }
                if (q->emptySlotsAfterItem < -FRONT_TO_CENTRE) {
                    logError("AddFromIdirect Error 2_10");
                }
                if (firstItemIdWithGapBehindIt == nullptr && q->emptySlotsAfterItem > 0) {
                    firstItemIdWithGapBehindIt = q;
                } else if (firstItemIdWithGapBehindIt == q && q->emptySlotsAfterItem <= 0) {
                    refreshFirstItemWithGap(q);
                }
                if (firstItemIdWithOverlap == q) {
                    logError("addWithOverlap Error 2_08");
                }
                // The reference must stay the frontmost overlap. Until the walk has passed it, a
                // new overlap lies in front of it and replaces it; q is tested first because it
                // comes before the node.
                if (firstItemIdWithOverlap == nullptr || !passedOverlap) {
                    if (q->emptySlotsAfterItem < 0) {
                        firstItemIdWithOverlap = q;
                    } else if (node->emptySlotsAfterItem < 0) {
                        firstItemIdWithOverlap = node;
                    }
                }
                return true;
            }
        }
        if (q == firstItemIdWithOverlap) {
            passedOverlap = true;
        }
        behind += gap + ITEM_LENGTH;
    }
    return false;
}

// Used when the front has moved by amount: an item lying over its follower moves away while the
// follower stands still. Returns the slots used up this way, and the caller adds the rest behind
// the tail. An overlap of -6 with an amount of 5 becomes -1 and returns 5.
int32_t BeltLine::_reduceOverlaps(int32_t amount) {
    if (firstItemIdWithOverlap == nullptr) {
        return 0;
    }
    if (firstItemIdWithOverlap->emptySlotsAfterItem >= 0) {
        logError("_reduceOverlaps ERROR3");
    }
    int32_t total = 0;
    while (amount > 0 && firstItemIdWithOverlap != nullptr) {
        ConveyorItemNode* overlap = firstItemIdWithOverlap;
        const int32_t closed = std::min(-overlap->emptySlotsAfterItem, amount);
        if (closed <= 0) {
            // A reference without an overlap would never use up the amount.
            logError("reduceOverlap ERROR1: {}", closed);
            break;
        }
        overlap->emptySlotsAfterItem += closed;
        ConveyorItemNode* next = overlap->links.next;
        // Items behind the follower's gap still roll up into it, and the slots reappear behind the
        // tail. The gap reference is not renewed here, so _reduceGaps has to cope with one whose
        // gap is used up.
        if (next != nullptr && next->emptySlotsAfterItem > 0) {
            const int32_t taken = std::min(next->emptySlotsAfterItem, closed);
            next->emptySlotsAfterItem -= taken;
            cll_itemNodes.tail->emptySlotsAfterItem += taken;
        }
        amount -= closed;
        total += closed;
        if (overlap->emptySlotsAfterItem == 0) {
            refreshFirstItemWithOverlap(overlap);
        } else if (overlap->emptySlotsAfterItem > 0) {
            logError("reduceOverlap ERROR2: {}", overlap->emptySlotsAfterItem);
        }
    }
    if (firstItemIdWithOverlap != nullptr && firstItemIdWithOverlap->emptySlotsAfterItem >= 0) {
        logError("_reduceOverlaps ERROR4");
    }
    return total;
}

// Moves up the items behind the first gap while those in front stand still. With a gap of 4, a
// budget of 5 and an overlap of -3 further back, the gap closes, 3 slots undo the overlap, 1 is
// added behind the tail, and the remaining budget of 1 goes to the next gap.
void BeltLine::_reduceGaps(int32_t budget) {
    while (budget > 0 && firstItemIdWithGapBehindIt != nullptr) {
        ConveyorItemNode* gapNode = firstItemIdWithGapBehindIt;
        const int32_t closed = std::min(gapNode->emptySlotsAfterItem, budget);
        gapNode->emptySlotsAfterItem -= closed;
        int32_t rest = closed;
        if (firstItemIdWithOverlap != nullptr) {
            for (ConveyorItemNode* node = gapNode->links.next; node != nullptr && rest > 0; node = node->links.next) {
                if (node->emptySlotsAfterItem < 0) {
                    const int32_t absorbed = std::min(-node->emptySlotsAfterItem, rest);
                    if (absorbed <= 0) {
                        logError("_reduceGaps->reduceOverlap ERROR: {}", absorbed);
                    }
                    node->emptySlotsAfterItem += absorbed;
                    rest -= absorbed;
                }
            }
            if (firstItemIdWithOverlap->emptySlotsAfterItem >= 0) {
                refreshFirstItemWithOverlap(firstItemIdWithOverlap);
            }
        }
        cll_itemNodes.tail->emptySlotsAfterItem += rest;
        if (gapNode->emptySlotsAfterItem <= 0) {
            refreshFirstItemWithGap(gapNode);
        }
        if (closed <= 0) {
            // A reference without a gap: the refresh above moved it on.
            continue;
        }
        budget -= closed;
    }
}

// Works in rounds: roll the front item to its limit, hand it over, go on with the next, and leave
// the rest to the gaps. With no connection, 3 slots in front and a speed of 5, the first round
// moves 3, the second stops, and _reduceGaps gets 2. A direct connection or side loader needs
// linkedSegment set, as it is followed without a test.
void BeltLine::advanceBeltSegment(ConnectionType connectionType, const SegmentConnection& connection) {
    if (cll_itemNodes.nodeCount == 0) {
        return;
    }
    int32_t budget = conveyorSpeed_slotsPerTick;
    while (budget > 0 && cll_itemNodes.nodeCount > 0) {
        // How far the front item may overhang the output end, worked out anew each round because a
        // hand-over changes the target. Without a connection it stops at the end; a direct target
        // with little room behind its tail shortens the overhang.
        int32_t limit = 0;
        BeltLine* target = nullptr;
        if (connectionType == ConnectionType::DIRECT_CONNECTION) {
            target = &connection.linkedSegment->beltLine;
            limit = target->cll_itemNodes.nodeCount == 0
                        ? FRONT_TO_CENTRE
                        : std::min(FRONT_TO_CENTRE, target->cll_itemNodes.tail->emptySlotsAfterItem);
        } else if (connectionType == ConnectionType::SIDE_LOADER || connectionType == ConnectionType::BALANCER_INPUT) {
            limit = FRONT_TO_CENTRE;
        }
        const int32_t front = emptySlotsInFront;
        int32_t used = 0;
        if (front > -limit) {
            used = std::min(front + limit, budget);
            emptySlotsInFront = front - used;
            const int32_t absorbed = _reduceOverlaps(used);
            cll_itemNodes.tail->emptySlotsAfterItem += used - absorbed;
        } else if (front >= -21) {
            // The front item is at its limit but not far enough over the end to be handed on, so
            // the budget is left for the gaps.
            break;
        } else {
            ConveyorItemNode* handed = cll_itemNodes.head;
            const int32_t handedGap = handed->emptySlotsAfterItem;
            const bool wasGapReference = handed == firstItemIdWithGapBehindIt;
            const bool wasOverlapReference = handed == firstItemIdWithOverlap;
            // Counted before the hand-over: a belt that feeds itself keeps the node.
            const bool othersRemain = cll_itemNodes.nodeCount > 1;
            int32_t moved = 0;
            // A balancer input has no branch below: accepted stays false and the item waits at the
            // end.
            bool accepted = false;
            if (connectionType == ConnectionType::DIRECT_CONNECTION) {
                accepted = target->addFromDirectConnection(handed, budget, moved);
            } else if (connectionType == ConnectionType::SIDE_LOADER) {
                accepted = connection.linkedSegment->beltLine.addFromIndirectConnection(handed, connection, budget,
                                                                                       moved);
            }
            if (!accepted) {
                break;
            }
            // Done before _reduceOverlaps, which starts from this reference; the old one names the
            // node just handed over.
            if (wasOverlapReference) {
                rescanOverlap();
            }
            if (othersRemain) {
                // The next item is now the front one: its distance is the old one plus the item
                // and gap before it, less the slots moved.
                emptySlotsInFront += handedGap - moved + ITEM_LENGTH;
                const int32_t absorbed = _reduceOverlaps(moved);
                cll_itemNodes.tail->emptySlotsAfterItem += moved - absorbed;
            }
            if (wasGapReference) {
                refreshFirstItemWithGap(nullptr);
            }
            used = moved;
        }
        budget -= used;
    }
    if (budget > 0) {
        _reduceGaps(budget);
    }
}

// Takes out the nth item from the output end and gives its length and gap to the space in front of
// it, so the others keep their places. The index is asserted, not clamped.
void BeltLine::removeItemByIdx(int32_t n) {
    quor_assert(n >= 0 && n < cll_itemNodes.nodeCount);
    const bool hadOverlap = firstItemIdWithOverlap != nullptr;
    ConveyorItemNode* removed = nullptr;
    if (n == 0) {
        removed = cll_itemNodes.head;
        emptySlotsInFront += removed->emptySlotsAfterItem + ITEM_LENGTH;
        cll_itemNodes.removeFirst();
        if (removed == firstItemIdWithGapBehindIt) {
            refreshFirstItemWithGap(nullptr);
        }
    } else if (n == cll_itemNodes.nodeCount - 1) {
        removed = cll_itemNodes.tail;
        ConveyorItemNode* previous = removed->links.previous;
        previous->emptySlotsAfterItem += removed->emptySlotsAfterItem + ITEM_LENGTH;
        // The previous item becomes the tail, whose slots are no gap, and no item behind it could
        // take over the reference.
        if (previous == firstItemIdWithGapBehindIt) {
            firstItemIdWithGapBehindIt = nullptr;
        }
        cll_itemNodes.removeLast();
    } else {
        bool gapReferenceBefore = false;
        removed = cll_itemNodes.head;
        for (int32_t i = 0; i < n; ++i) {
            if (removed == firstItemIdWithGapBehindIt) {
                gapReferenceBefore = true;
            }
            removed = removed->links.next;
        }
        ConveyorItemNode* previous = removed->links.previous;
        previous->emptySlotsAfterItem += removed->emptySlotsAfterItem + ITEM_LENGTH;
        // The freed slots form a gap behind the previous item, which becomes the reference unless
        // it, or an item further forward, already is.
        if (firstItemIdWithGapBehindIt == nullptr || firstItemIdWithGapBehindIt == removed || !gapReferenceBefore) {
            firstItemIdWithGapBehindIt = previous;
        }
        cll_itemNodes.removeNode(removed);
    }
    if (hadOverlap) {
        rescanOverlap();
    }
    ConveyorItemNode::release(removed);
}

// Empties the belt into a record that applyUpgradeData can put on another one. The gaps stay in
// the nodes, and the references travel as ids, 0 for none. Nothing is released here: the record
// holds the nodes until they are applied.
BeltLineUpgradeData BeltLine::takeUpgradeData() {
    BeltLineUpgradeData data;
    data.widthInSlots = widthInSlots;
    data.emptySlotsInFront = emptySlotsInFront;
    data.firstItemIdWithGapBehindIt = firstItemIdWithGapBehindIt != nullptr ? firstItemIdWithGapBehindIt->id : 0;
    data.firstItemIdWithOverlap = firstItemIdWithOverlap != nullptr ? firstItemIdWithOverlap->id : 0;
    while (cll_itemNodes.nodeCount > 0) {
        data.itemNodes.push_back(cll_itemNodes.removeFirst());
    }
    firstItemIdWithGapBehindIt = nullptr;
    firstItemIdWithOverlap = nullptr;
    return data;
}

// Expects an empty belt of the same width, since the gaps add up to the old one. A mismatch is
// only logged, and the nodes are still appended in their order, head first.
void BeltLine::applyUpgradeData(BeltLineUpgradeData& data) {
    if (data.widthInSlots != widthInSlots) {
        logError("BeltLine::applyUpgradeData internal error 01");
    }
    if (cll_itemNodes.nodeCount != 0) {
        logError("BeltLine::applyUpgradeData internal error 02");
    }
    emptySlotsInFront = data.emptySlotsInFront;
    for (ConveyorItemNode* node : data.itemNodes) {
        cll_itemNodes.addLast(node);
        if (node->id == data.firstItemIdWithGapBehindIt) {
            firstItemIdWithGapBehindIt = node;
        }
        if (node->id == data.firstItemIdWithOverlap) {
            firstItemIdWithOverlap = node;
        }
    }
    data.itemNodes.clear();
}
