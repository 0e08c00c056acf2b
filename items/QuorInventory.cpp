/*
 * Keeps items in a fixed array of slots together with a running total, and adds, removes, sorts,
 * hashes, saves and restores them. Adds first ask getFreeCapacityForItem, which applies the
 * category lock, slot locks and the soft-lock limit; _addItemAtAnyPosition then fills the slots.
 * Changed slots are flagged dirty, and markModified afterwards raises the update counter that
 * getCachedHash relies on. In a QuorInventory that call also brings an optional visual mirror into
 * line. The total must agree with the slots, since counting and removal consult it first.
 */
#include "items/QuorInventory.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/platform/StackText.h"
#include "items/InventoryRegistry.h"
#include "items/ItemSet.h"
#include "items/QuorInventoryData.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// Keeps the low 32 bits, so a total out of range wraps instead of being clamped: 2147483648
// becomes -2147483648.
int32_t narrowTotal(int64_t total) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(total)));
}

unsigned char lowerAscii(char c) {
    // Works on unsigned bytes so that those from 128 up, as in UTF-8 names, sort after ASCII
    // rather than as negative values. They pass unchanged.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
}

}  // namespace

// Reserves the slot for one item, or lifts the reservation when given null. A slot already holding
// something else is only logged; the lock is set regardless and the items stay. The caller still
// has to call markModified for the change to be noticed.
void QuorInventorySlot::setTemplateLockState(ItemTemplate* lockedTemplate) {
    if (lockedTemplate != nullptr &&
        ((itemTemplate != nullptr && itemTemplate->id != lockedTemplate->id) ||
         (itemTemplate == nullptr && itemCount != 0))) {
        logError("QuorInventorySlot::setTemplateLockState potential error.");
    }
    lockedItemTemplate = lockedTemplate;
    isDirty = 1;
}

// Tells whether a category lock admits an item. The item must not be null for any kind but NONE,
// and the parameter matters only for AUTO_PRODUCER_TAG, where it is the running index of the
// wanted crafting tag.
bool QuorInventoryInternal::_validateForCategoryLock(uint8_t kind, const ItemTemplate* itemTemplate,
                                                     uint8_t parameter) {
    switch (kind) {
    case CategoryLockKind::NONE:
        return true;
    case CategoryLockKind::SOLID_FUEL:
        // An item with both fuel flags is turned away here, so jetpack fuel does not enter an
        // inventory locked to solid fuel.
        return itemTemplate->hasFlag(ItemFlag::SOLID_FUEL) && !itemTemplate->hasFlag(ItemFlag::JETPACK_FUEL);
    case CategoryLockKind::UNSPECIFIED_ITEM_CLASS:
        return itemTemplate->hasFlag(ItemFlag::UNSPECIFIED_ITEM_CLASS);
    case CategoryLockKind::RAIL_MINER:
        return itemTemplate->hasFlag(ItemFlag::RAIL_MINER);
    case CategoryLockKind::AUTO_PRODUCER_TAG:
        for (const AutoProducerRecipe& entry : itemTemplate->vec_autoProducerRecipes) {
            if (entry.craftingTag != nullptr && entry.craftingTag->runningIdx == parameter) {
                return true;
            }
        }
        return false;
    case CategoryLockKind::GREENHOUSE:
        return itemTemplate->hasFlag(ItemFlag::GREENHOUSE);
    default:
        logInfo("_validateForCategoryLock missing category lock implementation!");
        // An unknown kind admits nothing, which makes the free capacity zero for every item.
        return false;
    }
}

// Adds stop before the first soft-locked slot, while counting and removal still cover all slots.
// With 40 slots and index 30 only slots 0 to 29 are filled; an index of 50 changes nothing, as the
// slot count is smaller.
uint32_t QuorInventoryInternal::addRangeEnd() const {
    if (firstSoftLockedSlotIdx == -1) {
        return slotCount;
    }
    return std::min(slotCount, static_cast<uint32_t>(firstSoftLockedSlotIdx));
}

