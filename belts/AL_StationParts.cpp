/*
 * Free helpers called by the stations on their own state: slots, stored charge and log flags
 * belong to the caller and are changed through references. Polling starts with
 * fillAlPollingHeader, which fillAlLanePollingData extends by the lane priorities.
 * populateAlItemBufferData and alItemBufferSlotById map template buffers to slots by the same rule
 * and must change together. AlLanePriorities keeps two arrays that index each other, so passTurn,
 * togglePriority and restore must leave them in agreement.
 */
#include "belts/AL_StationParts.h"

#include <algorithm>

#include "belts/AL_RailLine.h"
#include "belts/ConveyorConnectionManager.h"
#include "belts/LoaderInterfaces.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildingParts.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "entities/parts/PowerConsumerManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"

void fillAlPollingHeader(const BuildableEntity& entity, PowerConsumerInterface* consumer, uint8_t* header) {
    // Clearing first means that each early return below leaves the power bytes at 0.
    std::fill(header, header + 6, uint8_t{0});
    header[0] = entity.isEnabled;
    header[1] = entity.isMissingFoundation;
    if (consumer == nullptr) {
        return;
    }
    const uint8_t type = consumer->getPowerConsumerType();
    if (type != PowerConsumerType::ENERGY_GRID && type != PowerConsumerType::POLE_GRID) {
        return;
    }
    bool notFull = false;
    const bool powered = consumer->isPowered(&notFull);
    const size_t connected = type == PowerConsumerType::ENERGY_GRID ? 2 : 3;
    header[connected] = powered ? 1 : 0;
    // 0 is unpowered, 1 is powered with notFull set, 2 is powered without it. A powered, not full
    // pole-grid consumer gives bytes 2 to 5 as 0, 1, 0, 1.
    header[connected + 2] = powered ? (notFull ? 1 : 2) : 0;
}

uint64_t foldItemBufferSlot(uint64_t hash, const ItemBufferSlot& slot) {
    // A missing template folds as 0 instead of being skipped, so every slot contributes six values
    // in a fixed order. Changing the order changes the hash.
    for (const uint64_t value : {slot.lockedTemplate != nullptr ? slot.lockedTemplate->id : 0,
                                 slot.itemTemplate != nullptr ? slot.itemTemplate->id : 0,
                                 signExtended(slot.maxItemCount), uint64_t{slot.itemCount},
                                 uint64_t{slot.lockedCategory}, uint64_t{slot.flags}}) {
        hash = hashFold(hash, value);
    }
    return hash;
}

void populateAlItemBufferData(const BuildableEntity& entity, std::span<ItemBufferSlot> slots,
                              ItemBufferPollingData* records, int32_t capacity, const char* missingText) {
    const std::vector<uint8_t>& kinds = entity.buildableObjectTemplate->vec_itemBufferMap;
    size_t plainBuffers = 0;
    // Records are indexed by template buffer, slots by plain buffer only. With kinds 0, 1, 0
    // record 0 shows slot 0, record 1 stays as it was and record 2 shows slot 1.
    for (size_t j = 0; j < kinds.size() && static_cast<int64_t>(j) < capacity; ++j) {
        if (kinds[j] != 0) {
            logError("{}", missingText);
            continue;
        }
        // More plain buffers than slots: the extra ones have nothing to show.
        if (plainBuffers < slots.size()) {
            records[j] = slots[plainBuffers].toPollingData();
        }
        ++plainBuffers;
    }
}

ItemBufferSlot* alItemBufferSlotById(const BuildableEntity& entity, std::span<ItemBufferSlot> slots,
                                     uint32_t bufferId, const char* missingText) {
    const std::vector<uint8_t>& kinds = entity.buildableObjectTemplate->vec_itemBufferMap;
    if (bufferId >= kinds.size() || kinds[bufferId] != 0) {
        logError("{}", missingText);
        return nullptr;
    }
    // With kinds 0, 1, 0 the id 2 has one plain buffer before it and gets slot 1, as in
    // populateAlItemBufferData. The pointer leads into the caller's slots and lives no longer than
    // they do.
    const auto plainBefore = static_cast<size_t>(std::count(kinds.begin(), kinds.begin() + bufferId, uint8_t{0}));
    return plainBefore < slots.size() ? &slots[plainBefore] : nullptr;
}

