#pragma once
// The player's item events between inventories: move, split, quick move, quick insert,
// quick take, destroy and destroy all. Every peer applies the same event to its
// simulated inventories; the local client may apply move-like events to the visual
// mirrors ahead of the lockstep. No event makes or loses an item: a transfer takes out
// only what the other side is sure to take, and puts in only what it is sure to take
// out. Simulation thread only.
#include <cstdint>

class Character;
class QuorInventory;
class QuorInventoryInternal;
struct ItemTemplate;

// The mode of the move-like events.
namespace ItemEventMode {
// The simulated inventories, no messages to the player.
constexpr uint32_t SIMULATED_QUIET = 0;
// The simulated inventories, refusals reach the local player.
constexpr uint32_t SIMULATED = 1;
// The two visual mirrors (messages are sent).
constexpr uint32_t VISUAL = 2;
}  // namespace ItemEventMode

// ItemTemplate::removalRule: which items may be destroyed or dropped.
namespace RemovalRule {
constexpr int32_t NEVER = 1;
// Only while at least two are held.
constexpr int32_t KEEP_LAST = 2;
}  // namespace RemovalRule

// Whether items of the template may be destroyed or dropped while `held` of them are held.
bool isRemovalAllowed(const ItemTemplate& itemTemplate, uint64_t held);

// The events on two inventories, real or mirrors alike. The character decides whether
// refusals reach the player; suppressMessages silences them (mode 0).
namespace ItemMoveEvent {
void _processEventInternal(QuorInventoryInternal& origin, QuorInventoryInternal& target, uint32_t originSlot,
                           uint32_t targetSlot, const Character& character, bool suppressMessages);
}
namespace ItemSplitStackEvent {
void _processEventInternal(QuorInventoryInternal& origin, QuorInventoryInternal& target, uint32_t originSlot,
                           uint32_t targetSlot, uint32_t count);
}
namespace ItemQuickMoveEvent {
void _processEventInternal(QuorInventoryInternal& target, QuorInventoryInternal& origin, uint32_t originSlot,
                           const Character& character, bool suppressMessages);
}
namespace ItemQuickInsertEvent {
void _processEventInternal(QuorInventoryInternal& target, QuorInventoryInternal& source);
}
namespace ItemQuickTakeEvent {
void _processEventInternal(QuorInventoryInternal& taker, QuorInventoryInternal& source);
}

// The events as the host sends them, with their frame: the mode picks the simulated
// inventories or both mirrors, and the owners of changed simulated inventories are told
// (origin first). The move-like events answer whether their participants were found
// (true also for an unknown mode, which changes nothing), not whether items moved.
namespace ItemEvents {
bool move(const Character& character, QuorInventory& origin, uint32_t originSlot, QuorInventory& target,
          uint32_t targetSlot, uint32_t mode);
// simulated: the simulated inventories, else the two mirrors.
void splitStack(QuorInventory& origin, uint32_t originSlot, QuorInventory& target, uint32_t targetSlot,
                uint32_t count, bool simulated);
bool quickMove(const Character& character, QuorInventory& target, QuorInventory& origin, uint32_t originSlot,
               uint32_t mode);
bool quickInsert(const Character& character, QuorInventory& target, QuorInventory& source, uint32_t mode);
bool quickTake(const Character& character, QuorInventory& taker, QuorInventory& source, uint32_t mode);
// On the inventory the host named (its mirror when it asked for one); only a simulated
// inventory's owner is told.
void destroy(QuorInventoryInternal& inventory, uint32_t slotIdx, uint32_t count);
void destroyAll(QuorInventoryInternal& inventory, const ItemTemplate& itemTemplate);

// Tells a simulated inventory's owner of a change (mirrors have no owner).
void notifyOwner(QuorInventoryInternal& inventory);
}  // namespace ItemEvents