// Sums the room that an add would find. With stack size 100, a slot holding 60 of the item, an
// empty slot and an empty slot reserved for another item give 40 + 100 + 0 = 140. A null item or
// one refused by the category lock gets 0.
uint32_t QuorInventoryInternal::getFreeCapacityForItem(const ItemTemplate* itemTemplate) const {
    if (itemTemplate == nullptr ||
        !_validateForCategoryLock(categoryLock, itemTemplate, INVENTORY_CATEGORY_LOCK_PARAMETER)) {
        return 0;
    }
    // Held in 64 bits so that the sum over many slots with large stacks cannot wrap.
    const uint64_t stackSize = itemStackSize(*itemTemplate);
    const uint32_t end = addRangeEnd();
    uint64_t capacity = 0;
    for (uint32_t i = 0; i < end; ++i) {
        const QuorInventorySlot& slot = slots[i];
        if (slot.isLocked != 0) {
            continue;
        }
        if (slot.itemTemplate == nullptr) {
            if (slot.lockedItemTemplate == nullptr || isSameItem(slot.lockedItemTemplate, itemTemplate)) {
                capacity += stackSize;
            }
        } else if (isSameItem(slot.itemTemplate, itemTemplate) && slot.itemCount < stackSize) {
            // An over-full slot (possible only from a savegame) offers nothing; unsigned
            // stack size minus count would otherwise offer nearly four billion.
            capacity += stackSize - slot.itemCount;
        }
    }
    // The total is a signed 32-bit count: never offer more than it can still hold.
    const int64_t room = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) - std::max(totalItemCount, 0);
    // With a total of 2147483600 only 47 more items are offered, however much room the slots have.
    // A negative total is treated as 0, so the answer always fits a signed 32-bit count.
    return static_cast<uint32_t>(std::min<uint64_t>(capacity, static_cast<uint64_t>(room)));
}

// Adds all items or none, topping up existing stacks before opening empty slots. With stack size
// 100 and slots holding 90, nothing and 95, adding 20 puts 10 in the first, 5 in the third and the
// last 5 in the empty one. It does not call markModified; the caller does that once its change is
// complete.
bool QuorInventoryInternal::_addItemAtAnyPosition(ItemTemplate* itemTemplate, uint32_t count) {
    quor_assert(itemTemplate != nullptr);
    if (itemTemplate == nullptr) {
        return false;
    }
    // Callers check capacity first; should one not, nothing is added rather than the
    // remainder dropped.
    if (getFreeCapacityForItem(itemTemplate) < count) {
        logError("_addItemAtAnyPosition: {} items of {} do not fit, nothing added.", count, itemTemplate->id);
        return false;
    }
    const uint32_t stackSize = itemStackSize(*itemTemplate);
    const uint32_t end = addRangeEnd();
    uint32_t remaining = count;

    for (uint32_t i = 0; i < end && remaining > 0; ++i) {
        QuorInventorySlot& slot = slots[i];
        // Full and over-full stacks are skipped, which also keeps the unsigned subtraction below
        // from wrapping.
        if (slot.isLocked != 0 || !isSameItem(slot.itemTemplate, itemTemplate) || slot.itemCount >= stackSize) {
            continue;
        }
        const uint32_t taken = std::min(remaining, stackSize - slot.itemCount);
        slot.itemCount += taken;
        slot.isDirty = 1;
        totalItemCount += static_cast<int32_t>(taken);
        remaining -= taken;
        revalidateAfterSlotChange();
    }
    for (uint32_t i = 0; i < end && remaining > 0; ++i) {
        QuorInventorySlot& slot = slots[i];
        // A reserved empty slot accepts only its own item, by the same test that
        // getFreeCapacityForItem uses; the two must stay in step or the remainder would have
        // nowhere to go.
        if (slot.isLocked != 0 || slot.itemTemplate != nullptr ||
            (slot.lockedItemTemplate != nullptr && !isSameItem(slot.lockedItemTemplate, itemTemplate))) {
            continue;
        }
        if (slot.itemCount != 0) {
            // A count left without an item is still part of the total, so it is taken out before
            // being overwritten.
            totalItemCount = narrowTotal(static_cast<int64_t>(totalItemCount) - slot.itemCount);
            logWarning("_addItemAtAnyPosition: overridden item count is not zero.");
        }
        const uint32_t taken = std::min(remaining, stackSize);
        slot.itemTemplate = itemTemplate;
        slot.itemCount = taken;
        slot.isDirty = 1;
        totalItemCount += static_cast<int32_t>(taken);
        remaining -= taken;
        revalidateAfterSlotChange();
    }
    return true;
}

