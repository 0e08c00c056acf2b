/*
 * Keeps the items of one assembly-line segment as a linked row, head at the exit, and moves them
 * by changing slot counts instead of positions. Front space, item lengths and the gap after each
 * item add up to widthInSlots, so what one count loses another must gain. advanceBeltSegment
 * spends a tick's speed on shifting the row, handing front items to the next line and, once the
 * front is blocked, closing gaps. The methods that add or remove items edit the same counts and
 * keep firstItemWithGapBehindIt on the foremost item with free slots between it and its follower.
 */
#include "belts/AL_RailLine.h"

#include <algorithm>

#include "belts/AL_EndConsumerEntity.h"
#include "belts/AL_Item.h"
#include "belts/AL_ProducerEntity.h"
#include "belts/AL_Segment.h"
#include "belts/AssemblyLineSystem.h"
#include "belts/BeltPools.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"

using AlConnectionType = AL_SegmentConnection::ConnectionType;

AL_RailLine::~AL_RailLine() {
    // At game exit the remaining nodes are left alone, so neither the pools nor the assembly-line
    // system is touched.
    if (pluginManager.gameExitCalled) {
        return;
    }
    if (cll_itemNodes.nodeCount > 0) {
        logWarning("~AL_RailLine(): cll_itemNodes.nodeCount > 0 but gameExit is not called.");
        removeAllItems();
    }
}

// Expects a node already unlinked from its list. The item is deregistered before it returns to its
// pool, since the pool may hand the same object out again.
void AL_RailLine::releaseNode(AL_ItemData* node) {
    if (node->alItem != nullptr) {
        if (assemblyLineSystem != nullptr) {
            assemblyLineSystem->deRegisterAssemblyLineItem(node->alItem);
        }
        beltPools->alItems.release(node->alItem);
        node->alItem = nullptr;
    }
    node->emptySlotsAfterItem = 0;
    beltPools->alItemData.release(node);
}

// Equals widthInSlots while the counts are consistent. Single terms may be negative, because an
// item can hang over either end of the line.
int64_t AL_RailLine::occupiedWidth() const {
    int64_t width = emptySlotsInFront;
    for (const AL_ItemData* node = cll_itemNodes.head; node != nullptr; node = node->links.next) {
        width += AlSlots::ITEM_LENGTH + node->emptySlotsAfterItem;
    }
    return width;
}

// Counts from the exit, 0 being the front item, the same numbering that removeItemByIdx takes; -1
// when the item is not on this line.
int32_t AL_RailLine::indexOfItem(const AL_Item* item) const {
    int32_t index = 0;
    for (const AL_ItemData* node = cll_itemNodes.head; node != nullptr; node = node->links.next, ++index) {
        if (node->alItem == item) {
            return index;
        }
    }
    return -1;
}

// Null as argument means a search from the head, while null as result means that no gap can be
// closed. A search from a given node is right only if no item before it has a gap. Free slots
// behind the tail do not count, as nothing follows to close them.
void AL_RailLine::refreshFirstItemWithGap(AL_ItemData* from) {
    if (from == nullptr) {
        firstItemWithGapBehindIt = nullptr;
        for (AL_ItemData* node = cll_itemNodes.head; node != nullptr; node = node->links.next) {
            if (node->emptySlotsAfterItem > 0 && node->links.next != nullptr) {
                firstItemWithGapBehindIt = node;
                return;
            }
        }
        return;
    }
    if (from->links.parentList != &cll_itemNodes) {
        logError("AL_RailLine::refreshFirstItemWithGap called for node out of list.");
    }
    firstItemWithGapBehindIt = nullptr;
    for (AL_ItemData* node = from; node != nullptr; node = node->links.next) {
        if (node->emptySlotsAfterItem > 0) {
            if (node->links.next != nullptr) {
                firstItemWithGapBehindIt = node;
            }
            return;
        }
    }
}

