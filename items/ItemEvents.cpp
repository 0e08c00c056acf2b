/*
 * Moves, splits, inserts, takes and destroys inventory items, either in the simulated inventories
 * or in their visual mirrors. Most entry points pass a lambda to inFrame, which picks the pair of
 * inventories by mode; the event's _processEventInternal then does all checks and writes on their
 * common base type. For simulated pairs, onSimulated compares update counters around the event and
 * tells the owners of those that changed. Destroying works on one inventory without that frame.
 * Every slot write must go with an equal change of the inventory's total, which the revalidation
 * calls compare with the slots.
 */
#include "items/ItemEvents.h"

#include <algorithm>
#include <string>

#include "foundation/Log.h"
#include "items/Character.h"
#include "items/QuorInventory.h"
#include "templates/ItemTemplate.h"

namespace {

// A validation error is reported once per process, with full dumps: after the first,
// the inventories are known to be broken and more dumps would only bury it.
bool inventoryValidationErrorReported = false;

// The lock tested here belongs to the whole inventory and uses a fixed parameter, whereas a buffer
// slot passes its own.
bool categoryLockAccepts(const QuorInventoryInternal& inventory, const ItemTemplate* item) {
    return QuorInventoryInternal::_validateForCategoryLock(inventory.categoryLock, item,
                                                           INVENTORY_CATEGORY_LOCK_PARAMETER);
}

// A slot's room for more of its own item; an over-full slot (possible only from a
// savegame) has none.
uint32_t roomLeftInSlot(const QuorInventorySlot& slot) {
    // The slot must hold an item, because its template is dereferenced untested. With a stack size
    // of 100, a slot holding 70 has room for 30.
    const uint32_t stackSize = itemStackSize(*slot.itemTemplate);
    return slot.itemCount < stackSize ? stackSize - slot.itemCount : 0;
}

void addToTotal(QuorInventoryInternal& inventory, int64_t delta) {
    // Added in 64 bits, so a full 32-bit count can be passed as a rise or as a fall without
    // wrapping before the result is narrowed.
    inventory.totalItemCount = static_cast<int32_t>(static_cast<int64_t>(inventory.totalItemCount) + delta);
}

// Snapshots two inventories when built and, at each checkpoint of an action, checks that
// both totals still match their slots; the first mismatch in the process is reported
// with the state at the start, at the last good checkpoint and now.
class QuorInventoryActionValidator {
public:
    // Each Tracked member copies its inventory on construction, so the validator has to be built
    // before the action's first write.
    QuorInventoryActionValidator(QuorInventoryInternal& origin, QuorInventoryInternal& target)
        : origin_(origin), target_(target) {}
    virtual ~QuorInventoryActionValidator() = default;
    QuorInventoryActionValidator(const QuorInventoryActionValidator&) = delete;
    QuorInventoryActionValidator& operator=(const QuorInventoryActionValidator&) = delete;

    // Call it only where both inventories are whole, that is after a complete slot write with its
    // total. A good check replaces the previous snapshots, so a later report confines the mismatch
    // to the writes since the last good checkpoint. Once an error has been reported, further calls
    // do nothing.
    void validate() {
        if (inventoryValidationErrorReported) {
            return;
        }
        if (origin_.live._revalidateTotalItemCount(false) && target_.live._revalidateTotalItemCount(false)) {
            origin_.keepAsPrevious();
            target_.keepAsPrevious();
            return;
        }
        // The action, the comparison and both dumps are logged before the error line, and the flag
        // is set last.
        describeAction();
        logInfoText(&origin_.live == &target_.live ? "Inventories are the same." : "Inventories are different.");
        origin_.report("Source Inv:");
        target_.report("Target Inv:");
        logError("Inventory validation error.");
        inventoryValidationErrorReported = true;
    }

protected:
    // Called only when a mismatch is reported, so a derived class can add its parameters at no
    // cost to normal actions.
    virtual void describeAction() const {}

private:
    struct Tracked {
        explicit Tracked(QuorInventoryInternal& inventory) : live(inventory) {
            // The cast selects the base class assignment, so only the inventory state is copied
            // and whatever ShadowInventory adds stays as it was.
            static_cast<QuorInventoryInternal&>(initial) = inventory;
            keepAsPrevious();
        }
        // Overwrites the last good state, while initial keeps the state from before the action.
        void keepAsPrevious() { static_cast<QuorInventoryInternal&>(previous) = live; }
        void report(const char* heading) const {
            logInfo("{}\nOriginal State:\n{}\n\nPrev State:\n{}\n\nCurrent State:\n{}\n", heading, initial.toString(),
                    previous.toString(), live.toString());
        }