void preChargeAlStation(fpm& stored, fpm perItem, int64_t speed, PowerConsumerInterface* consumer,
                        const BuildableEntity& entity, const char* className, bool& errorLogged) {
    if (stored >= 2 * perItem) {
        return;
    }
    // The content must give a speed of 1 to 1125: the charge per tick divides by
    // 1125 / speed. Outside it the station charges nothing.
    if (speed < 1 || speed > AlSlots::ITEM_LENGTH) {
        if (!errorLogged) {
            errorLogged = true;
            logError("{}: rail speed {} of {} outside 1 to 1125, no energy is charged", className, speed,
                     entity.identifier());
        }
        return;
    }
    if (consumer == nullptr) {
        return;
    }
    // The inner division drops its remainder: speed 400 gives 1125 / 400 = 2, so up to perItem / 2
    // x 2 is requested. At speed 1125 one tick may request the full 2 x perItem. The first bound
    // keeps the request from exceeding what is still missing.
    const fpm request = std::min(2 * perItem - stored, (perItem / (AlSlots::ITEM_LENGTH / speed)) * 2);
    consumer->consumeEnergy(request);
    const fpm satisfaction = consumer->getPowerSatisfactionFPM();
    fpm gained = fpm_mulRounded(request, satisfaction);
    // A small request at low satisfaction can round to 0. Granting the smallest unit keeps the
    // charge creeping up instead of standing still.
    if (gained == 0 && satisfaction > 0) {
        gained = 1;
    }
    stored += gained;
}

const ConveyorItemNode* beltInputFront(const ConveyorConnectionData& connection) {
    if (connection.isInput == 0 || connection.relatedBeltLI == nullptr) {
        return nullptr;
    }
    // The call insists on these two results; neither is used here.
    int32_t emptySlotsInFront = 0;
    int32_t speed = 0;
    return connection.relatedBeltLI->getMostForwardConveyorNodeForPickUp(emptySlotsInFront, speed);
}

bool returnAlSlotsToCharacter(Character& character, std::span<const ItemBufferSlot> slots) {
    // Everything is gathered into one set so that the inventory check covers all slots together.
    // Slots that each fit alone might not fit jointly.
    ItemSet held;
    for (const ItemBufferSlot& slot : slots) {
        if (slot.itemTemplate != nullptr && slot.itemCount > 0) {
            ItemSets::addItem(held, slot.itemTemplate, slot.itemCount);
        }
    }
    // Empty slots count as a success and send no message.
    if (held.count == 0) {
        return true;
    }
    if (!character.inventory.validateAddItemSet(held)) {
        character.sendPlayerMessage(PlayerMessage::PICK_UP_INVENTORY_FULL);
        return false;
    }
    // The slots still hold their items after this. A caller that gets true has to empty them, or
    // the items exist twice.
    ItemSets::addToInventory(held, character.inventory);
    ItemSets::sendItemsGainedCallbacks(held, &character);
    return true;
}

int32_t AlLanePriorities::nextOtherLaneWithPriority(int32_t lane, int32_t priority) const {
    // Steps 1 and 2 only, so the lane itself is never the answer. From lane 2 the search looks at
    // lane 0, then lane 1.
    for (int32_t step = 1; step < LANES; ++step) {
        const int32_t other = (lane + step) % LANES;
        if (priorityByLane[static_cast<size_t>(other)] == priority) {
            return other;
        }
    }
    return -1;
}

