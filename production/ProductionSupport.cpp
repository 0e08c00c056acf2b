/*
 * Gives the production buildings common helpers for power and fuel, craft timing, the finish
 * sound, fluid box polling, loader states and moving items. The power helpers start from a
 * PowerConsumerManager whose consumer may be null; solidFuelOf and elementalFuelOf check the
 * consumer's type before casting, and the polling and upgrade helpers build on those two. The
 * functions keep no state of their own: they read or change the building, manager, slot or set
 * passed in, and playFinishSound also looks up the local player. Fixed-point values count 10000 as
 * one whole.
 */
#include "production/ProductionSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityModule.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "power/FuelUpgradeData.h"
#include "power/PowerConsumerManager.h"
#include "production/ProducerEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/BuildingTypeSpecificData.h"
#include "templates/ElementTemplate.h"
#include "world/Chunk.h"

namespace {

// One tick in fixed-point milliseconds.
constexpr int64_t TICK_DURATION_MS_FPM = 166666;
// How far from the local player a finished craft is heard.
constexpr float FINISH_SOUND_RANGE = 25.0f;

}  // namespace

// The cast is valid only because the consumer reports its type first. Callers use the null result
// both for a building without a consumer and for one that runs on something else.
FuelManagerSolid* solidFuelOf(PowerConsumerManager& manager) {
    PowerConsumerInterface* consumer = manager.powerConsumer.get();
    return consumer != nullptr && consumer->getPowerConsumerType() == PowerConsumerType::FUEL_SOLID
               ? static_cast<FuelManagerSolid*>(consumer)
               : nullptr;
}

FuelManagerElemental* elementalFuelOf(PowerConsumerManager& manager) {
    PowerConsumerInterface* consumer = manager.powerConsumer.get();
    return consumer != nullptr && consumer->getPowerConsumerType() == PowerConsumerType::FUEL_ELEMENTAL
               ? static_cast<FuelManagerElemental*>(consumer)
               : nullptr;
}

fpm powerSatisfactionOf(PowerConsumerManager& manager) {
    PowerConsumerInterface* consumer = manager.powerConsumer.get();
    // The base value is full satisfaction, so a building that needs no power runs at full speed
    // instead of standing still.
    return consumer != nullptr ? consumer->getPowerSatisfactionFPM() : QZ_FPM_BASE;
}

void setPermanentDemandOf(PowerConsumerManager& manager, fpm kjPerTick) {
    if (PowerConsumerInterface* consumer = manager.powerConsumer.get()) {
        consumer->setPermanentPowerDemand(kjPerTick);
    }
}

// A consumer has one type, so at most one of the two branches writes. The block is raw bytes,
// hence the copies through a typed local instead of a cast pointer; it must have room for the
// whole structure.
void populateFuelPollingBlock(PowerConsumerManager& manager, uint8_t* block) {
    if (FuelManagerSolid* fuel = solidFuelOf(manager)) {
        FuelManagerSolidPollingData data;
        fuel->populatePollingData(&data);
        std::memcpy(block, &data, sizeof(data));
    }
    if (FuelManagerElemental* fuel = elementalFuelOf(manager)) {
        FuelManagerElementalPollingData data;
        // The block is read in before it is filled, so fields the elemental manager does not set
        // keep the caller's values when the structure is copied back.
        std::memcpy(&data, block, sizeof(data));
        fuel->populatePollingData(&data);
        std::memcpy(block, &data, sizeof(data));
    }
}

void populateRecipeFluidBoxPolling(BuildableEntity& building, ProducerFluidBoxPollingData* entries, int32_t count,
                                   const char* tooSmallText) {
    FluidBoxManager* boxes = building.fbm.get();
    if (entries == nullptr || count <= 0 || boxes == nullptr) {
        return;
    }
    // Counts recipe boxes only, so fuel boxes leave no gap. With a count of 2 and the boxes fuel,
    // A, B, C, entry 0 is A, entry 1 is B, and C is logged. Entries after the last box are not
    // written.
    int32_t next = 0;
    for (IOFluidBox& box : boxes->vec_ioFluidBoxes) {
        if (box.type != IOFluidBoxFuelRole::NONE) {
            continue;
        }
        if (next >= count) {
            logError("{}", tooSmallText);
            continue;
        }
        entries[next].content_l = box.content_l;
        // 0xFFFF marks a box without a filter, so the reader can tell it from an element's running
        // index.
        entries[next].filterRunningIdx =
            box.filter.element != nullptr ? static_cast<uint16_t>(box.filter.element->runningIdx) : uint16_t{0xFFFF};
        ++next;
    }
}