        // A reference, not a copy: it shows the changes as they happen, and the inventory must
        // outlive the validator.
        QuorInventoryInternal& live;
        ShadowInventory initial;
        // Equal to initial until the first checkpoint passes.
        ShadowInventory previous;
    };

    Tracked origin_;
    Tracked target_;
};

class ItemMoveValidator final : public QuorInventoryActionValidator {
public:
    ItemMoveValidator(QuorInventoryInternal& origin, QuorInventoryInternal& target, uint32_t originSlot,
                      uint32_t targetSlot)
        : QuorInventoryActionValidator(origin, target), originSlot_(originSlot), targetSlot_(targetSlot) {}

protected:
    // Adds the two slot indices, which the inventory dumps alone do not show.
    void describeAction() const override {
        logInfo("Attempting to move item from slot:{} to slot:{}", originSlot_, targetSlot_);
    }

private:
    uint32_t originSlot_;
    uint32_t targetSlot_;
};

// A slot takes template and count, with the inventory's total following; the other half
// of a move does the same on its own inventory, so each half leaves its inventory whole.
void setSlot(QuorInventoryInternal& inventory, uint32_t slotIdx, ItemTemplate* item, uint32_t count) {
    QuorInventorySlot& slot = inventory.slots[slotIdx];
    // A slot without a template counts as empty, whatever number its count field carries.
    const uint32_t previousCount = slot.itemTemplate != nullptr ? slot.itemCount : 0;
    // The total changes by the difference: going from 30 to 45 adds 15, and clearing 45 takes 45
    // off.
    addToTotal(inventory, static_cast<int64_t>(count) - previousCount);
    // A count of 0 clears the template whatever item was passed, so a merge that drains the origin
    // slot leaves it properly empty. The slot's template lock stays as it is.
    slot.itemTemplate = count != 0 ? item : nullptr;
    slot.itemCount = count;
    slot.isDirty = 1;
}

void reportMoveCountIssue(const QuorInventoryInternal& inventory, const char* moveType, uint32_t originSlot,
                          uint32_t targetSlot) {
    // Unlike the validator, this check has no once-per-process limit and reports each move that
    // leaves a wrong total.
    if (inventory._revalidateTotalItemCount(false)) {
        return;
    }
    logInfo("Move Type:{}", moveType);
    logInfo("params: {}, {}, inventory state:\n", originSlot, targetSlot);
    logInfo("{}", inventory.toString());
    logError("item move event item count issue");
}

// Whether either slot holds a full stack of its own item.
bool eitherStackFull(const QuorInventorySlot& a, const QuorInventorySlot& b) {
    // Both slots must hold an item, since both templates are dereferenced; moveBetweenSlots gets
    // here only after it has dealt with an empty target.
    return a.itemCount == itemStackSize(*a.itemTemplate) || b.itemCount == itemStackSize(*b.itemTemplate);
}

// The move, once its slots are known to be valid. Answers the move type, or null when it
// stopped; categoryRefused tells a category lock's refusal from a silent stop.
const char* moveBetweenSlots(QuorInventoryInternal& origin, QuorInventoryInternal& target, uint32_t originSlot,
                             uint32_t targetSlot, ItemMoveValidator& validator, bool& categoryRefused) {
    QuorInventorySlot& from = origin.slots[originSlot];
    QuorInventorySlot& to = target.slots[targetSlot];
    // Template and count are copied because from and to refer to live slots, which setSlot
    // overwrites.
    ItemTemplate* moving = from.itemTemplate;
    const uint32_t movingCount = from.itemCount;

    if (to.itemTemplate == nullptr) {
        if (to.itemCount != 0) {
            logError("Item template is null but item count is {}", to.itemCount);
        }
        // Only the target's category lock matters here, as nothing comes back to the origin.
        if (!categoryLockAccepts(target, moving)) {
            categoryRefused = true;
            return nullptr;
        }
        // Returns with categoryRefused still false, so a template lock stops the move without a
        // message.
        if (to.lockedItemTemplate != nullptr && to.lockedItemTemplate != moving) {
            return nullptr;
        }
        // Between the two writes the items stand in both slots, yet every total still equals the
        // sum of its slots, so the checkpoint in between passes. This also holds when origin and
        // target are one inventory.
        setSlot(target, targetSlot, moving, movingCount);
        validator.validate();
        setSlot(origin, originSlot, nullptr, 0);
        validator.validate();
        return "TargetSlotIsEmpty";
    }

    // Saved because a swap overwrites the target before the origin receives these values.
    ItemTemplate* held = to.itemTemplate;
    const uint32_t heldCount = to.itemCount;
    // Both locks are tested because a swap sends the held item back into the origin. They are
    // tested before the choice between swap and merge, so they apply to a merge as well.
    if (!categoryLockAccepts(target, moving) || !categoryLockAccepts(origin, held)) {
        categoryRefused = true;
        return nullptr;
    }
    const char* moveType = nullptr;
    // With a stack size of 100, moving 30 onto 50 of the same item merges them, while moving 100
    // onto 50 trades places, so the origin ends with 50 and the target with 100. Different items
    // trade places whatever their counts.
    if (!isSameItem(moving, held) || eitherStackFull(from, to)) {
        if (!isSameItem(moving, held)) {
            // Template locks matter only for different items, as trading places with the same item
            // leaves both slots with the kind they had.
            if ((to.lockedItemTemplate != nullptr && to.lockedItemTemplate != moving) ||
                (from.lockedItemTemplate != nullptr && from.lockedItemTemplate != held)) {
                return nullptr;
            }
            moveType = "TargetSlotHasDifferentItem";
        } else {
            moveType = "FullStackSwap";
        }
        setSlot(target, targetSlot, moving, movingCount);
        validator.validate();
        setSlot(origin, originSlot, held, heldCount);
        validator.validate();
        return moveType;
    }
    // With a stack size of 100, moving 30 onto 80 moves 20, leaving 100 in the target and 10 in
    // the origin. Moving 30 onto 50 moves all 30, and setSlot clears the origin.
    const uint32_t moved = std::min(movingCount, roomLeftInSlot(to));
    setSlot(target, targetSlot, held, heldCount + moved);
    validator.validate();
    setSlot(origin, originSlot, moving, movingCount - moved);
    validator.validate();
    // The name returned depends only on whether the origin keeps a remainder. It goes into the log
    // and tells the caller that the move took place.
    return movingCount - moved != 0 ? "MergeOriginToTarget" : "MergeTargetToOrigin";
}

// The warnings of a quick insert or take: the event's name and the numbers of its two
// errors, "<event>: Error <nn> (<sort name>, <count>)".
struct TransferWarnings {
    const char* event;
    int32_t removeFailed;
    int32_t noRoom;
};

// Moves count items of the item out of the source into the target: the target's room is
// made sure first, and a removal that fails adds nothing.
void transferSure(QuorInventoryInternal& target, QuorInventoryInternal& source, ItemTemplate* item, uint32_t count,
                  const TransferWarnings& warnings) {
    // Tested before anything is removed, so items taken out of the source are sure to have a place
    // to go.
    if (target.getFreeCapacityForItem(item) < count) {
        // The number is padded to two digits, so number 4 of ItemQuickInsertEvent reads
        // "ItemQuickInsertEvent: Error 04", followed by the item's sort name and the count.
        logWarning("{}: Error {:02} ({}, {})", warnings.event, warnings.noRoom, item->sortName, count);
        return;
    }
    if (!source.tryRemoveItem(item, count)) {
        logWarning("{}: Error {:02} ({}, {})", warnings.event, warnings.removeFailed, item->sortName, count);
        return;
    }
    // Taking the items out of the source left the target's room as it was, or larger
    // when both are one inventory.
    target._addItemAtAnyPosition(item, count);
    target.markModified();
}

// The frame of the move-like events in modes 0 and 1: the owners of the simulated
// inventories that changed are told, origin (source) first.
template <typename Event>
void onSimulated(QuorInventory& origin, QuorInventory& target, Event event) {
    // Both counters are read before the event runs. An inventory whose counter is the same
    // afterwards was not changed, and its owner is not told.
    const uint32_t originCounter = origin.updateCounter;
    const uint32_t targetCounter = target.updateCounter;
    event(static_cast<QuorInventoryInternal&>(origin), static_cast<QuorInventoryInternal&>(target));
    if (origin.updateCounter != originCounter) {
        ItemEvents::notifyOwner(origin);
    }
    if (target.updateCounter != targetCounter) {
        ItemEvents::notifyOwner(target);
    }
}

// The whole frame: the mode picks the simulated inventories, the mirrors or nothing.
template <typename Event>
bool inFrame(QuorInventory& origin, QuorInventory& target, uint32_t mode, Event event) {
    switch (mode) {
    // Both simulated modes run the same way here. What sets the quiet one apart is decided by the
    // caller's lambda, which passes it on as suppressed messages.
    case ItemEventMode::SIMULATED_QUIET:
    case ItemEventMode::SIMULATED:
        onSimulated(origin, target, event);
        return true;
    case ItemEventMode::VISUAL:
        // Both mirrors must exist, as an event on one side alone would add or lose items there.
        // This is the only case that answers false.
        if (origin.visualInventory == nullptr || target.visualInventory == nullptr) {
            return false;
        }
        // Run without the counter comparison, so a change in the mirrors does not call the owners
        // back.
        event(static_cast<QuorInventoryInternal&>(*origin.visualInventory),
              static_cast<QuorInventoryInternal&>(*target.visualInventory));
        return true;
    default:
        return true;
    }
}

}  // namespace