void AlLanePriorities::passTurn(int32_t lane) {
    const int32_t priority = priorityByLane[static_cast<size_t>(lane)];
    int32_t& turn = nextLaneByPriority[static_cast<size_t>(priority)];
    // A lane served while the turn lies elsewhere does not move it. With all priorities at 1 and
    // the turn at 1, serving lanes 1, 2 and 0 moves it to 2, 0 and 1.
    if (turn != lane) {
        return;
    }
    const int32_t next = nextOtherLaneWithPriority(lane, priority);
    if (next >= 0) {
        turn = next;
    }
}

void AlLanePriorities::togglePriority(uint8_t laneIdx) {
    if (laneIdx > 2) {
        // The host's input: logged, nothing outside the three lanes is touched.
        logFailedAssertion("laneIdx <= 2");
        return;
    }
    const int32_t lane = laneIdx;
    const int32_t old = priorityByLane[laneIdx];
    // The old priority must not keep a turn on a lane that is leaving it. From the defaults,
    // raising lane 1 moves priority 1's turn to lane 2 and gives priority 2's turn to lane 1:
    // turns -1, 2, 1. If no other lane remains, the turn becomes -1.
    if (nextLaneByPriority[static_cast<size_t>(old)] == lane) {
        nextLaneByPriority[static_cast<size_t>(old)] = nextOtherLaneWithPriority(lane, old);
    }
    const int32_t raised = (old + 1) % LANES;
    priorityByLane[laneIdx] = raised;
    if (nextLaneByPriority[static_cast<size_t>(raised)] == -1) {
        nextLaneByPriority[static_cast<size_t>(raised)] = lane;
    }
}

uint64_t AlLanePriorities::fold(uint64_t hash) const {
    for (const int32_t value : priorityByLane) {
        hash = hashFold(hash, signExtended(value));
    }
    for (const int32_t value : nextLaneByPriority) {
        hash = hashFold(hash, signExtended(value));
    }
    return hash;
}

void AlLanePriorities::restore(const std::array<int32_t, 3>& savedPriorities,
                               const std::array<int32_t, 3>& savedNextLanes) {
    bool valid = true;
    // The priorities are checked first; the second loop runs only while they are all in range.
    for (size_t p = 0; p < 3; ++p) {
        valid = valid && savedPriorities[p] >= 0 && savedPriorities[p] < LANES;
    }
    for (size_t p = 0; p < 3 && valid; ++p) {
        const int32_t next = savedNextLanes[p];
        const bool someLaneHasIt = std::find(savedPriorities.begin(), savedPriorities.end(), static_cast<int32_t>(p)) !=
                                   savedPriorities.end();
        // Priorities 1, 2, 1 accept turns -1, 2, 1 but refuse -1, 1, 1, because lane 1 no longer
        // has priority 1. The range test on next must stay ahead of its use as an index.
        valid = someLaneHasIt ? next >= 0 && next < LANES && savedPriorities[static_cast<size_t>(next)] ==
                                                                 static_cast<int32_t>(p)
                              : next == -1;
    }
    if (!valid) {
        logError("AlLanePriorities: saved lane priorities {} {} {} and turns {} {} {} refused", savedPriorities[0],
                 savedPriorities[1], savedPriorities[2], savedNextLanes[0], savedNextLanes[1], savedNextLanes[2]);
        return;
    }
    // Both arrays are replaced together, only after every check, so a refused save never leaves a
    // mix of old and new.
    priorityByLane = savedPriorities;
    nextLaneByPriority = savedNextLanes;
}

void fillAlLanePollingData(const BuildableEntity& entity, PowerConsumerInterface* consumer,
                           const AlLanePriorities& lanes, AL_LanePollingData& data) {
    data = AL_LanePollingData{};
    fillAlPollingHeader(entity, consumer, data.header);
    for (size_t i = 0; i < 3; ++i) {
        // Narrowing loses nothing, since togglePriority and restore keep priorities within 0 to 2.
        data.priorityByLane[i] = static_cast<uint8_t>(lanes.priorityByLane[i]);
    }
}
