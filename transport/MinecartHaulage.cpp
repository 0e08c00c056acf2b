// The minecarts of a depot: loaded ones run to the depot, unload, wait and run back empty
// to the miner, where they leave. Each queue moves as one and no minecart overtakes another.
#include <algorithm>

#include "foundation/Log.h"
#include "templates/ItemTemplate.h"
#include "transport/MinecartDepotEntity.h"

namespace {

// The gap that joins a minecart to the end of a queue: it stands 50 slots behind where the
// queue's last one ends.
constexpr int32_t JOIN_GAP = -49;
constexpr int32_t JOIN_STEP = 50;

// Moves a queue by its budget; each minecart that arrives (front below -48) leaves it and
// goes to arrived.
template <typename Arrived>
void advanceQueue(std::vector<Minecart*>& queue, int32_t& front, int32_t speed, Arrived&& arrived) {
    int32_t budget = speed;
    while (budget > 0 && !queue.empty()) {
        const int32_t m = std::min(front + 49, budget);
        front -= m;
        queue.back()->emptySlotsAfterMinecart += m;
        if (front < -48) {
            Minecart* first = queue.front();
            queue.erase(queue.begin());
            if (!queue.empty()) {
                front += first->emptySlotsAfterMinecart + Minecart::SLOTS;
            }
            arrived(first);
        }
        // m is 0 or less only for a front at or past the arrival, which always arrives:
        // the loop ends with the queue.
        budget -= std::max(m, 0);
    }
}

void appendToQueue(std::vector<Minecart*>& queue, int32_t& front, int32_t slotLength, Minecart* minecart) {
    minecart->emptySlotsAfterMinecart = JOIN_GAP;
    if (queue.empty()) {
        front = slotLength - JOIN_STEP;
    } else {
        queue.back()->emptySlotsAfterMinecart -= JOIN_STEP;
    }
    queue.push_back(minecart);
}

}  // namespace

void MinecartDepotEntity::updateMinecarts() {
    const int32_t speed = railMiner_itemTemplate != nullptr ? railMiner_itemTemplate->minecartSpeed : 0;
    advanceQueue(vec_minecartsToDepot, minecartsToDepot_emptySlotsInFront, speed, [&](Minecart* minecart) {
        if (minecart->itemTemplate != nullptr && minecart->itemCount > 0) {
            if (inventory_output.getFreeCapacityForItem(minecart->itemTemplate) >=
                static_cast<uint32_t>(minecart->itemCount)) {
                inventory_output._addItemAtAnyPosition(minecart->itemTemplate,
                                                       static_cast<uint32_t>(minecart->itemCount));
                inventory_output.markModified();
            } else {
                // Only a total out of step with the output gets here: the load is lost, and
                // the total no longer counts it.
                logError("MinecartDepotEntity::updateMinecarts: {} lost {} x {}: the output has no room", id,
                         minecart->itemCount, minecart->itemTemplate->identifier);
                inventory_output_total.tryRemoveItem(minecart->itemTemplate,
                                                     static_cast<uint32_t>(minecart->itemCount));
            }
        }
        refreshLoaderOutputAvailable();
        minecart->waitTimer = MINECART_INTERVAL;
        vec_waitlistBeforeMovingBack.push_back(minecart);
    });
    advanceQueue(vec_minecartsToMiner, minecartsToMiner_emptySlotsInFront, speed,
                 [](Minecart* minecart) { releaseMinecart(minecart); });
    spawnMinecart();
    if (!vec_waitlistBeforeMovingBack.empty()) {
        Minecart* waiting = vec_waitlistBeforeMovingBack.front();
        if (--waiting->waitTimer <= 0) {
            vec_waitlistBeforeMovingBack.erase(vec_waitlistBeforeMovingBack.begin());
            waiting->itemTemplate = nullptr;
            waiting->itemCount = 0;
            const int32_t length = depotTrackSegment != nullptr ? depotTrackSegment->slotLength : 0;
            appendToQueue(vec_minecartsToMiner, minecartsToMiner_emptySlotsInFront, length, waiting);
        }
    }
}

void MinecartDepotEntity::spawnMinecart() {
    if (minecarts_timerForNextPossibleSpawn > 0) {
        --minecarts_timerForNextPossibleSpawn;
        return;
    }
    minecarts_timerForNextPossibleSpawn = MINECART_INTERVAL;
    if (railMiner_inventoryItemSet_count <= 0) {
        return;
    }
    int32_t entry = -1;
    for (int32_t i = std::min(railMiner_inventoryItemSet.count, ITEM_SET_MAX_ENTRIES) - 1; i >= 0; --i) {
        if (railMiner_inventoryItemSet.templates[static_cast<size_t>(i)] != nullptr &&
            railMiner_inventoryItemSet.counts[static_cast<size_t>(i)] != 0) {
            entry = i;
            break;
        }
    }
    const int32_t load = entry >= 0 ? std::min(railMiner_inventoryItemSet.counts[static_cast<size_t>(entry)],
                                               MINECART_LOAD)
                                    : 0;
    if (entry < 0 || load < 1) {
        logError("internal mce error 01");
        return;
    }
    ItemTemplate* item = railMiner_inventoryItemSet.templates[static_cast<size_t>(entry)];
    if (inventory_output_total.getFreeCapacityForItem(item) < static_cast<uint32_t>(load)) {
        return;
    }
    inventory_output_total._addItemAtAnyPosition(item, static_cast<uint32_t>(load));
    inventory_output_total.markModified();
    ItemSets::removeItem(railMiner_inventoryItemSet, item, static_cast<uint32_t>(load));
    railMiner_inventoryItemSet_count = std::max(railMiner_inventoryItemSet_count - load, 0);
    railMiner_internalInventoryFull = 0;
    Minecart* minecart = acquireMinecart();
    minecart->itemTemplate = item;
    minecart->itemCount = load;
    const int32_t length = depotTrackSegment != nullptr ? depotTrackSegment->slotLength : 0;
    appendToQueue(vec_minecartsToDepot, minecartsToDepot_emptySlotsInFront, length, minecart);
}
