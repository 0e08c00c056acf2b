#pragma once
// What the working buildings share, whatever their folder: the work bit, the progress of
// a craft, the finish sound, the loader states of their records, and moving items between
// a slot and a set or a player's inventory.
#include <cstdint>
#include <span>

#include "foundation/FixedPoint.h"

class BuildableEntity;
class BuildableEntityWithLockstepUpdate;
class QuorInventory;
struct BuildableEntityData;
struct ItemBufferSlot;
struct ItemSet;
struct ItemTemplate;

// The work bit, for templates that sleep: one that is always ticked has none to change.
void setHasWorkWhereSleeping(BuildableEntityWithLockstepUpdate& building, bool hasWork);
// The progress a craft of duration_ms needs at the speed (10000 = recipe speed, not 0):
// 600002 for 1000 ms at full speed.
int64_t craftProgressTotalFor(int64_t duration_ms, fpm speed_fpm);
// The finish clip (negative or NO_SOUND_CLIP: none) at the building's centre, when the
// local player is near and its chunk is visible.
void playFinishSound(const BuildableEntity& building, int64_t clip);
// The loader states from the record's first "vec_lfb" entry; a record without one is
// damaged: logged under the class name, both states off.
void restoreLoaderStates(const BuildableEntityData& record, const char* className, const BuildableEntity& building,
                         uint8_t& inputState, uint8_t& outputState);
// The slot's items, when it holds any, added to the set; false when the set had no room.
bool addSlotContentToItemSet(ItemSet& items, const ItemBufferSlot& slot);
// Each slot's items in order, as addSlotContentToItemSet (a refusal is logged by the set).
void addSlotContentsToItemSet(ItemSet& items, std::span<const ItemBufferSlot> slots);
// Moves as many of the item as the slot has room for from the inventory's unlocked slots
// into the slot; a slot that refuses what it said it had room for logs refusedText and
// nothing moves. Whether anything moved.
bool moveItemFromInventory(ItemBufferSlot& slot, QuorInventory& inventory, ItemTemplate* item,
                           const char* refusedText);