ItemTemplate* QuorInventoryInternal::firstUnlockedItemTemplate() const {
    for (uint32_t i = 0; i < slotCount; ++i) {
        if (slots[i].isLocked == 0 && slots[i].itemTemplate != nullptr) {
            return slots[i].itemTemplate;
        }
    }
    return nullptr;
}

uint64_t QuorInventoryInternal::countItemsOfTemplate(const ItemTemplate* itemTemplate) const {
    // A total that is not positive answers 0 without looking at the slots, so items are found only
    // while the total is kept right.
    if (totalItemCount <= 0 || itemTemplate == nullptr) {
        return 0;
    }
    uint64_t count = 0;
    for (uint32_t i = 0; i < slotCount; ++i) {
        const QuorInventorySlot& slot = slots[i];
        if (slot.isLocked == 0 && isSameItem(slot.itemTemplate, itemTemplate)) {
            count += slot.itemCount;
        }
    }
    return count;
}

// Removes the full count or nothing, taking from the lowest unlocked slots first. Removing 8 from
// slots of 5 and 7 empties the first and leaves 4 in the second. A count of 0 succeeds and still
// raises the update counter.
bool QuorInventoryInternal::tryRemoveItem(const ItemTemplate* itemTemplate, uint32_t count) {
    if (itemTemplate == nullptr || countItemsOfTemplate(itemTemplate) < count) {
        return false;
    }
    uint32_t remaining = count;
    for (uint32_t i = 0; i < slotCount && remaining > 0; ++i) {
        QuorInventorySlot& slot = slots[i];
        if (slot.isLocked != 0 || !isSameItem(slot.itemTemplate, itemTemplate)) {
            continue;
        }
        const uint32_t taken = std::min(remaining, slot.itemCount);
        slot.itemCount -= taken;
        slot.isDirty = 1;
        totalItemCount = narrowTotal(static_cast<int64_t>(totalItemCount) - taken);
        if (slot.itemCount == 0) {
            // An emptied slot drops its item so that it can take another, but lockedItemTemplate
            // stays and keeps any reservation in force.
            slot.itemTemplate = nullptr;
        }
        remaining -= taken;
    }
    markModified();
    return true;
}

// Takes from this one slot only and fails without change if it is locked, empty or holds too few,
// even when other slots have more of the same item.
bool QuorInventoryInternal::removeItemsFromSlot(uint32_t slotIdx, uint32_t count) {
    if (slotIdx >= slotCount) {
        return false;
    }
    QuorInventorySlot& slot = slots[slotIdx];
    if (slot.itemTemplate == nullptr || slot.itemCount < count || slot.isLocked != 0) {
        return false;
    }
    slot.itemCount -= count;
    slot.isDirty = 1;
    totalItemCount = narrowTotal(static_cast<int64_t>(totalItemCount) - count);
    if (slot.itemCount == 0) {
        slot.itemTemplate = nullptr;
    }
    markModified();
    return true;
}

// Tries the whole set on a scratch copy. Checking each item alone would not do: two items may each
// fit the one empty slot, but not both. Passing true to the copy's add keeps it from validating
// again without end.
bool QuorInventoryInternal::validateAddItemSet(const ItemSet& set) const {
    ShadowInventory shadow;
    shadow.copyStateFrom(*this, false);
    return shadow.tryAddItemSet(set, true);
}