bool isRemovalAllowed(const ItemTemplate& itemTemplate, uint64_t held) {
    switch (itemTemplate.removalRule) {
    case RemovalRule::NEVER:
        return false;
    case RemovalRule::KEEP_LAST:
        // held is the number before the removal: with 1 held the answer is no, with 2 it is yes.
        return held >= 2;
    default:
        return true;
    }
}

void ItemMoveEvent::_processEventInternal(QuorInventoryInternal& origin, QuorInventoryInternal& target,
                                          uint32_t originSlot, uint32_t targetSlot, const Character& character,
                                          bool suppressMessages) {
    // Two slots of one inventory are a normal move, so only the same slot of the same inventory is
    // refused.
    if (&origin == &target && originSlot == targetSlot) {
        logError("Inventory and slot are the same. This should never happen. Skipping move.");
        return;
    }
    // Must come before the lines below, which index both slot arrays.
    if (originSlot >= origin.slotCount || targetSlot >= target.slotCount) {
        return;
    }
    const QuorInventorySlot& from = origin.slots[originSlot];
    // An empty target is allowed and handled by moveBetweenSlots; an empty origin has nothing to
    // move. A lock on either slot stops the move silently.
    if (from.itemTemplate == nullptr || from.isLocked != 0 || target.slots[targetSlot].isLocked != 0) {
        return;
    }
    origin._revalidateTotalItemCount(false);
    target._revalidateTotalItemCount(false);
    // Built once the indices and slot locks have passed but before any write, so its snapshots
    // show the untouched start.
    ItemMoveValidator validator(origin, target, originSlot, targetSlot);
    // This first checkpoint catches a total that was already wrong before the move, which would
    // otherwise be blamed on it.
    validator.validate();

    bool categoryRefused = false;
    const char* moveType = moveBetweenSlots(origin, target, originSlot, targetSlot, validator, categoryRefused);
    if (moveType == nullptr) {
        // Only a refusal by a category lock is worth a message, and the quiet mode drops that one
        // too.
        if (categoryRefused && !suppressMessages) {
            character.sendPlayerMessage(PlayerMessage::CATEGORY_LOCK_REFUSES);
        }
        return;
    }
    reportMoveCountIssue(target, moveType, originSlot, targetSlot);
    reportMoveCountIssue(origin, moveType, originSlot, targetSlot);
    // Reached only with a move type in hand, so a refused move marks neither inventory as
    // modified.
    target.markModified();
    origin.markModified();
}

