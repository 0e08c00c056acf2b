#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "items/CharacterData.h"
#include "items/CraftingQueue.h"
#include "items/QuorInventory.h"
#include "foundation/platform/SpinLock.h"

class HandCraftingLimits;
class InventoryMaxCraftableCheck;

// The simple-event sub-kind telling the host that new max-craftable results are ready.
constexpr uint64_t SIMPLE_EVENT_MAX_CRAFTABLE_READY = 1;

// Codes of the messages to the local player (error-message callback).
namespace PlayerMessage {
// Nothing of a crafting request could be queued.
constexpr int32_t NOTHING_QUEUED = 1003;
// Nothing of a dropped stack fits into the inventory.
constexpr int32_t PICK_UP_INVENTORY_FULL = 1005;
// A category lock refuses the item of a move.
constexpr int32_t CATEGORY_LOCK_REFUSES = 1008;
// A quick move finds no room.
constexpr int32_t QUICK_MOVE_NO_ROOM = 1014;
// An item-buffer slot does not take items from the player.
constexpr int32_t SLOT_REFUSES_PLAYER_ITEMS = 1016;
// Fewer crafts than requested were queued.
constexpr int32_t FEWER_QUEUED = 1017;
// Quick insert into an auto producer that has no recipe yet.
constexpr int32_t AUTO_PRODUCER_WITHOUT_RECIPE = 1029;
}  // namespace PlayerMessage

namespace MaxCraftableJobState {
constexpr uint32_t IDLE = 0;
constexpr uint32_t RUNNING = 1;
constexpr uint32_t READY = 2;
}  // namespace MaxCraftableJobState

// A player's avatar: its inventory (registered under its entity id), its hand-crafting
// queue and, for the local player, the results of the background max-craftable check.
// Found by the host's hash of its name. Everything runs on the simulation thread but
// the max-craftable job, which works on counts copied at the tick and hands its results
// back under maxCraftableLock, then by the atomic job state.
class Character {
public:
    // A new character with an empty inventory of slotCount slots under a fresh id.
    Character(uint64_t nameHash, std::string name, uint32_t slotCount);
    // A character restored from its record. A crafting-queue record that does not check
    // out is refused: the queue starts empty and owes the character what the record
    // held, so no item is lost.
    explicit Character(const CharacterData& record);
    // Waits for a max-craftable job still working for it.
    ~Character();
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;

    // One tick: the queues advance, the character's share joins the running hash, and
    // the local player's max-craftable job is looked after.
    void tickUpdate(uint64_t& runningHash);
    void toSavegame(CharacterData& record) const;

    // Makes this the local player's character; with visual inventories the visual
    // crafting queue is created as a copy of the real one.
    void becomeClientCharacter(bool visualInventories);
    // Undoes becomeClientCharacter (another character became the local player).
    void stopBeingClientCharacter();

    // The inventory the useVisual exports read: the mirror when visual inventories are
    // enabled and asked for, else the inventory (null, logged, for a missing mirror).
    QuorInventoryInternal* inventoryFor(bool useVisual, const char* missingMirrorText);
    CraftingQueue& craftingQueueFor(bool useVisual);

    // Fills a check with the unlocked items of the inventory and the queue's surplus.
    void fillMaxCraftableCheck(InventoryMaxCraftableCheck& check, const QuorInventoryInternal& source,
                               const CraftingQueue& queue) const;
    // How often the recipe can be crafted now (0 for a locked recipe). With a status
    // buffer, one byte per input: 2 in stock, 1 craftable, 0 missing.
    int32_t getMaxCraftableAmount(CraftingRecipe& recipe, bool useVisual, int32_t max, uint8_t* status,
                                  uint32_t statusLength);
    // 2 held, 1 craftable by hand, 0 neither.
    int32_t checkIsAvailable(ItemTemplate& item, uint32_t count, bool useVisual);
    void copyMaxCraftableCounts(int32_t* out);
    void ensureInventorySize(uint32_t extraSlots);
    // Sends a PlayerMessage code to the host when this is the local player's character;
    // other players' refusals are theirs to show.
    void sendPlayerMessage(int32_t code) const;

    std::string characterName;
    uint64_t characterNameHash = 0;
    QuorInventory inventory;
    // Replaced only while the character is being restored.
    std::unique_ptr<CraftingQueue> craftingQueue;
    // Exists for the local player with visual inventories; linked both ways with the
    // real queue.
    std::unique_ptr<VisualCraftingQueue> visualCraftingQueue;
    bool isClientCharacter = false;
    std::array<float, 3> lastPosition{};

    // The max-craftable job; a word of its own, so that the destructor can sleep on it.
    std::atomic<uint32_t> maxCraftableJobState{MaxCraftableJobState::IDLE};
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t maxCraftableLock = 0;
    // By crafting-recipe running index.
    std::array<int32_t, 512> maxCraftableCounts{};
    int64_t lastMaxCraftableUpdateCounter = -1;
    uint32_t manualMaxCraftableRefreshRequests = 0;

    uint64_t lastInventoryHash = INITIAL_HASH;
    uint64_t lastCraftingQueueHash = INITIAL_HASH;

    static constexpr uint64_t INITIAL_HASH = 42004200420042ULL;

private:
    void startMaxCraftableJobIfDue();
};

// Inventory slots of a new character.
uint32_t characterInventorySlots(bool largeInventory);
