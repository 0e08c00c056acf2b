/*
 * Helpers shared by production buildings: waking and sleeping by work, craft length in ticks, the
 * finish sound, restored loader states, and moving items between slots, item sets and inventories.
 * They keep no state of their own and work on what the caller passes in. The item helpers treat an
 * empty slot as nothing to do, not as a failure.
 */
#include "entities/parts/ProductionSupport.h"

#include <algorithm>
#include <cmath>

#include "entities/BuildableEntityData.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

namespace {

// One tick in fixed-point milliseconds.
constexpr int64_t TICK_DURATION_MS_FPM = 166666;
// How far from the local player a finished craft is heard.
constexpr float FINISH_SOUND_RANGE = 25.0f;

}  // namespace

void setHasWorkWhereSleeping(BuildableEntityWithLockstepUpdate& building, bool hasWork) {
    // Buildings of another simulation type have their sleep bits left untouched, so callers need
    // not check the type first.
    if (building.buildableObjectTemplate->simulationType == SimulationType::WHILE_SLEEP_STATES_ALLOW) {
        building.setEntitySimulationState(SleepBit::HAS_WORK, hasWork);
    }
}

int64_t craftProgressTotalFor(int64_t duration_ms, fpm speed_fpm) {
    // Scales the milliseconds to fixed point, then divides by the speed, so double speed halves
    // the duration.
    const fpm duration = fpm_div(static_cast<fpm>(duration_ms) * 10000, speed_fpm);
    // The result is ticks in fixed point: 1000 ms at speed 10000 gives 10000000 * 10000 / 166666 =
    // 600002, just over 60 ticks. The product is formed in 128 bits so that a long duration cannot
    // overflow it.
    return static_cast<int64_t>(static_cast<__int128>(QZ_FPM_BASE) * duration / TICK_DURATION_MS_FPM);
}

void playFinishSound(const BuildableEntity& building, int64_t clip) {
    if (clip < 0 || clip == NO_SOUND_CLIP) {
        return;
    }
    const Character* listener = characterManager != nullptr ? characterManager->clientCharacter : nullptr;
    // Without a local player, or with the building's chunk not visible, nobody would hear the
    // sound, so the distance is not worked out.
    if (listener == nullptr || building.anchoredChunk == nullptr || building.anchoredChunk->isVisible != 1) {
        return;
    }
    const AABB& box = building.aabb;
    // The box holds a minimum corner and sizes: x 10 with width 3 has its centre at 11.5.
    const float centre[3] = {static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f,
                             static_cast<float>(box.y) + static_cast<float>(box.wy) / 2.0f,
                             static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f};
    const float dx = listener->lastPosition[0] - centre[0];
    const float dy = listener->lastPosition[1] - centre[1];
    const float dz = listener->lastPosition[2] - centre[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= FINISH_SOUND_RANGE) {
        // The position is a local array, so the pointer is valid only during the call.
        invokeCallback(managedCallbacks.playAudioClipAtPosition, static_cast<int32_t>(clip),
                       static_cast<const float*>(centre));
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
    // Only the first entry counts, and any non-zero saved value becomes 1.
    inputState = record.vec_lfb.front().state_input ? 1 : 0;
    outputState = record.vec_lfb.front().state_output ? 1 : 0;
}

bool addSlotContentToItemSet(ItemSet& items, const ItemBufferSlot& slot) {
    // An empty slot counts as success; false means that the set did not take the items.
    return slot.itemTemplate == nullptr || slot.itemCount == 0 ||
           ItemSets::addItem(items, slot.itemTemplate, slot.itemCount);
}

void addSlotContentsToItemSet(ItemSet& items, std::span<const ItemBufferSlot> slots) {
    for (const ItemBufferSlot& slot : slots) {
        addSlotContentToItemSet(items, slot);
    }
}

bool moveItemFromInventory(ItemBufferSlot& slot, QuorInventory& inventory, ItemTemplate* item,
                           const char* refusedText) {
    const uint64_t held = inventory.countItemsOfTemplate(item);
    const uint32_t room = slot.roomFor(item);
    // Nothing held or no room is an ordinary outcome, so it returns false without logging.
    if (held == 0 || room == 0) {
        return false;
    }
    // The smaller amount moves: 120 held with room for 50 moves 50. Room is a 32-bit value, so the
    // minimum always fits the cast.
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(held, room));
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