void captureFuelUpgradeData(PowerConsumerManager& manager, FuelUpgradeData& data) {
    if (FuelManagerSolid* fuel = solidFuelOf(manager)) {
        fuel->addToUpgradeData(data);
    }
    if (FuelManagerElemental* fuel = elementalFuelOf(manager)) {
        fuel->getUpgradeData(data);
    }
}

// The new building's manager decides which part of the data is used; with neither kind of fuel
// manager nothing is restored. For solid fuel the two energy values are set even when no items
// came along, so energy already made from a burnt item carries over.
void applyFuelUpgradeData(PowerConsumerManager& manager, FuelUpgradeData& data) {
    if (FuelManagerSolid* fuel = solidFuelOf(manager)) {
        // The count is tested before entry 0 is read, and an entry with no items is passed over.
        if (data.fuelItems.count > 0 && data.fuelItems.counts[0] > 0) {
            fuel->itemBuffer_fuel.addItems(data.fuelItems.templates[0], static_cast<uint32_t>(data.fuelItems.counts[0]),
                                           true);
        }
        if (data.residualItems.count > 0 && data.residualItems.counts[0] > 0) {
            fuel->itemBuffer_residual.addItems(data.residualItems.templates[0],
                                               static_cast<uint32_t>(data.residualItems.counts[0]), true);
        }
        fuel->preGeneratedKJ_fpm = data.preGeneratedKJ_fpm;
        fuel->lastBurnItemKJ_fpm = data.lastBurnItemKJ_fpm;
    }
    if (FuelManagerElemental* fuel = elementalFuelOf(manager)) {
        fuel->applyUpgradeData(data);
    }
}

void setHasWorkWhereSleeping(BuildableEntityWithLockstepUpdate& building, bool hasWork) {
    if (building.buildableObjectTemplate->simulationType == SimulationType::WHILE_SLEEP_STATES_ALLOW) {
        building.setEntitySimulationState(SleepBit::HAS_WORK, hasWork);
    }
}

// The duration is first stretched by the speed, then counted in ticks, each tick worth 10000. At
// half speed (5000) a craft of 1000 ms becomes 20000000 in fixed point, and 10000 * 20000000 /
// 166666 gives 1200004. The product is made in 128 bits so that it cannot overflow before the
// division.
int64_t craftProgressTotalFor(int64_t duration_ms, fpm speed_fpm) {
    const fpm duration = fpm_div(static_cast<fpm>(duration_ms) * 10000, speed_fpm);
    return static_cast<int64_t>(static_cast<__int128>(QZ_FPM_BASE) * duration / TICK_DURATION_MS_FPM);
}

void playFinishSound(const BuildableEntity& building, int64_t clip) {
    if (clip < 0 || clip == NO_SOUND_CLIP) {
        return;
    }
    // Without a local character there is nobody to hear the sound, so a missing manager or
    // character ends the call quietly.
    const Character* listener = characterManager != nullptr ? characterManager->clientCharacter : nullptr;
    if (listener == nullptr || building.anchoredChunk == nullptr || building.anchoredChunk->isVisible != 1) {
        return;
    }
    const AABB& box = building.aabb;
    // The middle of the box: a start of 10 and a width of 3 give 11.5. The callback receives a
    // pointer to this local array, so it must read the position before it returns.
    const float centre[3] = {static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f,
                             static_cast<float>(box.y) + static_cast<float>(box.wy) / 2.0f,
                             static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f};
    const float dx = listener->lastPosition[0] - centre[0];
    const float dy = listener->lastPosition[1] - centre[1];
    const float dz = listener->lastPosition[2] - centre[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= FINISH_SOUND_RANGE) {
        invokeCallback(managedCallbacks.playAudioClipAtPosition, static_cast<int32_t>(clip),
                       static_cast<const float*>(centre));
    }
}