void ItemSplitStackEvent::_processEventInternal(QuorInventoryInternal& origin, QuorInventoryInternal& target,
                                                uint32_t originSlot, uint32_t targetSlot, uint32_t count) {
    if (originSlot >= origin.slotCount || targetSlot >= target.slotCount) {
        return;
    }
    QuorInventorySlot& from = origin.slots[originSlot];
    QuorInventorySlot& to = target.slots[targetSlot];
    // A split always leaves at least one item behind.
    if (from.itemTemplate == nullptr || from.isLocked != 0 || count == 0 || count >= from.itemCount ||
        to.isLocked != 0) {
        return;
    }
    target._revalidateTotalItemCount(true);
    origin._revalidateTotalItemCount(true);

    if (to.itemTemplate != nullptr) {
        if (!isSameItem(to.itemTemplate, from.itemTemplate)) {
            return;
        }
        // An over-full slot also gives 0 here, so the split stops before anything has changed.
        const uint32_t room = roomLeftInSlot(to);
        if (room == 0) {
            return;
        }
        // With a stack size of 100, splitting 40 onto a slot of 85 moves 15, and the other 25 stay
        // in the origin.
        count = std::min(count, room);
        to.itemCount += count;
    } else {
        // An empty slot can still be locked to one item, and only that item may start a stack
        // there.
        if (to.lockedItemTemplate != nullptr && to.lockedItemTemplate != from.itemTemplate) {
            return;
        }
        to.itemTemplate = from.itemTemplate;
        // Needs no cut to the stack size beyond the earlier test, which keeps count below what the
        // origin slot holds.
        to.itemCount = count;
    }
    // Slots are written directly here, so both totals must follow. When origin and target are one
    // inventory, the two changes cancel out.
    addToTotal(target, count);
    // At least one item remains, so the origin slot keeps its template and needs no clearing.
    from.itemCount -= count;
    addToTotal(origin, -static_cast<int64_t>(count));
    to.isDirty = 1;
    from.isDirty = 1;
    target._revalidateTotalItemCount(true);
    origin._revalidateTotalItemCount(true);
    origin.markModified();
    target.markModified();
}