// With validation the set is added as a whole or not at all. With skipValidation a failure midway
// leaves the earlier entries in the inventory, so the caller must know beforehand that everything
// fits or be working on a copy.
bool QuorInventoryInternal::tryAddItemSet(const ItemSet& set, bool skipValidation) {
    if (!skipValidation && !validateAddItemSet(set)) {
        return false;
    }
    for (int32_t i = 0; i < set.count; ++i) {
        ItemTemplate* itemTemplate = set.templates[i];
        const int32_t count = set.counts[i];
        // A negative count cannot be added; a missing template would trap in the add.
        if (itemTemplate == nullptr || count < 0) {
            logError("QuorInventoryInternal::tryAddItemSet: invalid entry {} ({}, {})", i, idOrZero(itemTemplate),
                     count);
            return false;
        }
        if (getFreeCapacityForItem(itemTemplate) < static_cast<uint32_t>(count)) {
            return false;
        }
        _addItemAtAnyPosition(itemTemplate, static_cast<uint32_t>(count));
        // Called for each entry, so a set of three items raises the update counter by three.
        markModified();
    }
    return true;
}

int64_t QuorInventoryInternal::countItems() const {
    int64_t sum = 0;
    for (uint32_t i = 0; i < slotCount; ++i) {
        const QuorInventorySlot& slot = slots[i];
        if (slot.itemTemplate == nullptr && slot.itemCount != 0) {
            logError("Item slot={} has itemCount={} however it's item template is null.", i, slot.itemCount);
        }
        // Locked slots and counts without an item are included, as they are part of the total this
        // sum is compared with. The sum is 64-bit because the slots together can exceed 32 bits.
        sum += slot.itemCount;
    }
    return sum;
}

// Compares the recount with the stored total and reports a difference, but never corrects it.
// Strict mode stops in the debugger only when one is attached.
bool QuorInventoryInternal::_revalidateTotalItemCount(bool strict) const {
    const int64_t recounted = countItems();
    if (recounted == totalItemCount) {
        return true;
    }
    logInfo("QuorInventoryInternal::_revalidateTotalItemCount error: {}/{}", recounted, totalItemCount);
    if (strict && platform::isDebuggerPresent()) {
        platform::breakIntoDebugger();
    }
    return false;
}

// Merges the unlocked slots before the soft-lock limit by item, orders the items by name and adds
// them back from the first slot. With stack size 100, two slots holding 70 and 50 of one item
// become 100 and 20. Locked and soft-locked slots are not touched.
void QuorInventoryInternal::sortInventory() {
    const uint32_t end = addRangeEnd();

    struct Gathered {
        ItemTemplate* itemTemplate;
        uint64_t count;
    };
    // Each slot brings in at most one new item, so one entry per possible slot is always enough.
    std::array<Gathered, INVENTORY_MAX_SLOTS> gathered;
    uint32_t gatheredCount = 0;

    // Re-adding can fail where template locks or the category lock turn an item away
    // from the slots it came from: the sort then restores this copy, so that it never
    // loses items.
    const std::array<QuorInventorySlot, INVENTORY_MAX_SLOTS> before = slots;
    const int32_t totalBefore = totalItemCount;

    for (uint32_t i = 0; i < end; ++i) {
        QuorInventorySlot& slot = slots[i];
        if (slot.itemTemplate == nullptr || slot.isLocked != 0) {
            continue;
        }
        // A slot with an item but a count of 0 is cleared below without being gathered, so the
        // item does not return.
        if (slot.itemCount != 0) {
            uint32_t k = 0;
            while (k < gatheredCount && !isSameItem(gathered[k].itemTemplate, slot.itemTemplate)) {
                ++k;
            }
            if (k == gatheredCount) {
                gathered[gatheredCount++] = {slot.itemTemplate, 0};
            }
            gathered[k].count += slot.itemCount;
        }
        // The adds below count the items into the total again, so they must leave it here or would
        // be counted twice.
        totalItemCount = narrowTotal(static_cast<int64_t>(totalItemCount) - slot.itemCount);
        slot.itemTemplate = nullptr;
        slot.itemCount = 0;
        slot.isDirty = 1;
    }
    revalidateOrReport();

    // Insertion sort: stable, at most 256 entries, no allocation.
    for (uint32_t i = 1; i < gatheredCount; ++i) {
        const Gathered entry = gathered[i];
        uint32_t k = i;
        // Only a strictly smaller name moves ahead, so items with equal names stay in the order in
        // which they were first found.
        while (k > 0 && itemTemplateNameLess(entry.itemTemplate, gathered[k - 1].itemTemplate)) {
            gathered[k] = gathered[k - 1];
            --k;
        }
        gathered[k] = entry;
    }

    for (uint32_t i = 0; i < gatheredCount; ++i) {
        if (getFreeCapacityForItem(gathered[i].itemTemplate) < gathered[i].count) {
            // Items added back so far are undone along with the rest. The copy also brings back
            // the old dirty flags, and markModified is not called, so nothing appears to have
            // changed.
            slots = before;
            totalItemCount = totalBefore;
            logWarning("sortInventory: item {} would not fit back into its slots; inventory left unsorted.",
                       gathered[i].itemTemplate->id);
            return;
        }
        // The cast loses nothing, as the count has just been found no larger than a 32-bit
        // capacity.
        _addItemAtAnyPosition(gathered[i].itemTemplate, static_cast<uint32_t>(gathered[i].count));
    }
    // One change per item kind, as if each had been added on its own; only now, so that
    // the mirror never sees a half-sorted inventory.
    for (uint32_t i = 0; i < gatheredCount; ++i) {
        markModified();
    }
}