float transmissionShareOf(const BuildableEntity& building, PowerConsumerManager& manager) {
    if (building.isEnabled == 0) {
        return 0.0f;
    }
    // A satisfaction of 7500 gives 0.75. Without a consumer powerSatisfactionOf returns the full
    // value, so the share is 1, unlike powerModuleTransmissionShare, which gives 0 then.
    return std::clamp(static_cast<float>(powerSatisfactionOf(manager)) / 10000.0f, 0.0f, 1.0f);
}

// Each link may be absent: the module, its manager, and the consumer inside the manager. Callers
// therefore test the result even when the building has a power module.
PowerConsumerInterface* powerModuleConsumerOf(const ModularEntityBase& building) {
    const ModularEntityModule* module = building.pcmModule;
    if (module == nullptr || !module->powerConsumerManager) {
        return nullptr;
    }
    return static_cast<PowerConsumerManager*>(module->powerConsumerManager.get())->powerConsumer.get();
}

float powerModuleTransmissionShare(const ModularEntityBase& building) {
    PowerConsumerInterface* consumer = powerModuleConsumerOf(building);
    if (building.isEnabled == 0 || consumer == nullptr) {
        return 0.0f;
    }
    return std::clamp(static_cast<float>(consumer->getPowerSatisfactionFPM()) / 10000.0f, 0.0f, 1.0f);
}

// Only the boxes in the list at the time of the call are marked, so it belongs after the boxes
// have been created.
void setIOBoxesNotifyingOwner(BuildableEntity& building) {
    if (FluidBoxManager* boxes = building.fbm.get()) {
        for (IOFluidBox& box : boxes->vec_ioFluidBoxes) {
            box.notifiesOwnerOfTransfers = true;
        }
    }
}

void restoreLoaderStates(const BuildableEntityData& record, const char* className, const BuildableEntity& building,
                         uint8_t& inputState, uint8_t& outputState) {
    if (record.vec_lfb.empty()) {
        // The writer always writes one.
        logError("{}::initFromSavegame: {} has no loader states", className, building.identifier());
        inputState = 0;
        outputState = 0;
        return;
    }
    inputState = record.vec_lfb.front().state_input ? 1 : 0;
    outputState = record.vec_lfb.front().state_output ? 1 : 0;
}

// An empty slot counts as success and the set is not touched, so false always means a refusal by
// the set.
bool addSlotContentToItemSet(ItemSet& items, const ItemBufferSlot& slot) {
    return slot.itemTemplate == nullptr || slot.itemCount == 0 ||
           ItemSets::addItem(items, slot.itemTemplate, slot.itemCount);
}

// The result is not looked at, so a refused slot does not stop the slots after it from being
// added.
void addSlotContentsToItemSet(ItemSet& items, std::span<const ItemBufferSlot> slots) {
    for (const ItemBufferSlot& slot : slots) {
        addSlotContentToItemSet(items, slot);
    }
}

bool moveItemFromInventory(ItemBufferSlot& slot, QuorInventory& inventory, ItemTemplate* item,
                           const char* refusedText) {
    const uint64_t held = inventory.countItemsOfTemplate(item);
    const uint32_t room = slot.roomFor(item);
    if (held == 0 || room == 0) {
        return false;
    }
    // The smaller of the two is taken in 64 bits before narrowing; it is at most room, so it fits.
    // Holding 50 with room for 20 moves 20.
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(held, room));
    // The slot is filled before the inventory is emptied: a refusal here leaves the player's items
    // as they were, and a failed removal below can be undone in the slot.
    if (slot.addItems(item, count, false) != count) {
        logError("{}", refusedText);
        return false;
    }
    if (!inventory.tryRemoveItem(item, count)) {
        // Counted above, so the removal holds; should it not, the slot gives them back.
        slot.removeItems(count);
        return false;
    }
    return true;
}