// How many slots the front item may stick out past this line's end, at most FRONT_TO_REFERENCE,
// the point where it is handed over.
int32_t AL_RailLine::roomBeyondEnd(int32_t connectionType, AL_SegmentConnection& connection) const {
    switch (connectionType) {
        case AlConnectionType::DIRECT_CONNECTION:
        case AlConnectionType::PRODUCER_INPUT_TO_OUTPUT:
        case AlConnectionType::END_CONSUMER_INPUT: {
            const AL_Segment* target = connection.linkedSegment;
            if (target == nullptr) {
                return 0;
            }
            const AL_RailLine& next = target->railLine;
            if (next.cll_itemNodes.tail != nullptr) {
                // A tail still hanging over the target's start has a negative gap, which makes the
                // room negative too: with -4 the front item stops 4 slots short of this line's
                // end.
                return std::min(next.cll_itemNodes.tail->emptySlotsAfterItem, AlSlots::FRONT_TO_REFERENCE);
            }
            if (target->outputConnection.connectionType == AlConnectionType::NONE) {
                return AlSlots::FRONT_TO_REFERENCE;
            }
            if (target->outputConnection.connectionType == AlConnectionType::MERGER_INTERNAL_TO_OUTPUT) {
                logError("assumption error al system advance 01");
            }
            // An empty target passes the item on at once: the room reaches into the line
            // after it.
            const AL_Segment* after = target->outputConnection.linkedSegment;
            if (after != nullptr && after->railLine.cll_itemNodes.tail != nullptr) {
                // With a width of 10 and a tail gap of -3 behind it the room is 7, unless
                // FRONT_TO_REFERENCE is smaller.
                return std::min(next.widthInSlots + after->railLine.cll_itemNodes.tail->emptySlotsAfterItem,
                                AlSlots::FRONT_TO_REFERENCE);
            }
            return AlSlots::FRONT_TO_REFERENCE;
        }
        case AlConnectionType::MERGER_INTERNAL_TO_OUTPUT: {
            const AL_Segment* target = mergerOutputSegment(connection);
            if (target == nullptr) {
                return 0;
            }
            const AL_ItemData* last = target->railLine.cll_itemNodes.tail;
            return last != nullptr ? std::min(last->emptySlotsAfterItem, AlSlots::FRONT_TO_REFERENCE) : AlSlots::FRONT_TO_REFERENCE;
        }
        // Without a known connection the front item stops with its front edge at the line's end.
        default:
            return 0;
    }
}

// Needs a non-empty line. On true the front node is already linked into the target's list and
// moved holds the slots it went in; on false it is still the head here, and the caller must not
// adjust any counts.
bool AL_RailLine::handOverFront(int32_t connectionType, AL_SegmentConnection& connection, int32_t budget,
                                int32_t& moved) {
    AL_ItemData* front = cll_itemNodes.head;
    AL_Item* item = front->alItem;
    moved = 0;
    switch (connectionType) {
        case AlConnectionType::DIRECT_CONNECTION:
            return connection.linkedSegment != nullptr &&
                   connection.linkedSegment->railLine.addFromDirectConnection(front, budget, moved);
        case AlConnectionType::PRODUCER_INPUT_TO_OUTPUT: {
            const RailLineTemplate* piece =
                connection.linkedSegment != nullptr ? connection.linkedSegment->railLineTemplate() : nullptr;
            AL_ProducerEntity* producer = piece != nullptr ? piece->ownerProducer : nullptr;
            if (producer == nullptr) {
                logError("AL_RailLine::advanceBeltSegment: producerEntity is null!");
                return false;
            }
            // The machine's test writes the item's error code; with no room on the output
            // the item waits without a new one.
            if (item == nullptr || !producer->acceptsItem(*item) ||
                !connection.linkedSegment->railLine.addFromDirectConnection(front, budget, moved)) {
                return false;
            }
            // Payment and work come only after the item has really moved, so a full output costs
            // the machine nothing. The item's parentSegment is updated later, by
            // advanceBeltSegment.
            producer->processItem(*item);
            return true;
        }
        case AlConnectionType::END_CONSUMER_INPUT: {
            const RailLineTemplate* piece =
                connection.linkedSegment != nullptr ? connection.linkedSegment->railLineTemplate() : nullptr;
            AL_EndConsumerEntity* consumer = piece != nullptr ? piece->ownerEndConsumer : nullptr;
            if (consumer == nullptr) {
                logError("AL_RailLine::advanceBeltSegment: endConsumerEntity is null!");
                return false;
            }
            // A refused item keeps its place and carries the reason as its error code: 7 for a
            // disabled consumer, 9 for one without a take-off path. The code is cleared only once
            // the item has gone over, so a mere lack of room leaves the old one standing.
            if (consumer->isEnabled != 1) {
                if (item != nullptr) {
                    item->errorCode = 7;
                }
                return false;
            }
            if (!consumer->hasTakeOffPath()) {
                if (item != nullptr) {
                    item->errorCode = 9;
                }
                return false;
            }
            if (!connection.linkedSegment->railLine.addFromDirectConnection(front, budget, moved)) {
                return false;
            }
            if (item != nullptr) {
                item->errorCode = 0;
            }
            return true;
        }
        case AlConnectionType::MERGER_INTERNAL_TO_OUTPUT: {
            AL_Segment* target = mergerOutputSegment(connection);
            return target != nullptr && target->railLine.addFromDirectConnection(front, budget, moved);
        }
        default:
            return false;
    }
}

