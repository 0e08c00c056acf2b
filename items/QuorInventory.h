#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct ItemSet;
struct ItemTemplate;
struct QuorInventoryData;

constexpr uint32_t INVENTORY_MAX_SLOTS = 256;

// Which items may enter an inventory at all (QuorInventoryInternal::categoryLock).
namespace CategoryLockKind {
constexpr uint8_t NONE = 0;
// Solid fuel that is not jetpack fuel.
constexpr uint8_t SOLID_FUEL = 1;
// Items of the class the content marks with ItemFlag::UNSPECIFIED_ITEM_CLASS; nothing of
// ours locks to it, and the content gives the class no other meaning.
constexpr uint8_t UNSPECIFIED_ITEM_CLASS = 2;
// Rail miners, the items a minecart depot's rail-miner slot takes.
constexpr uint8_t RAIL_MINER = 3;
// Items an auto producer of the crafting tag (by running index) can make.
constexpr uint8_t AUTO_PRODUCER_TAG = 4;
constexpr uint8_t GREENHOUSE = 5;
}  // namespace CategoryLockKind

// The parameter an inventory passes to the category-lock test; item-buffer slots pass
// their own.
constexpr uint8_t INVENTORY_CATEGORY_LOCK_PARAMETER = 255;

// The owner's notification: (inventory entity id, owner's user value).
using InventoryChangeCallback = void (*)(uint64_t inventoryEntityId, uint64_t userValue);

struct QuorInventorySlot {
    // Null: the slot is empty (and itemCount is 0).
    ItemTemplate* itemTemplate = nullptr;
    // Template lock: an empty slot with a lock takes only that item.
    ItemTemplate* lockedItemTemplate = nullptr;
    uint32_t itemCount = 0;
    // A locked slot takes no part in adding, removing, counting, capacity, moving,
    // splitting, dropping or sorting.
    uint8_t isLocked = 0;
    // Set by every change; the mirror synchronisation compares only dirty slots.
    uint8_t isDirty = 0;

    // Null removes the lock; the items held stay where they are.
    void setTemplateLockState(ItemTemplate* lockedTemplate);
};

// The base of every inventory: up to 256 slots inside the object, no allocation.
// Items are never created or lost by a failed operation: each completes or leaves the
// inventory as it was.
class QuorInventoryInternal {
public:
    QuorInventoryInternal() = default;
    QuorInventoryInternal(const QuorInventoryInternal&) = default;
    // Copies the whole state, slots and counters alike.
    QuorInventoryInternal& operator=(const QuorInventoryInternal&) = default;
    virtual ~QuorInventoryInternal() = default;

    // Whether the category lock of the given kind lets the item in.
    static bool _validateForCategoryLock(uint8_t kind, const ItemTemplate* itemTemplate, uint8_t parameter);

    // How many more of the item fit (adding range only: below the soft-locked slots).
    uint32_t getFreeCapacityForItem(const ItemTemplate* itemTemplate) const;
    // Adds the items, partial stacks first, then empty slots. Refuses (error log, no
    // change) when they do not all fit. Does not call markModified.
    bool _addItemAtAnyPosition(ItemTemplate* itemTemplate, uint32_t count);
    // All or nothing, lower slots emptied first; markModified on success.
    bool tryRemoveItem(const ItemTemplate* itemTemplate, uint32_t count);
    bool removeItemsFromSlot(uint32_t slotIdx, uint32_t count);
    // Whether the whole set would fit, tried on a shadow copy.
    bool validateAddItemSet(const ItemSet& set) const;
    bool tryAddItemSet(const ItemSet& set, bool skipValidation);

    // The item's count over unlocked slots; 0 while totalItemCount is 0 or less.
    uint64_t countItemsOfTemplate(const ItemTemplate* itemTemplate) const;
    // The item of the first unlocked slot that holds one, or null.
    ItemTemplate* firstUnlockedItemTemplate() const;
    // Sum of every slot's count below slotCount (logs slots with a count and no item).
    int64_t countItems() const;
    // Whether totalItemCount matches the slots; strict mode also breaks into an attached
    // debugger on a mismatch. The stored total is not corrected.
    bool _revalidateTotalItemCount(bool strict) const;

    void sortInventory();
    void copyStateFrom(const QuorInventoryInternal& source, bool revalidate);
    uint64_t getCachedHash();

    virtual uint64_t calculateHash() const;
    virtual std::string toString() const;
    virtual void markModified();
    virtual void addSlots(uint32_t count);
    virtual void toSavegame(QuorInventoryData& record) const;
    virtual void initFromSavegame(const QuorInventoryData& record, bool fixUp);

    std::array<QuorInventorySlot, INVENTORY_MAX_SLOTS> slots{};
    // Only slots below slotCount take part in anything; it only grows.
    uint32_t slotCount = 0;
    uint8_t categoryLock = CategoryLockKind::NONE;
    int32_t totalItemCount = 0;
    // Slots at this index and above take no items (adding, capacity, sorting); -1 none.
    int32_t firstSoftLockedSlotIdx = -1;
    uint32_t updateCounter = 0;
    // 0 = none yet.
    uint64_t cachedHash = 0;
    int32_t lastRecalculatedUpdateCounter = -1;

protected:
    // End of the range that adding, capacity and sorting use.
    uint32_t addRangeEnd() const;
    void revalidateOrReport() const { _revalidateTotalItemCount(true); }
    // The same after each slot an add fills, in debug builds only: a whole recount per
    // slot would cost release builds half their add speed, for a line in the log.
    void revalidateAfterSlotChange() const {
#ifndef NDEBUG
        revalidateOrReport();
#endif
    }
};

class VisualInventory;

// A simulated inventory: hashed every tick, saved, reachable by its entity id.
class QuorInventory final : public QuorInventoryInternal {
public:
    QuorInventory() = default;
    QuorInventory(const QuorInventory&) = delete;
    QuorInventory& operator=(const QuorInventory&) = delete;
    // Unregisters the entity id.
    ~QuorInventory() override;

    uint64_t calculateHash() const override;
    std::string toString() const override;
    // Also brings the mirror up to date.
    void markModified() override;
    void addSlots(uint32_t count) override;
    void toSavegame(QuorInventoryData& record) const override;
    void initFromSavegame(const QuorInventoryData& record, bool fixUp) override;

    // Creates the mirror once, as a copy of the current state.
    void createVisualInventory();

    // Tag 0x02; the registry key; 0 until the owner assigns one.
    uint64_t entityId = 0;
    uint64_t changeCallbackUserValue = 0;
    // Called by the item events and exports after a change, never by the inventory.
    InventoryChangeCallback changeCallback = nullptr;
    // The local client's mirror, kept for the inventory's life.
    std::unique_ptr<VisualInventory> visualInventory;
};

// The mirror that the local client changes ahead of the lockstep simulation; the real
// inventory overwrites it whenever the simulation disagrees.
class VisualInventory final : public QuorInventoryInternal {
public:
    QuorInventory* realInventory = nullptr;
};

// A throw-away copy for trial additions and snapshots.
class ShadowInventory final : public QuorInventoryInternal {};

// Two templates are the same item when their ids are equal (null is no item).
bool isSameItem(const ItemTemplate* a, const ItemTemplate* b);
// The stack size the item takes in a slot: a template registered with a stack size below
// 1 takes no room anywhere.
uint32_t itemStackSize(const ItemTemplate& itemTemplate);

// Name order of item templates: sortName compared byte by byte after lower-casing
// ASCII letters; a prefix is less than the longer name.
bool itemTemplateNameLess(const ItemTemplate* a, const ItemTemplate* b);