void ItemQuickMoveEvent::_processEventInternal(QuorInventoryInternal& target, QuorInventoryInternal& origin,
                                               uint32_t originSlot, const Character& character,
                                               bool suppressMessages) {
    if (originSlot >= origin.slotCount) {
        return;
    }
    const QuorInventorySlot& from = origin.slots[originSlot];
    if (from.itemTemplate == nullptr || from.isLocked != 0) {
        return;
    }
    // Copied because from refers to the live slot that is about to be drained.
    ItemTemplate* item = from.itemTemplate;
    // With 60 in the slot and free capacity for 45, 45 move and 15 stay behind.
    const uint32_t moved = std::min(from.itemCount, target.getFreeCapacityForItem(item));
    if (moved == 0) {
        // A target without any room gets its own message, unless the mode is quiet; a partial move
        // sends none.
        if (!suppressMessages) {
            character.sendPlayerMessage(PlayerMessage::QUICK_MOVE_NO_ROOM);
        }
        return;
    }
    // The origin slot holds the n items and is unlocked, and adding only ever raises
    // counts, so the removal after the add is sure.
    if (!target._addItemAtAnyPosition(item, moved)) {
        return;
    }
    target.markModified();
    if (!origin.removeItemsFromSlot(originSlot, moved)) {
        logInfo("ItemQuickMoveEvent._processEventInternal: remove error");
    }
    target._revalidateTotalItemCount(true);
    origin._revalidateTotalItemCount(true);
}