// Takes over the contents, locks and total of another inventory, writing and flagging only slots
// that differ. The update counter and cached hash are not copied. Without revalidate the total is
// taken as it is, which saves a recount.
void QuorInventoryInternal::copyStateFrom(const QuorInventoryInternal& source, bool revalidate) {
    const uint32_t previousSlotCount = slotCount;
    for (uint32_t i = 0; i < source.slotCount; ++i) {
        QuorInventorySlot& slot = slots[i];
        const QuorInventorySlot& from = source.slots[i];
        if (slot.itemTemplate != from.itemTemplate || slot.lockedItemTemplate != from.lockedItemTemplate ||
            slot.itemCount != from.itemCount || slot.isLocked != from.isLocked) {
            slot.itemTemplate = from.itemTemplate;
            slot.lockedItemTemplate = from.lockedItemTemplate;
            slot.itemCount = from.itemCount;
            slot.isLocked = from.isLocked;
            slot.isDirty = 1;
        }
    }
    // Slots beyond the source's count must not keep items that a later addSlots would
    // bring back without their total.
    for (uint32_t i = source.slotCount; i < previousSlotCount; ++i) {
        slots[i] = QuorInventorySlot{};
    }
    slotCount = source.slotCount;
    categoryLock = source.categoryLock;
    firstSoftLockedSlotIdx = source.firstSoftLockedSlotIdx;
    totalItemCount = source.totalItemCount;
    // Checked last, once both the slots and the total are those of the source.
    if (revalidate) {
        revalidateOrReport();
    }
}

uint64_t QuorInventoryInternal::getCachedHash() {
    // The hash is reused until the update counter moves, so a change made without markModified
    // would return the old value. Zero stands for no hash yet, and both sides are compared as
    // unsigned because the remembered counter is stored signed.
    if (cachedHash == 0 || static_cast<uint32_t>(lastRecalculatedUpdateCounter) != updateCounter) {
        lastRecalculatedUpdateCounter = static_cast<int32_t>(updateCounter);
        cachedHash = calculateHash();
    }
    return cachedHash;
}

// Folds slots and header fields in a fixed order. The update counter is among them, so two
// inventories with equal slots but different numbers of changes are expected to hash differently.
uint64_t QuorInventoryInternal::calculateHash() const {
    uint64_t hash = 0;
    for (uint32_t i = 0; i < slotCount; ++i) {
        const QuorInventorySlot& slot = slots[i];
        hash = hashFold(hash, idOrZero(slot.itemTemplate));
        hash = hashFold(hash, slot.itemCount);
        hash = hashFold(hash, idOrZero(slot.lockedItemTemplate));
    }
    hash = hashFold(hash, slotCount);
    hash = hashFold(hash, updateCounter);
    hash = hashFold(hash, categoryLock);
    hash = hashFold(hash, static_cast<uint32_t>(firstSoftLockedSlotIdx));
    // The total is sign-extended to 64 bits, so -1 sets all 64 bits, while the soft-lock index
    // above is widened as unsigned and -1 goes in as 4294967295.
    hash = hashFold(hash, static_cast<uint64_t>(static_cast<int64_t>(totalItemCount)));
    return hash;
}