// Runs one tick for this line. The budget is the slots still to travel, shared by shifting the
// row, hand-overs and closing gaps, so several short steps can add up to one tick's movement.
void AL_RailLine::advanceBeltSegment(int32_t connectionType, AL_SegmentConnection& outputConnection) {
    if (cll_itemNodes.nodeCount == 0 || railSpeed_slotsPerTick < 1) {
        return;
    }
    int32_t budget = railSpeed_slotsPerTick;
    while (cll_itemNodes.nodeCount > 0) {
        const int32_t room = roomBeyondEnd(connectionType, outputConnection);
        const int32_t front = emptySlotsInFront;
        if (front > -room) {
            // The row moves as a block: the inner gaps stay, and the slots lost in front turn up
            // behind the tail. With 3 slots in front, no room and a budget of 5, the row moves 3,
            // the next pass stops, and 2 are left for closing gaps.
            const int32_t step = std::min(front + room, budget);
            emptySlotsInFront -= step;
            cll_itemNodes.tail->emptySlotsAfterItem += step;
            budget -= step;
        } else if (front > -AlSlots::FRONT_TO_REFERENCE) {
            // The front item waits short of the hand-over point.
            break;
        } else if (AL_Segment::directLinkFull(connectionType, outputConnection)) {
            // The hand-over would fail before it reads the front node: the node stays unread.
            break;
        } else {
            // The gap must be read before the hand-over, which overwrites it with the item's
            // spacing on the target line.
            AL_ItemData* handed = cll_itemNodes.head;
            const int32_t gapBehind = handed->emptySlotsAfterItem;
            const bool wasFirstWithGap = handed == firstItemWithGapBehindIt;
            int32_t moved = 0;
            if (!handOverFront(connectionType, outputConnection, budget, moved)) {
                break;
            }
            AL_Segment* target = connectionType == AlConnectionType::MERGER_INTERNAL_TO_OUTPUT
                                     ? mergerOutputSegment(outputConnection)
                                     : outputConnection.linkedSegment;
            // The item's node is in the target's list by now, so its parent segment has to follow.
            if (handed->alItem != nullptr) {
                handed->alItem->parentSegment = target;
            }
            if (target == nullptr) {
                logError("al move issue 001");
            }
            if (cll_itemNodes.nodeCount > 0) {
                // The row behind follows the item it handed on.
                emptySlotsInFront += gapBehind - moved + AlSlots::ITEM_LENGTH;
                cll_itemNodes.tail->emptySlotsAfterItem += moved;
            } else {
                // An empty line's front space is its width, as the invariant has it.
                emptySlotsInFront = widthInSlots;
            }
            // Otherwise the stored item lies further back or there is none, and the removal of the
            // head changes neither.
            if (wasFirstWithGap) {
                refreshFirstItemWithGap(nullptr);
            }
            budget -= moved;
        }
        if (budget < 1) {
            return;
        }
    }
    // The front is blocked, so the items behind the foremost gap close up while those before it
    // stand still. A gap of 6 with 2 slots of budget shrinks to 4, and the tail's free space grows
    // by 2.
    while (firstItemWithGapBehindIt != nullptr && budget > 0) {
        AL_ItemData* gapped = firstItemWithGapBehindIt;
        const int32_t step = std::min(gapped->emptySlotsAfterItem, budget);
        gapped->emptySlotsAfterItem -= step;
        cll_itemNodes.tail->emptySlotsAfterItem += step;
        // The closed gap was the foremost, so the search for the next can start at this item
        // instead of the head.
        if (gapped->emptySlotsAfterItem < 1) {
            refreshFirstItemWithGap(gapped);
        }
        budget -= step;
    }
}