void ItemQuickInsertEvent::_processEventInternal(QuorInventoryInternal& target, QuorInventoryInternal& source) {
    if (target.categoryLock != CategoryLockKind::NONE) {
        // A category-locked target takes everything its lock accepts.
        for (uint32_t i = 0; i < source.slotCount; ++i) {
            const QuorInventorySlot& slot = source.slots[i];
            if (slot.itemTemplate == nullptr || slot.itemCount == 0 || slot.isLocked != 0) {
                continue;
            }
            ItemTemplate* item = slot.itemTemplate;
            // The free capacity is asked for again at each slot, because the transfers before it
            // have used some of it up.
            const uint32_t moved = std::min(slot.itemCount, target.getFreeCapacityForItem(item));
            if (moved != 0) {
                // The other branch logs 1 and 2, so the number in the log tells which kind of
                // insert went wrong.
                transferSure(target, source, item, moved, {"ItemQuickInsertEvent", 3, 4});
            }
        }
    } else {
        // Any other target only tops up the kinds it already holds.
        for (uint32_t i = 0; i < target.slotCount && source.totalItemCount > 0; ++i) {
            const QuorInventorySlot& slot = target.slots[i];
            if (slot.itemTemplate == nullptr || slot.isLocked != 0) {
                continue;
            }
            // The target slot only names the kind to top up: the items are then added at any
            // position in the target, not necessarily here.
            ItemTemplate* item = slot.itemTemplate;
            // Counted over the whole source. A second target slot of the same item therefore finds
            // 0 once the first has fetched everything.
            const uint64_t held = source.countItemsOfTemplate(item);
            if (held == 0) {
                continue;
            }
            const uint32_t room = target.getFreeCapacityForItem(item);
            if (room == 0) {
                break;
            }
            // The count held is 64-bit, but the smaller value never exceeds the 32-bit room, so
            // the cast is exact. Room for 30 with 75 held moves 30.
            const auto moved = static_cast<uint32_t>(std::min<uint64_t>(room, held));
            transferSure(target, source, item, moved, {"ItemQuickInsertEvent", 1, 2});
        }
    }
    target._revalidateTotalItemCount(true);
    source._revalidateTotalItemCount(true);
}

void ItemQuickTakeEvent::_processEventInternal(QuorInventoryInternal& taker, QuorInventoryInternal& source) {
    // Goes through the source in slot order, so when the taker runs short of room the earlier
    // slots are served first.
    for (uint32_t i = 0; i < source.slotCount; ++i) {
        const QuorInventorySlot& slot = source.slots[i];
        if (slot.itemTemplate == nullptr || slot.itemCount == 0 || slot.isLocked != 0) {
            continue;
        }
        ItemTemplate* item = slot.itemTemplate;
        // Measured afresh for each slot, so a kind that no longer fits gives 0 and is passed over
        // while later kinds still get their turn.
        const uint32_t moved = std::min(slot.itemCount, taker.getFreeCapacityForItem(item));
        if (moved != 0) {
            transferSure(taker, source, item, moved, {"ItemQuickTakeEvent", 1, 2});
        }
    }
    taker._revalidateTotalItemCount(true);
    source._revalidateTotalItemCount(true);
}

bool ItemEvents::move(const Character& character, QuorInventory& origin, uint32_t originSlot, QuorInventory& target,
                      uint32_t targetSlot, uint32_t mode) {
    // Capturing by reference is fine because inFrame runs the lambda before it returns and does
    // not keep it.
    return inFrame(origin, target, mode, [&](QuorInventoryInternal& o, QuorInventoryInternal& t) {
        ItemMoveEvent::_processEventInternal(o, t, originSlot, targetSlot, character,
                                             mode == ItemEventMode::SIMULATED_QUIET);
    });
}

