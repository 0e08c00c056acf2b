#pragma once
#include <cstdint>

class Character;
struct ItemBufferSlotData;
struct ItemTemplate;

// Bits of ItemBufferSlot::flags: what the player may not do with the slot.
namespace ItemBufferSlotFlag {
constexpr uint8_t NO_PLAYER_INSERT = 0x01;
constexpr uint8_t NO_PLAYER_TAKE = 0x02;
}  // namespace ItemBufferSlotFlag

// A slot's count is 16-bit: no capacity goes beyond it, however many stacks it is set to.
constexpr uint32_t ITEM_BUFFER_SLOT_MAX_CAPACITY = 65535;
// setSlotStateWithFixedMaxItemCount stores the count in the signed maximum.
constexpr uint16_t ITEM_BUFFER_SLOT_MAX_FIXED_COUNT = 32767;

// A slot as the host's polling records show it (8 bytes).
#pragma pack(push, 1)
struct ItemBufferPollingData {
    // The item's running index, -1 when empty.
    int16_t itemRunningIdx = -1;
    uint16_t itemCount = 0;
    // The locked item's running index (-1 for none); for category lock 4 the lock's parameter.
    int16_t lockedRunningIdx = -1;
    uint8_t lockedCategory = 0;
    uint8_t flags = 0;
};
#pragma pack(pop)
static_assert(sizeof(ItemBufferPollingData) == 8, "the host reads 8-byte records");

// One slot of a building's item buffer: one kind of item up to a maximum, optionally
// locked to one item or to one item category (never both). Buildings change it through
// these operations on the simulation thread; the player through the item-buffer events.
// Items move between a slot and an inventory whole or not at all: nothing is lost or
// made on the way.
struct ItemBufferSlot {
    // Only this item may enter; compared as pointers.
    ItemTemplate* lockedTemplate = nullptr;
    // Null: the slot is empty (and itemCount is 0).
    ItemTemplate* itemTemplate = nullptr;
    // Above 0 a number of items; 0 or -n means n stacks of the item held or offered.
    int16_t maxItemCount = 0;
    uint16_t itemCount = 0;
    // A CategoryLockKind; 0 = none.
    uint8_t lockedCategory = 0;
    // ItemBufferSlotFlag bits.
    uint8_t flags = 0;
    // The category lock's parameter (for kind 4 the crafting tag's running index).
    uint8_t genericData01 = 0;

    // Every field zero.
    void clear();
    // Sets the lock and empties the slot (items held before are discarded). A template
    // together with a category is refused (error, nothing changes); a maximum of 0
    // becomes one stack (error).
    void setLockState(int16_t maxCount, ItemTemplate* lockTemplate, uint8_t lockCategory, uint8_t slotFlags,
                      uint8_t categoryParameter);
    // The same with a count of items, cut to 32767 (error), and no category parameter.
    void setSlotStateWithFixedMaxItemCount(uint16_t maxCount, ItemTemplate* lockTemplate, uint8_t lockCategory,
                                           uint8_t slotFlags);

    bool isPlayerInsertBlocked() const { return (flags & ItemBufferSlotFlag::NO_PLAYER_INSERT) != 0; }
    bool isPlayerTakeBlocked() const { return (flags & ItemBufferSlotFlag::NO_PLAYER_TAKE) != 0; }

    // How many of the item the slot holds at most, whatever it holds now (at most 65,535).
    uint32_t capacityFor(const ItemTemplate* item) const;
    // Whether the locks and the item held let the item in.
    bool accepts(const ItemTemplate* item) const;
    // How many more of the item fit; 0 when it is not accepted.
    uint32_t roomFor(const ItemTemplate* item) const;
    // Adds min(count, room) items, or nothing when partial adds are not allowed and they
    // do not all fit; answers how many were added.
    uint32_t addItems(ItemTemplate* item, uint32_t count, bool allowPartial);
    // Takes count items out (the caller checked that the slot holds them); the slot is
    // empty again at 0.
    void removeItems(uint32_t count);

    // Quick insert into this slot from the character's inventory; whether anything moved.
    bool takeItemsFromInventory(Character& character);
    // Quick take from this slot into the character's inventory. An inventory without room
    // sets *inventoryFull to 1; answers whether it ran to the end.
    bool moveItemsToInventory(Character& character, uint8_t* inventoryFull);

    ItemBufferPollingData toPollingData() const;
    // The fold from 0 of the locked template, item, maximum (sign-extended), count,
    // category and flags; the category parameter stays out.
    uint64_t calculateHash() const;

    void toSavegame(ItemBufferSlotData& record) const;
    // A record is outside input: items whose template is gone are dropped (logged), a
    // template lock that no longer resolves is removed and the items stay.
    void initFromSavegame(const ItemBufferSlotData& record);
};

// What a building with item buffers offers the item events: its slots by index and a
// notice after the player changed any of them. The entity model's buildings implement it.
class ItemBufferOwner {
public:
    virtual ~ItemBufferOwner() = default;

    // The number of slot indices the events accept (the building template's item-buffer map).
    virtual uint32_t itemBufferSlotCount() const = 0;
    // The slot of an index below itemBufferSlotCount, or null for a building without it.
    virtual ItemBufferSlot* getItemBufferSlotById(uint32_t) { return nullptr; }
    // Called after the player changed any of the building's slots.
    virtual void itemBufferManualModificationCallback() {}
};