// Moves the node itself from the source list to this line's end, its reference point ending up the
// moved slots past the start. Only this line's counts are corrected; the source's front space and
// gap pointer are the caller's to fix, as advanceBeltSegment does. Without at least one slot of
// budget and room nothing changes.
bool AL_RailLine::addFromDirectConnection(AL_ItemData* node, int32_t budget, int32_t& moved) {
    const int32_t room = roomForHandOver();
    const int32_t amount = std::min(budget, room);
    if (amount < 1) {
        moved = 0;
        return false;
    }
    QuorLinkedList<AL_ItemData>* source = node->links.parentList;
    if (source == nullptr || source->head != node) {
        logError("AL_RailLine::addFromDirectConnection assumption error 01");
    }
    if (source != nullptr) {
        source->removeNode(node);
    }
    if (node->alItem == nullptr) {
        logError("AL_ItemData::reinitializeLight: al item ptr is null");
    }
    // The new item and the space behind it take amount + FRONT_TO_REFERENCE slots, from the front
    // space of an empty line or else from the old tail's gap.
    if (cll_itemNodes.nodeCount == 0) {
        emptySlotsInFront = widthInSlots - amount - AlSlots::FRONT_TO_REFERENCE;
    } else {
        cll_itemNodes.tail->emptySlotsAfterItem -= amount + AlSlots::FRONT_TO_REFERENCE;
    }
    cll_itemNodes.addLast(node);
    // Negative while the item's back still hangs over the start: an amount of 1 gives 1 -
    // REFERENCE_TO_BACK.
    node->emptySlotsAfterItem = amount - AlSlots::REFERENCE_TO_BACK;
    // The old tail now has a follower, so its gap may count for the first time. A stored item
    // keeps its gap and is simply found again; null searches the whole row.
    refreshFirstItemWithGap(firstItemWithGapBehindIt);
    moved = amount;
    return true;
}

bool AL_RailLine::addAtEndManually(AL_ItemData* node, int32_t available) {
    if (lastGapOrWidth() < available + AlSlots::REFERENCE_TO_BACK) {
        logError("AL_RailLine::addAtEndManually: not enough space");
    }
    if (cll_itemNodes.nodeCount == 0) {
        cll_itemNodes.addLast(node);
        node->emptySlotsAfterItem = available - AlSlots::FRONT_TO_REFERENCE;
        emptySlotsInFront = widthInSlots - available - AlSlots::REFERENCE_TO_BACK;
        return true;
    }
    AL_ItemData* previous = cll_itemNodes.tail;
    cll_itemNodes.addLast(node);
    node->emptySlotsAfterItem = available - AlSlots::FRONT_TO_REFERENCE;
    // The new item's length plus its own gap comes to available + REFERENCE_TO_BACK, so taking
    // that from the previous gap keeps the sum at the line's width.
    previous->emptySlotsAfterItem -= available + AlSlots::REFERENCE_TO_BACK;
    // If a gap is already stored it lies nearer the exit and stays the foremost.
    if (firstItemWithGapBehindIt == nullptr && previous->emptySlotsAfterItem > 0) {
        firstItemWithGapBehindIt = previous;
    }
    return true;
}