std::string QuorInventoryInternal::toString() const {
    std::string text;
    for (uint32_t i = 0; i < slotCount; ++i) {
        const QuorInventorySlot& slot = slots[i];
        appendFormatted(text, "{}: ", i);
        // Pads one-digit indexes so that the slots below 100 line up in the dump.
        if (i < 10) {
            text += ' ';
        }
        if (slot.itemTemplate != nullptr) {
            appendFormatted(text, "{}/", slot.itemTemplate->id);
            text += slot.itemTemplate->identifier;
        } else {
            text += "null";
        }
        appendFormatted(text, ",{}", slot.itemCount);
        text += ',';
        text += slot.lockedItemTemplate != nullptr ? fmt::format("{}", slot.lockedItemTemplate->id) : "null";
        text += '\n';
    }
    appendFormatted(text, "slots:{}-total:{}-updc:{}-catlock:{}-firstsoftlock:{}", slotCount,
                    totalItemCount, updateCounter, categoryLock, firstSoftLockedSlotIdx);
    appendFormatted(text, "\n([notInHash]cached:{}-lastRecalc:{})", cachedHash,
                    lastRecalculatedUpdateCounter);
    appendFormatted(text, "\n({}-{})", cachedHash, lastRecalculatedUpdateCounter);
    return text;
}

void QuorInventoryInternal::markModified() {
    ++updateCounter;
}

void QuorInventoryInternal::addSlots(uint32_t count) {
    // Growth stops at the maximum: with 250 slots and a maximum of 256, asking for 10 adds 6. The
    // subtraction cannot wrap as long as slotCount stays within the array.
    slotCount += std::min(count, INVENTORY_MAX_SLOTS - slotCount);
}

void QuorInventoryInternal::toSavegame(QuorInventoryData& record) const {
    revalidateOrReport();
    // Left at 0 here; QuorInventory::toSavegame fills in its own id after this call.
    record.entityId = 0;
    record.slotCount = slotCount;
    record.vec_items.clear();
    record.vec_items.reserve(slotCount);
    for (uint32_t i = 0; i < slotCount; ++i) {
        const QuorInventorySlot& slot = slots[i];
        QuorInventorySlotData data;
        data.itemTemplateId = idOrZero(slot.itemTemplate);
        // A count without an item is written as 0, while the total below is written as it stands.
        // Loading with fixUp recounts and settles such a difference.
        data.itemCount = slot.itemTemplate != nullptr ? slot.itemCount : 0;
        data.lockedItemTemplateId = idOrZero(slot.lockedItemTemplate);
        data.isLocked = slot.isLocked != 0;
        // Empty slots are written too, because they may carry a reservation or a lock.
        record.vec_items.emplace_back(i, data);
    }
    record.categoryLock = categoryLock;
    record.updateCounter = updateCounter;
    record.firstSoftLockedSlotIdx = static_cast<uint32_t>(firstSoftLockedSlotIdx);
    record.lastRecalculatedUpdateCounter = static_cast<uint32_t>(lastRecalculatedUpdateCounter);
    record.cachedHash = cachedHash;
    record.totalItemCount = totalItemCount;
}