void ItemEvents::splitStack(QuorInventory& origin, uint32_t originSlot, QuorInventory& target, uint32_t targetSlot,
                            uint32_t count, bool simulated) {
    // A split sends no messages, so the quiet mode loses nothing. The answer of inFrame is not
    // passed on, so a caller cannot tell that a mirror was absent.
    inFrame(origin, target, simulated ? ItemEventMode::SIMULATED_QUIET : ItemEventMode::VISUAL,
            [&](QuorInventoryInternal& o, QuorInventoryInternal& t) {
                ItemSplitStackEvent::_processEventInternal(o, t, originSlot, targetSlot, count);
            });
}

bool ItemEvents::quickMove(const Character& character, QuorInventory& target, QuorInventory& origin,
                           uint32_t originSlot, uint32_t mode) {
    // The frame expects the origin first, the event the target first, so the lambda swaps them
    // back. Mixing them up would turn the move around.
    return inFrame(origin, target, mode, [&](QuorInventoryInternal& o, QuorInventoryInternal& t) {
        ItemQuickMoveEvent::_processEventInternal(t, o, originSlot, character, mode == ItemEventMode::SIMULATED_QUIET);
    });
}

bool ItemEvents::quickInsert(const Character&, QuorInventory& target, QuorInventory& source, uint32_t mode) {
    // The source takes the origin's place in the frame, so its owner is told before the target's.
    return inFrame(source, target, mode, [](QuorInventoryInternal& s, QuorInventoryInternal& t) {
        ItemQuickInsertEvent::_processEventInternal(t, s);
    });
}

bool ItemEvents::quickTake(const Character&, QuorInventory& taker, QuorInventory& source, uint32_t mode) {
    // The taker stands in the target's place, so items flow from source to taker and the source's
    // owner is told first.
    return inFrame(source, taker, mode, [](QuorInventoryInternal& s, QuorInventoryInternal& t) {
        ItemQuickTakeEvent::_processEventInternal(t, s);
    });
}

void ItemEvents::destroy(QuorInventoryInternal& inventory, uint32_t slotIdx, uint32_t count) {
    if (slotIdx >= inventory.slotCount) {
        return;
    }
    const QuorInventorySlot& slot = inventory.slots[slotIdx];
    // The removal rule is judged by the count in the whole inventory, not in this slot, so a
    // single item here may go if another slot holds one more.
    if (slot.itemTemplate == nullptr || slot.itemCount == 0 ||
        !isRemovalAllowed(*slot.itemTemplate, inventory.countItemsOfTemplate(slot.itemTemplate))) {
        return;
    }
    // A slot holding fewer or locked changes nothing; the owner is told either way.
    inventory.removeItemsFromSlot(slotIdx, count);
    notifyOwner(inventory);
}

void ItemEvents::destroyAll(QuorInventoryInternal& inventory, const ItemTemplate& itemTemplate) {
    // Emptying the inventory of an item would also take the last one, so KEEP_LAST is refused
    // outright instead of being reduced to one.
    if (itemTemplate.removalRule == RemovalRule::NEVER || itemTemplate.removalRule == RemovalRule::KEEP_LAST) {
        return;
    }
    const uint32_t counter = inventory.updateCounter;
    const uint64_t held = inventory.countItemsOfTemplate(&itemTemplate);
    if (held != 0) {
        inventory.tryRemoveItem(&itemTemplate, static_cast<uint32_t>(held));
    }
    // Unlike destroy, this tells the owner only after a real change; with none of the item held,
    // nothing is sent.
    if (inventory.updateCounter != counter) {
        notifyOwner(inventory);
    }
}

void ItemEvents::notifyOwner(QuorInventoryInternal& inventory) {
    // Events work on the base type, which carries no callback. An inventory that is not a
    // QuorInventory gives null here and is passed over, as is one without a callback set.
    auto* simulated = dynamic_cast<QuorInventory*>(&inventory);
    if (simulated != nullptr && simulated->changeCallback != nullptr) {
        simulated->changeCallback(simulated->entityId, simulated->changeCallbackUserValue);
    }
}
