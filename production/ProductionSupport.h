#pragma once
#include <cstdint>
#include <span>

#include "foundation/FixedPoint.h"

class BuildableEntity;
class BuildableEntityWithLockstepUpdate;
class FuelManagerElemental;
class FuelManagerSolid;
class ModularEntityBase;
class PowerConsumerInterface;
class PowerConsumerManager;
class QuorInventory;
struct BuildableEntityData;
struct ItemBufferSlot;
struct ItemSet;
struct ItemTemplate;
struct FuelUpgradeData;
struct ProducerFluidBoxPollingData;

// What the production buildings share: their power component (the consumer seen as a fuel
// manager, its satisfaction and demand, the polling fuel block, an IO box's share of it),
// the work bit, the finish sound, the loader states of their records, and moving items
// between a slot and a player. A building without a consumer is fully satisfied.
FuelManagerSolid* solidFuelOf(PowerConsumerManager& manager);
FuelManagerElemental* elementalFuelOf(PowerConsumerManager& manager);
fpm powerSatisfactionOf(PowerConsumerManager& manager);
void setPermanentDemandOf(PowerConsumerManager& manager, fpm kjPerTick);
// The 32-byte solid or elemental fuel block of a polling record; untouched without fuel.
void populateFuelPollingBlock(PowerConsumerManager& manager, uint8_t* block);
// One entry per IO fluid box that is not a fuel box, in list order; each box beyond
// the caller's count logs tooSmallText.
void populateRecipeFluidBoxPolling(BuildableEntity& building, ProducerFluidBoxPollingData* entries, int32_t count,
                                   const char* tooSmallText);
// An upgrade's fuel: captured from the old building's manager, restored into the new
// one's (first fuel and residual entries, energy, or the elemental block).
void captureFuelUpgradeData(PowerConsumerManager& manager, FuelUpgradeData& data);
void applyFuelUpgradeData(PowerConsumerManager& manager, FuelUpgradeData& data);
// The work bit, for templates that sleep: one that is always ticked has none to change.
void setHasWorkWhereSleeping(BuildableEntityWithLockstepUpdate& building, bool hasWork);
// The progress a craft of duration_ms needs at the speed (10000 = recipe speed, not 0):
// 600002 for 1000 ms at full speed.
int64_t craftProgressTotalFor(int64_t duration_ms, fpm speed_fpm);
// The finish clip (negative or NO_SOUND_CLIP: none) at the building's centre, when the
// local player is near and its chunk is visible.
void playFinishSound(const BuildableEntity& building, int64_t clip);
// An IO box's transfer share: 0 while the building is disabled, else its satisfaction
// as a share of 1.
float transmissionShareOf(const BuildableEntity& building, PowerConsumerManager& manager);
// A modular building's power module's consumer, or null without one.
PowerConsumerInterface* powerModuleConsumerOf(const ModularEntityBase& building);
// The same share for a modular building: 0 while disabled or without a power module.
float powerModuleTransmissionShare(const ModularEntityBase& building);
// Every IO box of the building tells it of its transfers (wakes it).
void setIOBoxesNotifyingOwner(BuildableEntity& building);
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