// Puts a fresh item flush with the line's start, no slots behind it. The space behind the tail is
// tested before anything is taken from the pools, so a refusal leaves nothing to give back.
bool AL_RailLine::addNewItemAtEnd(ItemTemplate* itemTemplate, AL_Segment* segment) {
    if (cll_itemNodes.tail != nullptr && cll_itemNodes.tail->emptySlotsAfterItem < AlSlots::ITEM_LENGTH) {
        return false;
    }
    AL_Item* item = beltPools->alItems.acquire();
    AL_Item::initializeNew(item, itemTemplate, segment);
    AL_ItemData* node = beltPools->alItemData.acquire();
    node->id = makeEntityId(EntityIdTag::AL_ITEM_DATA);
    node->alItem = item;
    node->emptySlotsAfterItem = 0;
    if (cll_itemNodes.nodeCount == 0) {
        cll_itemNodes.addLast(node);
        emptySlotsInFront = widthInSlots - AlSlots::ITEM_LENGTH;
        return true;
    }
    AL_ItemData* previous = cll_itemNodes.tail;
    cll_itemNodes.addLast(node);
    previous->emptySlotsAfterItem -= AlSlots::ITEM_LENGTH;
    if (firstItemWithGapBehindIt == nullptr && previous->emptySlotsAfterItem > 0) {
        firstItemWithGapBehindIt = previous;
    }
    return true;
}

// The caller takes over the node with its item still attached: neither goes back to a pool here,
// and the item no longer names a segment. An empty line gives null and an error.
AL_ItemData* AL_RailLine::removeFirstItemNodeManually() {
    if (cll_itemNodes.nodeCount == 0) {
        logError("AL_RailLine::removeFirstItemNodeManually: no items");
        return nullptr;
    }
    AL_ItemData* front = cll_itemNodes.head;
    // The item's length and gap become front space, so removing the only item leaves the full
    // width.
    emptySlotsInFront += front->emptySlotsAfterItem + AlSlots::ITEM_LENGTH;
    cll_itemNodes.removeNode(front);
    if (front == firstItemWithGapBehindIt) {
        refreshFirstItemWithGap(nullptr);
    }
    if (front->alItem != nullptr) {
        front->alItem->parentSegment = nullptr;
    }
    return front;
}

// Removes and releases the item at an index counted from the exit; an index out of range does
// nothing. The items around it stay where they are, as its length and gap go to the item before it
// or to the front space.
void AL_RailLine::removeItemByIdx(int32_t index) {
    if (index < 0 || index >= cll_itemNodes.nodeCount) {
        return;
    }
    AL_ItemData* removed = cll_itemNodes.head;
    bool firstWithGapBefore = false;
    for (int32_t i = 0; i < index; ++i) {
        // Tells whether the foremost gap lies before the removed item, the removed item itself not
        // included.
        firstWithGapBefore = firstWithGapBefore || removed == firstItemWithGapBehindIt;
        removed = removed->links.next;
    }
    if (index == 0) {
        emptySlotsInFront += removed->emptySlotsAfterItem + AlSlots::ITEM_LENGTH;
        cll_itemNodes.removeNode(removed);
        if (removed == firstItemWithGapBehindIt) {
            refreshFirstItemWithGap(nullptr);
        }
    } else if (removed == cll_itemNodes.tail) {
        AL_ItemData* previous = removed->links.previous;
        previous->emptySlotsAfterItem += removed->emptySlotsAfterItem + AlSlots::ITEM_LENGTH;
        // The previous item is now the last: no item behind it to close up.
        if (previous == firstItemWithGapBehindIt) {
            firstItemWithGapBehindIt = nullptr;
        }
        cll_itemNodes.removeNode(removed);
    } else {
        AL_ItemData* previous = removed->links.previous;
        previous->emptySlotsAfterItem += removed->emptySlotsAfterItem + AlSlots::ITEM_LENGTH;
        // A foremost gap nearer the exit stays valid. In the other cases the previous item becomes
        // the foremost, as it has just gained the removed item's slots and still has a follower.
        if (!(firstItemWithGapBehindIt != nullptr && firstWithGapBefore && firstItemWithGapBehindIt != removed)) {
            firstItemWithGapBehindIt = previous;
        }
        cll_itemNodes.removeNode(removed);
    }
    releaseNode(removed);
}

// Each node is unlinked before its release, and the gap pointer is cleared because it could
// otherwise name a node that is back in the pool.
void AL_RailLine::removeAllItems() {
    while (cll_itemNodes.nodeCount > 0) {
        releaseNode(cll_itemNodes.removeFirst());
    }
    firstItemWithGapBehindIt = nullptr;
}