// Rebuilds the slots while keeping two sums: total starts from the recorded value and loses
// whatever is dropped, restored counts what really went into the slots. With 100 recorded and a
// slot of 30 whose item no longer exists, both end at 70.
void QuorInventoryInternal::initFromSavegame(const QuorInventoryData& record, bool fixUp) {
    // The record is outside input: a slot count or slot index past the array is refused.
    slotCount = record.slotCount;
    if (slotCount > INVENTORY_MAX_SLOTS) {
        logError("QuorInventoryInternal::initFromSavegame: slot count {} cut to {}", slotCount, INVENTORY_MAX_SLOTS);
        slotCount = INVENTORY_MAX_SLOTS;
    }
    categoryLock = static_cast<uint8_t>(record.categoryLock);
    updateCounter = record.updateCounter;
    // The index is saved as unsigned, so the -1 that means no soft lock comes back from
    // 4294967295.
    firstSoftLockedSlotIdx = static_cast<int32_t>(record.firstSoftLockedSlotIdx);
    lastRecalculatedUpdateCounter = static_cast<int32_t>(record.lastRecalculatedUpdateCounter);
    cachedHash = record.cachedHash;
    int64_t total = record.totalItemCount;
    // The slots' counts as restored: an inventory counts its items in an i32, so a slot
    // that would carry them past INT32_MAX keeps only what still fits.
    int64_t restored = 0;
    bool countsCut = false;
    // Clears all slots first, since the record may not name each one and skipped entries must end
    // up empty.
    slots.fill(QuorInventorySlot{});

    for (const auto& [slotIdx, data] : record.vec_items) {
        if (slotIdx >= slotCount) {
            logError("QuorInventoryInternal::initFromSavegame: slot index {} outside {} slots, its {} items dropped",
                     slotIdx, slotCount, data.itemCount);
            total -= data.itemCount;
            continue;
        }
        ItemTemplate* itemTemplate = nullptr;
        if (data.itemTemplateId != 0) {
            itemTemplate = templateManager_getItemTemplate(data.itemTemplateId);
            if (itemTemplate == nullptr) {
                total -= data.itemCount;
                // The slot stays blank as a whole: its reservation and lock are not restored
                // either.
                continue;
            }
        } else if (data.itemCount != 0) {
            // Items without an item are no items: keep the total consistent with that.
            total -= data.itemCount;
        }
        ItemTemplate* lockedTemplate = nullptr;
        if (data.lockedItemTemplateId != 0) {
            lockedTemplate = templateManager_getItemTemplate(data.lockedItemTemplateId);
            // A lock on an item that no longer exists is dropped; the items held stay.
            if (lockedTemplate == nullptr) {
                logWarning("QuorInventoryInternal::initFromSavegame: slot {} lock on missing item {} removed",
                           slotIdx, data.lockedItemTemplateId);
            }
        }
        uint32_t count = itemTemplate != nullptr ? data.itemCount : 0;
        if (restored + count > INT32_MAX) {
            // With 2147483000 items already restored, a slot of 1000 keeps 647, which brings the
            // sum exactly to INT32_MAX.
            const auto kept = static_cast<uint32_t>(INT32_MAX - restored);
            logError("QuorInventoryInternal::initFromSavegame: slot {} holds {} items, more than an inventory can "
                     "count; {} kept",
                     slotIdx, count, kept);
            count = kept;
            countsCut = true;
            if (count == 0) {
                // A slot cut down to nothing becomes empty, so it is not taken for a corrupted one
                // below.
                itemTemplate = nullptr;
            }
        }
        restored += count;
        QuorInventorySlot& slot = slots[slotIdx];
        slot.itemTemplate = itemTemplate;
        slot.itemCount = count;
        slot.lockedItemTemplate = lockedTemplate;
        slot.isLocked = data.isLocked ? 1 : 0;
        if (slot.itemTemplate != nullptr && slot.itemCount == 0) {
            logError("corrupted inventory loaded");
        }
    }
    if (countsCut || total < INT32_MIN || total > INT32_MAX) {
        // A recorded total that cannot have counted these slots: the slots are the total,
        // so that every item stays countable and removable.
        logError("QuorInventoryInternal::initFromSavegame: recorded total {} replaced by the {} items restored",
                 record.totalItemCount, restored);
        totalItemCount = static_cast<int32_t>(restored);
    } else {
        totalItemCount = static_cast<int32_t>(total);
    }

    // With fixUp the recounted slots win over the recorded total; without it a difference is only
    // reported and the total stays.
    if (fixUp) {
        const int64_t recounted = countItems();
        if (recounted != totalItemCount) {
            logWarning("Fixing up total item count due to being saved in a bad state.");
            totalItemCount = narrowTotal(recounted);
        }
    } else {
        revalidateOrReport();
    }
}

QuorInventory::~QuorInventory() {
    // An id of 0 means there is no entity to unregister, and the registry itself may already be
    // gone when the last inventories are destroyed.
    if (entityId != 0 && inventoryRegistry != nullptr) {
        inventoryRegistry->unregisterInventory(*this);
    }
}

uint64_t QuorInventory::calculateHash() const {
    // The base class is named explicitly; a plain call would run this method again without end.
    const uint64_t base = QuorInventoryInternal::calculateHash();
    return hashFold(base, entityId) + base;
}

std::string QuorInventory::toString() const {
    return QuorInventoryInternal::toString() + fmt::format("-{}", entityId);
}

// Raises the counter and reconciles the mirror. If the client has already gone from 20 to 15 in
// the mirror and the simulation now does the same, the slots agree and nothing is copied; had the
// simulation stayed at 20 in a dirty slot, the mirror would be overwritten.
void QuorInventory::markModified() {
    ++updateCounter;
    if (visualInventory == nullptr) {
        return;
    }
    VisualInventory& mirror = *visualInventory;
    // A different slot count alone forces a copy, which covers slots past the mirror's end that
    // the loop does not visit.
    bool differs = mirror.slotCount != slotCount || mirror.categoryLock != categoryLock ||
                   mirror.firstSoftLockedSlotIdx != firstSoftLockedSlotIdx;
    for (uint32_t i = 0; i < mirror.slotCount; ++i) {
        QuorInventorySlot& real = slots[i];
        // Only flagged slots are compared, so code that changes a slot without setting isDirty
        // would leave the mirror out of date.
        if (real.isDirty == 0) {
            continue;
        }
        const QuorInventorySlot& shown = mirror.slots[i];
        if (real.itemTemplate != shown.itemTemplate || real.itemCount != shown.itemCount ||
            real.isLocked != shown.isLocked || real.lockedItemTemplate != shown.lockedItemTemplate) {
            differs = true;
        }
        real.isDirty = 0;
    }
    // A change the client already made in the mirror leaves it alone; any other change
    // puts the simulated state over it.
    if (differs) {
        mirror.copyStateFrom(*this, true);
    }
    mirror.markModified();
}

void QuorInventory::addSlots(uint32_t count) {
    QuorInventoryInternal::addSlots(count);
    if (visualInventory != nullptr) {
        // Growing both sides equally keeps the slot counts matched, so the next markModified does
        // not copy for that reason.
        visualInventory->addSlots(count);
    }
}

void QuorInventory::toSavegame(QuorInventoryData& record) const {
    // The base call must come first, because it resets the entity id in the record to 0.
    QuorInventoryInternal::toSavegame(record);
    record.entityId = entityId;
}

void QuorInventory::initFromSavegame(const QuorInventoryData& record, bool fixUp) {
    QuorInventoryInternal::initFromSavegame(record, fixUp);
    entityId = record.entityId;
}

// Creates the mirror once; later calls keep the existing one. It is filled completely before being
// stored, and it points back at this inventory, which owns it.
void QuorInventory::createVisualInventory() {
    if (visualInventory != nullptr) {
        return;
    }
    auto mirror = std::make_unique<VisualInventory>();
    mirror->realInventory = this;
    mirror->copyStateFrom(*this, true);
    visualInventory = std::move(mirror);
}

// Compares by id, so separate template objects with one id count as the same item. Null matches
// nothing, not even null, so an empty slot is never taken for a stack.
bool isSameItem(const ItemTemplate* a, const ItemTemplate* b) {
    return a != nullptr && b != nullptr && a->id == b->id;
}

// A stack size of zero or less becomes 0, which gives the item no free capacity, so no units of it
// can be added.
uint32_t itemStackSize(const ItemTemplate& itemTemplate) {
    return itemTemplate.stackSize > 0 ? static_cast<uint32_t>(itemTemplate.stackSize) : 0;
}

// Orders by sort name, ignoring ASCII case, with a shorter name before a longer one it begins:
// "Iron" comes before "iron ore". Names differing only in case are equal, neither being less. Both
// pointers must be valid.
bool itemTemplateNameLess(const ItemTemplate* a, const ItemTemplate* b) {
    const std::string& left = a->sortName;
    const std::string& right = b->sortName;
    const size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i) {
        const unsigned char l = lowerAscii(left[i]);
        const unsigned char r = lowerAscii(right[i]);
        if (l != r) {
            return l < r;
        }
    }
    return left.size() < right.size();
}
