/*
 * Runs both ends of a drone-ship link: a station with a ship sends it to a station found by name,
 * and a station without one hands the cargo of the ship at the front of its queue to its loaders.
 * tickUpdate drives the ship through docked, queued, flying out, unloading, returning and docked
 * again. The link is held twice, as the ship's targetStation and as an entry in the target's
 * incomingQueue, and the two must change together. Several tests compare droneState by order, so
 * the enum values must keep the order of the trip. Savegames store the links as ids, which
 * finalizeSavegameLoad turns back into pointers.
 */
#include "logistics/DroneTransportEntity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "entities/parts/ProductionSupport.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/SavedValues.h"
#include "items/Character.h"
#include "logistics/DroneFlight.h"
#include "entities/parts/PowerConsumerManager.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

constexpr float SHIP_TICKS_PER_SECOND = 60.0f;
// The height up to which holdTakeOffColumn reserves the space above a station.
constexpr int32_t SHIP_WORLD_TOP = 256;
constexpr uint8_t SHIP_SLOT_FLIGHT_FLAGS = ItemBufferSlotFlag::NO_PLAYER_INSERT | ItemBufferSlotFlag::NO_PLAYER_TAKE;
// Render flag bits: the ship is near a dock point; it moved level this tick.
constexpr uint16_t SHIP_RENDER_NEAR_DOCK = 1;
constexpr uint16_t SHIP_RENDER_MOVED = 2;

// The ship station's hash step: h + rotate-right(h + v, 7).
uint64_t shipHashStep(uint64_t hash, uint64_t value) {
    return hash + hashFold(hash, value);
}

float shipDistance(const Float3& a, const Float3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// a / b rounded half away from zero, for b > 0.
int64_t shipDivRounded(int64_t a, int64_t b) {
    // Adding half the divisor before the truncating division does the rounding; negatives are
    // mirrored to get the same effect. 7 / 2 gives 8 / 2 = 4, and -7 / 2 gives -4.
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

// Named stations by name hash and id. Never destroyed: the stations of a game torn down at
// exit leave it in their destructors.
std::map<std::pair<uint64_t, uint64_t>, DroneTransportEntity*>& stationsByName() {
    // Sorted by hash and then id, so the stations of one name lie next to each other and
    // searchTarget visits them in the same order on each peer.
    static auto* stations = new std::map<std::pair<uint64_t, uint64_t>, DroneTransportEntity*>();
    return *stations;
}

// Copies min(length, 128) bytes; answers the length kept.
int32_t copyStationName(std::array<uint8_t, DroneTransportEntity::NAME_CAPACITY>& name, const uint8_t* bytes,
                        int64_t length) {
    // A negative length is kept as 0. The whole array is cleared before the copy, so no bytes of a
    // longer earlier name stay behind the new one.
    const auto kept = static_cast<int32_t>(std::clamp<int64_t>(length, 0, DroneTransportEntity::NAME_CAPACITY));
    name.fill(0);
    if (kept > 0 && bytes != nullptr) {
        std::memcpy(name.data(), bytes, static_cast<size_t>(kept));
    }
    return kept;
}

bool sameStationName(const std::array<uint8_t, DroneTransportEntity::NAME_CAPACITY>& name, int32_t nameLength,
                     const uint8_t* bytes, int32_t length) {
    // Lengths are compared first, and a length of 0 answers before memcmp, so bytes may be null
    // for an empty name.
    return nameLength == length && (length == 0 || std::memcmp(name.data(), bytes, static_cast<size_t>(length)) == 0);
}

}  // namespace

uint64_t droneStationNameHash(const uint8_t* bytes, int32_t length) {
    // An empty name hashes to 0, the value that listByName and tickDocked read as no name.
    uint64_t hash = 0;
    for (int32_t i = 0; i < length; ++i) {
        hash = hashFold(hash, bytes[i]);
    }
    return hash;
}

// --- life cycle ---

Float3 DroneTransportEntity::dockPoint() const {
    // The middle of the footprint, raised from its base by the template's offset. The halving is
    // done in float: x = 10 with a width of 5 gives 12.5. Ships both start from and land on this
    // point.
    const float heightOffset = buildableObjectTemplate->typeSpecificData.droneTransportData.droneHeightOffset;
    return {static_cast<float>(aabb.x) + static_cast<float>(aabb.wx) / 2.0f, static_cast<float>(aabb.y) + heightOffset,
            static_cast<float>(aabb.z) + static_cast<float>(aabb.wz) / 2.0f};
}

void DroneTransportEntity::registerRenderSlot() {
    // Without a ship the slot stays unassigned, which writeRenderData and demolish test before
    // they use it.
    if (hasDroneShip() && buildingManager != nullptr) {
        shipRenderSlot = buildingManager->managedRenderingSystem.registerRenderedGO(
            id, buildableObjectTemplate->typeSpecificData.droneTransportData.droneObjectKind, 0);
    }
}

DroneTransportEntity::~DroneTransportEntity() {
    // Covers stations that are destroyed without a demolition; otherwise the map would keep a
    // pointer to a dead object.
    unlistByName();
}

void DroneTransportEntity::listByName() {
    if (stationNameHash != 0) {
        // Assignment replaces an entry with the same hash and id, which is how an upgrade's
        // successor takes over the place of its predecessor.
        stationsByName()[{stationNameHash, id}] = this;
    }
}

void DroneTransportEntity::unlistByName() {
    // The entry is looked up by the current hash, so this must run before stationNameHash changes.
    auto& stations = stationsByName();
    const auto entry = stations.find({stationNameHash, id});
    // An upgrade's successor may have taken the place under the same id.
    if (entry != stations.end() && entry->second == this) {
        stations.erase(entry);
    }
}

void DroneTransportEntity::initializeNew(uint64_t) {
    // The name the host placed the station with; searches see it only once it is set
    // through the export.
    if (pluginManager.interopStrings.size() > 1) {
        const InteropString& name = pluginManager.interopStrings[1];
        stationNameLength = copyStationName(stationName, reinterpret_cast<const uint8_t*>(name.text), name.length);
    }
    const uint8_t category = hasDroneShip() ? 0 : 3;
    for (ItemBufferSlot& slot : itemBuffer_content) {
        slot.setLockState(-1, nullptr, category, 0, 0);
    }
    refreshLoaderStates();
    // A new ship sits at the dock. The position has to be set before the first tick, since
    // writeRenderData reads it there.
    droneShipPosition = dockPoint();
    registerRenderSlot();
}

void DroneTransportEntity::onStateChange(bool enabled) {
    // A disabled station gives up its place in the target's queue, so that a ship that may not
    // depart does not hold up those behind it. A ship already in the air is left alone and
    // finishes its trip, because the flight states do not look at isEnabled.
    if (!enabled && droneState == DroneShipState::QUEUED) {
        onTargetStationDemolishOrNameChangeCB();
    }
}

bool DroneTransportEntity::validateCustomDemolitionConditions(Character* character, QuorInventory*,
                                                              bool reportToPlayer) {
    // From take-off until it docks again the ship is away from its station, and demolition is
    // refused. A docked or queued ship does not stand in the way.
    if (hasDroneShip() && droneState >= DroneShipState::FLYING_OUT) {
        if (reportToPlayer && character != nullptr) {
            character->sendPlayerMessage(DEMOLITION_SHIP_AWAY);
        }
        return false;
    }
    return true;
}

bool DroneTransportEntity::populateDemolitionItems(ItemSet& items) {
    bool listed = true;
    for (const ItemBufferSlot& slot : itemBuffer_content) {
        // The call stands before the && so that a slot that could not be listed does not keep the
        // later slots from being added. The base class is called first below for the same reason.
        listed = addSlotContentToItemSet(items, slot) && listed;
    }
    return BuildableEntity::populateDemolitionItems(items) && listed;
}

void DroneTransportEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    if (hasDroneShip()) {
        if (droneState == DroneShipState::QUEUED) {
            // Takes this ship out of the target's queue while this object still exists; the queue
            // holds raw pointers.
            onTargetStationDemolishOrNameChangeCB();
        } else if (droneState >= DroneShipState::FLYING_OUT) {
            logError("DroneTransportEntity::demolish: called during invalid drone state!");
            // A forced demolition: the target must not keep a ship that is gone.
            if (targetStation != nullptr) {
                targetStation->deRegisterDeliveryDrone(this);
                targetStation = nullptr;
            }
        }
    }
    // Any station may be chosen by name: every ship queued here turns home.
    while (!incomingQueue.empty()) {
        DroneTransportEntity* ship = incomingQueue.front();
        ship->onTargetStationDemolishOrNameChangeCB();
        // The callback normally removes the ship through its targetStation. If that pointer does
        // not lead here, the entry is still at the front and has to be popped by hand, or the loop
        // would never end.
        if (!incomingQueue.empty() && incomingQueue.front() == ship) {
            incomingQueue.pop_front();
            ship->targetStation = nullptr;
        }
    }
    // From here on searches no longer find the station, so no new ship can join the queue just
    // emptied.
    unlistByName();
    loaderInterface.disconnectAllLoaders();
    // The column above the building was reserved for its ships alone and has to be given back, or
    // it would stay blocked after the building is gone.
    if (takeOffArea != nullptr && buildingManager != nullptr) {
        buildingManager->releaseReservedArea(takeOffArea);
    }
    takeOffArea = nullptr;
    if (shipRenderSlot.isAssigned() && buildingManager != nullptr) {
        buildingManager->managedRenderingSystem.deRegisterRenderedGO(shipRenderSlot);
    }
    BuildableEntity::demolish(character, inventory, followUp);
}

// --- item buffers ---

void DroneTransportEntity::populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) {
    const std::vector<uint8_t>& kinds = buildableObjectTemplate->vec_itemBufferMap;
    // Two indexes run here: j counts the template's buffers, next counts the slots used so far.
    // With kinds 0, 5, 0 the first slot goes to record 0 and the second to record 2; record 1 is
    // logged and left untouched.
    size_t next = 0;
    for (size_t j = 0; j < kinds.size() && static_cast<int64_t>(j) < capacity; ++j) {
        if (kinds[j] != 0) {
            logError("DroneTransportEntity::populateItemBufferData: invalid item buffer kind {}", kinds[j]);
            continue;
        }
        if (next < SLOT_COUNT) {
            records[j] = itemBuffer_content[next++].toPollingData();
        }
    }
}

ItemBufferSlot* DroneTransportEntity::getItemBufferSlotById(uint32_t slotId) {
    const std::vector<uint8_t>& kinds = buildableObjectTemplate->vec_itemBufferMap;
    if (slotId >= kinds.size() || kinds[slotId] != 0) {
        logError("DroneTransportEntity::getItemBufferSlotById: invalid slot {}", slotId);
        return nullptr;
    }
    // Counts the buffers of kind 0 before this one, the same mapping as in populateItemBufferData.
    // With kinds 0, 5, 0 slot id 2 has one such buffer before it and answers the second slot.
    const auto before = static_cast<size_t>(std::count(kinds.begin(), kinds.begin() + slotId, uint8_t{0}));
    return before < SLOT_COUNT ? &itemBuffer_content[before] : nullptr;
}

void DroneTransportEntity::itemBufferManualModificationCallback() {
    // A player may have taken out cargo that the load conditions needed, and then the ship leaves
    // the queue. A docked ship needs no check here because searchTarget tests the conditions
    // before it queues.
    if (droneState == DroneShipState::QUEUED && !checkLoadConditions()) {
        onTargetStationDemolishOrNameChangeCB();
    }
}

bool DroneTransportEntity::isEmpty() const {
    return std::all_of(itemBuffer_content.begin(), itemBuffer_content.end(), [](const ItemBufferSlot& slot) {
        // Both have to be clear: a slot that still carries a template counts as occupied even at a
        // count of 0. The end of unloading and the refusal to depart without cargo both depend on
        // this.
        return slot.itemTemplate == nullptr && slot.itemCount == 0;
    });
}

void DroneTransportEntity::setSlotFlags(bool inFlight) {
    for (ItemBufferSlot& slot : itemBuffer_content) {
        // Changes just the two flight bits and keeps whatever else is set in the slot's flags.
        slot.flags = inFlight ? static_cast<uint8_t>(slot.flags | SHIP_SLOT_FLIGHT_FLAGS)
                              : static_cast<uint8_t>(slot.flags & ~SHIP_SLOT_FLIGHT_FLAGS);
    }
}

// --- names and conditions ---

void DroneTransportEntity::setStationName(const uint8_t* bytes, int32_t length) {
    // An empty name is ignored, so a station that has a name cannot be made nameless this way.
    if (length <= 0) {
        return;
    }
    const int32_t kept = std::min(length, NAME_CAPACITY);
    // A station placed with a name is unnamed for searches until it is named here, even
    // with the same name.
    if (sameStationName(stationName, stationNameLength, bytes, kept) &&
        stationNameHash == droneStationNameHash(bytes, kept)) {
        return;
    }
    // The order matters: leave the map under the old hash, change name and hash, then enter it
    // under the new one. The other way round the old entry could no longer be found and would
    // stay.
    unlistByName();
    stationNameLength = copyStationName(stationName, bytes, kept);
    stationNameHash = droneStationNameHash(stationName.data(), stationNameLength);
    listByName();
    // Each ship leaves the queue in its callback: walk a copy.
    const std::deque<DroneTransportEntity*> ships = incomingQueue;
    for (DroneTransportEntity* ship : ships) {
        // These ships chose the station by its former name, so a queued one docks again and one in
        // the air turns back.
        ship->onTargetStationDemolishOrNameChangeCB();
    }
}

void DroneTransportEntity::setDestinationName(const uint8_t* bytes, int32_t length) {
    if (!hasDroneShip()) {
        return;
    }
    const int32_t kept = std::min(length, NAME_CAPACITY);
    if (sameStationName(destinationName, destinationNameLength, bytes, kept)) {
        return;
    }
    // A length of 0 clears the destination: the hash becomes 0 and a docked ship reports that it
    // has none. A ship already queued or in the air keeps its target, as targetStation is not
    // touched here.
    destinationNameLength = copyStationName(destinationName, bytes, kept);
    destinationNameHash = droneStationNameHash(destinationName.data(), destinationNameLength);
    // Lets the next docked tick search at once and not wait out the rest of the interval.
    targetRefreshTimer = 0;
}

void DroneTransportEntity::setLoadConditions(int32_t flags, uint8_t fillRatePercentage, int32_t seconds,
                                             uint8_t comparisonType) {
    // At least one of the two conditions must be switched on. One bad value refuses the whole set,
    // and the old conditions stay in force.
    if (!hasDroneShip() || (flags & 3) == 0 || fillRatePercentage > 100 || comparisonType > 1) {
        return;
    }
    loadConditionFlags = static_cast<uint8_t>(flags);
    loadCondition_fillRatePercentage = fillRatePercentage;
    loadCondition_seconds = seconds;
    loadCondition_comparisonType = comparisonType;
}

fpm DroneTransportEntity::getFillRate() const {
    int64_t sum = 0;
    for (const ItemBufferSlot& slot : itemBuffer_content) {
        // Empty slots add nothing, and the stack size check keeps the division below from dividing
        // by 0.
        if (slot.itemTemplate != nullptr && slot.itemCount != 0 && slot.itemTemplate->stackSize > 0) {
            sum += fpm_div(static_cast<fpm>(slot.itemCount) * QZ_FPM_BASE,
                           static_cast<fpm>(slot.itemTemplate->stackSize) * QZ_FPM_BASE);
        }
    }
    // The slots' fractions are combined into one rate in which QZ_FPM_BASE stands for 100 percent;
    // checkLoadConditions and populatePollingData both read it that way.
    return std::clamp<int64_t>(shipDivRounded(sum * QZ_FPM_BASE, 100000), 0, 1000000);
}

bool DroneTransportEntity::checkLoadConditions() const {
    // An empty ship never leaves, whatever time has passed.
    if (isEmpty()) {
        return false;
    }
    // A condition that is switched off counts as fulfilled, so in the final "and" it has no
    // effect. With neither bit set, any cargo is enough.
    const bool fillActive = (loadConditionFlags & 1) != 0;
    const bool timeActive = (loadConditionFlags & 2) != 0;
    const bool fillHolds =
        !fillActive || getFillRate() * 100 >= static_cast<int64_t>(loadCondition_fillRatePercentage) * QZ_FPM_BASE;
    // Whole seconds: 1799 ticks are 29 seconds and 1800 ticks are 30, so a limit of 30 holds from
    // tick 1800.
    const bool timeHolds =
        !timeActive || static_cast<int64_t>(ticksSinceDockedAtStartStation / 60) >= loadCondition_seconds;
    if (fillActive && timeActive && loadCondition_comparisonType != 0) {
        return fillHolds || timeHolds;
    }
    return fillHolds && timeHolds;
}

fpm DroneTransportEntity::tripEnergyNeeded() const {
    // The price of the next trip follows the ticks flown on the last one: 3600 ticks count as 60
    // seconds. A length of 0, before any flight, costs nothing, so a first trip needs no charge.
    const __int128 seconds = shipDivRounded(static_cast<int64_t>(previousFlightLengthInTicks) * QZ_FPM_BASE, 60);
    const __int128 perSecond = buildableObjectTemplate->typeSpecificData.droneTransportData.tripEnergyFactor_fpm;
    // Rounded half away from zero as fpm_mulRounded; a saved length or content beyond any
    // real trip saturates rather than overflows.
    const __int128 needed = (seconds * perSecond + QZ_FPM_BASE / 2) / QZ_FPM_BASE;
    return needed > std::numeric_limits<fpm>::max() ? std::numeric_limits<fpm>::max() : static_cast<fpm>(needed);
}

// --- the queue ---

void DroneTransportEntity::deRegisterDeliveryDrone(DroneTransportEntity* source) {
    // The ship may stand anywhere in the queue, not just at the front. Its own targetStation is
    // not changed here; the caller has to clear it.
    const auto found = std::find(incomingQueue.begin(), incomingQueue.end(), source);
    if (found != incomingQueue.end()) {
        incomingQueue.erase(found);
    } else {
        logWarning("DroneTransportEntity::deRegisterDeliveryDrone: source isn't part of deque!");
    }
    // The front may have changed, and with it whether there is anything for the output loaders to
    // take.
    refreshLoaderStates();
}

// Runs on the ship's station and breaks off its link to the target. Besides a demolished or
// renamed target, the ship's own station calls it when it is disabled or its cargo no longer meets
// the conditions.
void DroneTransportEntity::onTargetStationDemolishOrNameChangeCB() {
    if (targetStation != nullptr) {
        targetStation->deRegisterDeliveryDrone(this);
    }
    // Cleared after the deregistration, which still needs the pointer.
    targetStation = nullptr;
    if (droneState == DroneShipState::QUEUED) {
        droneState = DroneShipState::DOCKED;
        stationState = StationState::READY;
    } else if (droneState == DroneShipState::FLYING_OUT || droneState == DroneShipState::UNLOADING) {
        // The ship turns home with whatever cargo it still holds. Its slots stay locked for
        // players until it docks, where the RETURNING case of tickUpdate unlocks them.
        droneState = DroneShipState::RETURNING;
        stationState = StationState::RETURNING;
        // moveDroneShip steers by this stored heading and does not work it out itself, so each
        // change of direction has to set it anew.
        droneTargetRotationY = droneHeadingTowards(droneShipPosition, dockPoint());
    } else {
        logInfo("DroneTransportEntity::onTargetStationDemolishOrNameChangeCB called but droneState is {}", droneState);
    }
    targetRefreshTimer = 0;
}

void DroneTransportEntity::refreshLoaderStates() {
    if (hasDroneShip()) {
        // A ship station takes items in until its ship departs and never gives any out.
        loaderInterface.setInputLoaderState(droneState < DroneShipState::FLYING_OUT);
        loaderInterface.setOutputLoaderState(false);
    } else {
        loaderInterface.setInputLoaderState(false);
        // A receiving station gives items out just while the front ship is unloading. This reads
        // that ship's state, so the ship must set its state before it calls here.
        loaderInterface.setOutputLoaderState(!incomingQueue.empty() &&
                                             incomingQueue.front()->droneState == DroneShipState::UNLOADING);
    }
}

// --- loaders ---

bool DroneTransportEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    // Once the ship is away its slots travel with it, so nothing may be loaded at home.
    if (itemTemplate == nullptr || !hasDroneShip() || droneState >= DroneShipState::FLYING_OUT) {
        return false;
    }
    for (ItemBufferSlot& slot : itemBuffer_content) {
        if (slot.roomFor(itemTemplate) > 0) {
            // The first slot with room decides the answer; later slots are not tried even if the
            // item could not be added.
            return slot.addItems(itemTemplate, 1, false) == 1;
        }
    }
    return false;
}

bool DroneTransportEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    if (itemTemplate == nullptr || hasDroneShip() || incomingQueue.empty() ||
        incomingQueue.front()->droneState != DroneShipState::UNLOADING) {
        return false;
    }
    // The receiving station has no stock of its own to offer: the items come straight out of the
    // slots of the visiting ship's station.
    const auto& slots = incomingQueue.front()->itemBuffer_content;
    return std::any_of(slots.begin(), slots.end(), [&](const ItemBufferSlot& slot) {
        return slot.itemTemplate != nullptr && slot.itemTemplate->id == itemTemplate->id && slot.itemCount > 0;
    });
}

ItemTemplate* DroneTransportEntity::loader_getRemovableItem() {
    if (hasDroneShip() || incomingQueue.empty() || incomingQueue.front()->droneState != DroneShipState::UNLOADING) {
        return nullptr;
    }
    // Slots are offered in order, so an earlier slot is emptied before a later one.
    for (const ItemBufferSlot& slot : incomingQueue.front()->itemBuffer_content) {
        if (slot.itemCount > 0) {
            return slot.itemTemplate;
        }
    }
    return nullptr;
}

void DroneTransportEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    // The check also guarantees a queue that is not empty and a template that is not null, which
    // the loop below uses without testing again.
    if (!loader_canRemoveItem(itemTemplate)) {
        return;
    }
    for (ItemBufferSlot& slot : incomingQueue.front()->itemBuffer_content) {
        if (slot.itemTemplate != nullptr && slot.itemTemplate->id == itemTemplate->id && slot.itemCount > 0) {
            slot.removeItems(1);
            return;
        }
    }
}

// --- the tick ---

void DroneTransportEntity::writeRenderData() {
    if (!shipRenderSlot.isAssigned()) {
        return;
    }
    const float home = shipDistance(droneShipPosition, dockPoint());
    const float last = shipDistance(droneShipPosition, lastTargetDockingPosition);
    // Docked, queued and unloading ships count as near; just the two flight states work it out
    // from distances.
    bool nearDock = true;
    if (stationState == StationState::FLYING_TO_TARGET) {
        // The end being left counts within 5 blocks, the end being approached within 30. A ship 20
        // blocks from home is therefore near on its return, but not on its way out unless the
        // target is within 30. The distances include height.
        nearDock = home < 5.0f || last < 30.0f;
    } else if (stationState == StationState::RETURNING) {
        nearDock = last < 5.0f || home < 30.0f;
    }
    const uint16_t flags = static_cast<uint16_t>((nearDock ? SHIP_RENDER_NEAR_DOCK : 0) |
                                                 (droneShipMovedHorizontallyLastTick ? SHIP_RENDER_MOVED : 0));
    shipRenderSlot.updateRenderData(droneShipPosition, droneShipOrientation, flags);
}

bool DroneTransportEntity::holdTakeOffColumn() {
    // Answers true at once when the station has left the waiting state, so the column is looked
    // for just once in its life.
    if (stationState != StationState::WAITING_FOR_TAKE_OFF_COLUMN) {
        return true;
    }
    if (takeOffArea == nullptr) {
        // Checking the space above costs a query of the world, so it runs only when the timer has
        // reached 0.
        if (reserveAreaTimer != 0) {
            --reserveAreaTimer;
            return false;
        }
        // Set before the probe, so that each failed attempt below waits out a full interval.
        reserveAreaTimer = TAKE_OFF_PROBE_INTERVAL_TICKS;
        const AABB* highest = nullptr;
        int32_t top = -2000;
        for (const AABB* box = &aabb; box != nullptr; box = box->next) {
            // Looks for the highest of the building's boxes; among boxes of equal height the first
            // in the chain stays.
            if (box->y2 > top) {
                top = box->y2;
                highest = box;
            }
        }
        // With a top of 250 a column 6 blocks high is reserved. With a top of 255 or more, one
        // block or less is left, and the station gets ready without a reservation.
        if (highest != nullptr && SHIP_WORLD_TOP - top > 1) {
            if (buildingManager == nullptr) {
                return false;
            }
            AABB column;
            column.set(highest->x, top, highest->z, highest->wx, SHIP_WORLD_TOP - top, highest->wz);
            // Anything in the column keeps the station waiting until a later probe finds it free.
            if (buildingManager->getOccupancyFlagsForAABB(column, nullptr) != 0) {
                return false;
            }
            takeOffArea = buildingManager->reserveArea(column);
            if (takeOffArea == nullptr) {
                return false;
            }
        }
    }
    // Reached with a column just reserved, with one restored from a savegame, or with none needed.
    stationState = StationState::READY;
    return true;
}

void DroneTransportEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    if (hasDroneShip()) {
        // Written before the ship moves, so what is drawn is the position at the start of the
        // tick.
        writeRenderData();
    }
    const fpm satisfaction = powerSatisfactionOf(powerConsumerManager);
    PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get();
    if (buildableObjectTemplate->energyDemand_kjPerTick_fpm > 0 && consumer != nullptr) {
        // The station's base demand is drawn on each tick, also while it waits for its column or
        // is disabled. Charging for a trip comes on top in preCharge.
        consumer->consumeEnergy(buildableObjectTemplate->energyDemand_kjPerTick_fpm);
    }
    // A station without a ship is done here; what else happens to it is driven by arriving ships
    // and by its loaders.
    if (!holdTakeOffColumn() || !hasDroneShip()) {
        return;
    }
    switch (droneState) {
        case DroneShipState::DOCKED:
            tickDocked(satisfaction);
            break;
        case DroneShipState::QUEUED:
            // Being at the front is the permission to take off: one ship at a time is on its way
            // to a station, and the others wait at their own docks.
            if (targetStation != nullptr && !targetStation->incomingQueue.empty() &&
                targetStation->incomingQueue.front() == this) {
                setSlotFlags(true);
                // Counted afresh from here over the way out and the way back, to price the next
                // trip.
                previousFlightLengthInTicks = 0;
                // The stored charge is spent in full at take-off; searchTarget has already made
                // sure that it was enough.
                preChargedPower_kj_fpm = 0;
                droneState = DroneShipState::FLYING_OUT;
                stationState = StationState::FLYING_TO_TARGET;
                droneTargetRotationY = droneHeadingTowards(droneShipPosition, targetStation->dockPoint());
                // Must follow the change of state, which is what closes the input loaders.
                refreshLoaderStates();
            }
            break;
        case DroneShipState::FLYING_OUT:
            if (targetStation != nullptr && moveDroneShip(targetStation->dockPoint())) {
                droneState = DroneShipState::UNLOADING;
                stationState = StationState::UNLOADING;
                // The target opens its output loaders now that its front ship is unloading.
                targetStation->refreshLoaderStates();
            }
            break;
        case DroneShipState::UNLOADING:
            if (isEmpty()) {
                if (targetStation != nullptr) {
                    // Frees the front of the queue, so the next ship sees itself there in its own
                    // tick and takes off.
                    targetStation->deRegisterDeliveryDrone(this);
                }
                targetStation = nullptr;
                droneState = DroneShipState::RETURNING;
                stationState = StationState::RETURNING;
                droneTargetRotationY = droneHeadingTowards(droneShipPosition, dockPoint());
            }
            break;
        case DroneShipState::RETURNING:
            if (moveDroneShip(dockPoint())) {
                // Back at the dock: players may use the slots again, the waiting time starts from
                // 0, and the input loaders open once the state is set.
                setSlotFlags(false);
                droneState = DroneShipState::DOCKED;
                stationState = StationState::READY;
                ticksSinceDockedAtStartStation = 0;
                refreshLoaderStates();
            }
            break;
        default:
            break;
    }
}

void DroneTransportEntity::tickDocked(fpm satisfaction) {
    // Counts on while the station is disabled or lacks its foundation, so that time also goes
    // towards the time condition.
    ++ticksSinceDockedAtStartStation;
    if (isEnabled == 0 || isMissingFoundation != 0) {
        return;
    }
    // Charges before any look at the destination, so a ship without one is already prepared when
    // it gets its name.
    preCharge(satisfaction);
    if (destinationNameHash == 0) {
        stationState = StationState::NO_DESTINATION;
        return;
    }
    // Between two searches stationState keeps the result of the last one.
    if (targetRefreshTimer > 0) {
        --targetRefreshTimer;
        return;
    }
    searchTarget();
}

void DroneTransportEntity::preCharge(fpm satisfaction) {
    const fpm needed = tripEnergyNeeded();
    if (preChargedPower_kj_fpm >= needed) {
        return;
    }
    // Per tick from per second, rounded to the nearest: 100 gives 130 / 60 = 2, and 89 gives 119 /
    // 60 = 1.
    const auto rate = static_cast<fpm>(
        (buildableObjectTemplate->typeSpecificData.droneTransportData.chargeRatePerSecond_fpm + 30) / 60);
    // Never more than what is missing, and at least 1, so that a rate which rounds to 0 still gets
    // the ship charged in the end.
    const fpm charge = std::max<fpm>(1, std::min(rate, needed - preChargedPower_kj_fpm));
    if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
        consumer->consumeEnergy(charge);
    }
    // The full charge is requested even when power is short, but just the satisfied share is
    // stored. Without any power nothing is stored; with very little, the floor of 1 still brings
    // progress.
    if (satisfaction >= 1) {
        preChargedPower_kj_fpm += std::max<fpm>(1, fpm_mul(charge, satisfaction));
    }
}

void DroneTransportEntity::searchTarget() {
    // Set first, so each way out of this search waits for the interval before the next one.
    targetRefreshTimer = TARGET_SEARCH_INTERVAL_TICKS;
    const auto& stations = stationsByName();
    DroneTransportEntity* best = nullptr;
    // Starts at the lowest id under this hash and stops at the first entry with another hash.
    for (auto it = stations.lower_bound({destinationNameHash, 0});
         it != stations.end() && it->first.first == destinationNameHash; ++it) {
        DroneTransportEntity* station = it->second;
        // Stations still waiting for their column cannot receive ships. The comparison is strict,
        // so with queues of 2, 1 and 1 the second station is chosen, and a tie goes to the lower
        // id on each peer.
        if (station->stationState != StationState::WAITING_FOR_TAKE_OFF_COLUMN &&
            (best == nullptr || station->incomingQueue.size() < best->incomingQueue.size())) {
            best = station;
        }
    }
    if (best == nullptr) {
        stationState = StationState::NO_DESTINATION_STATION;
        return;
    }
    // The order of these checks decides what the player is shown: a missing station first, then a
    // missing charge, then unmet load conditions.
    if (preChargedPower_kj_fpm < tripEnergyNeeded()) {
        stationState = StationState::CHARGING;
        return;
    }
    if (!checkLoadConditions()) {
        stationState = StationState::LOAD_CONDITIONS_NOT_MET;
        return;
    }
    if (std::find(best->incomingQueue.begin(), best->incomingQueue.end(), this) != best->incomingQueue.end()) {
        logWarning("");
    }
    // Both sides of the link are set together. The ship does not take off yet, even in an empty
    // queue; the QUEUED case of a later tick sees to that.
    best->incomingQueue.push_back(this);
    targetStation = best;
    // Kept beyond the end of the link, so rendering and the distance display have a point to
    // measure from when targetStation is gone.
    lastTargetDockingPosition = best->dockPoint();
    droneState = DroneShipState::QUEUED;
    stationState = StationState::QUEUED;
}

void DroneTransportEntity::turnBy(float degrees) {
    droneShipOrientation = droneShipOrientation * eulerDegreesToQuaternion(0.0f, degrees, 0.0f);
}

// One tick of the ship's flight, counted for the price of the next trip; answers true once it is
// at the target. Unlike moveDroneTowardsTarget it turns while it climbs, steers by the stored
// droneTargetRotationY, and needs neither a final turn nor a permission to descend.
bool DroneTransportEntity::moveDroneShip(const Float3& target) {
    const auto& data = buildableObjectTemplate->typeSpecificData.droneTransportData;
    // Despite the name of the field, this one speed serves climbing, level flight and descent.
    const float step = data.verticalSpeedPerSecond / SHIP_TICKS_PER_SECOND;
    const float turn = data.turnRatePerSecond / SHIP_TICKS_PER_SECOND;
    const float heading = quaternionToEulerDegrees(droneShipOrientation).y;
    ++previousFlightLengthInTicks;
    // Reset each tick and set again just by level flight, so climbing, turning and descending do
    // not show as movement.
    droneShipMovedHorizontallyLastTick = false;
    Float3& p = droneShipPosition;
    const bool overTarget =
        !(std::fabs(target.x - p.x) > DRONE_ARRIVAL_TOLERANCE) && !(std::fabs(target.z - p.z) > DRONE_ARRIVAL_TOLERANCE);
    const float headingError = std::fabs(droneTargetRotationY - heading);
    if (!overTarget) {
        if (std::fabs(p.y - CRUISING_HEIGHT) > DRONE_ARRIVAL_TOLERANCE) {
            const float move = std::min(std::fabs(p.y - CRUISING_HEIGHT), step);
            p.y = CRUISING_HEIGHT > p.y ? p.y + move : p.y - move;
            // Turning during the climb saves time: what is left of the turn at cruising height is
            // done hovering, before level flight begins.
            if (headingError > DRONE_HEADING_TOLERANCE) {
                turnBy(std::min(headingError, turn));
            }
            return false;
        }
        if (headingError > DRONE_HEADING_TOLERANCE) {
            turnBy(std::min(headingError, turn));
            return false;
        }
        droneFlyLevel(p, CRUISING_HEIGHT, step, target);
        droneShipMovedHorizontallyLastTick = true;
        return false;
    }
    // Over the target just the height counts; the ship lands with the heading it flew with.
    if (std::fabs(p.y - target.y) <= DRONE_ARRIVAL_TOLERANCE) {
        return true;
    }
    const float move = std::min(std::fabs(p.y - target.y), step);
    p.y = target.y > p.y ? p.y + move : p.y - move;
    return false;
}

// --- hash and polling ---

uint64_t DroneTransportEntity::calculateHash_entitySpecific() {
    // Peers compare this value, so the order of the steps must be the same for all. It covers what
    // decides the station's behaviour, such as states, timers, queue and charge; the ship's float
    // position and orientation are not part of it.
    uint64_t h = 0;
    h = shipHashStep(h, stationState);
    h = shipHashStep(h, signExtended(stationNameLength));
    h = shipHashStep(h, stationNameHash);
    h = shipHashStep(h, signExtended(destinationNameLength));
    h = shipHashStep(h, destinationNameHash);
    for (const ItemBufferSlot& slot : itemBuffer_content) {
        h += slot.calculateHash();
    }
    h = shipHashStep(h, takeOffArea != nullptr ? takeOffArea->id : 0);
    h = shipHashStep(h, signExtended(reserveAreaTimer));
    h = shipHashStep(h, droneState);
    // The order of the queue goes into the hash, because the front decides which ship flies.
    for (const DroneTransportEntity* ship : incomingQueue) {
        h = shipHashStep(h, ship->id);
    }
    h = shipHashStep(h, targetStation != nullptr ? targetStation->id : 0);
    h = shipHashStep(h, loadConditionFlags);
    h = shipHashStep(h, loadCondition_fillRatePercentage);
    h = shipHashStep(h, signExtended(loadCondition_seconds));
    h = shipHashStep(h, loadCondition_comparisonType);
    h = shipHashStep(h, signExtended(targetRefreshTimer));
    h = shipHashStep(h, ticksSinceDockedAtStartStation);
    h = shipHashStep(h, previousFlightLengthInTicks);
    return shipHashStep(h, static_cast<uint64_t>(preChargedPower_kj_fpm));
}

void DroneTransportEntity::populatePollingData(DroneTransportPollingData* record, ItemBufferPollingData* entries,
                                               int32_t entryCount) {
    populateBuildingPollingHeader(*this, powerConsumerManager.powerConsumer.get(), record->header);
    record->stationState = stationState;
    record->stationNameHash = stationNameHash;
    record->destinationNameHash = destinationNameHash;
    // Cleared first because the branches below set them just in some states.
    record->shipDistance = 0.0f;
    record->receiverState = 0;
    const std::array<ItemBufferSlot, SLOT_COUNT>* shown = nullptr;
    if (hasDroneShip()) {
        shown = &itemBuffer_content;
        if (stationState == StationState::RETURNING) {
            record->shipDistance = shipDistance(droneShipPosition, dockPoint());
        } else if (stationState == StationState::FLYING_TO_TARGET) {
            // The fallback covers a ship whose target is already gone.
            record->shipDistance = shipDistance(
                droneShipPosition, targetStation != nullptr ? targetStation->dockPoint() : lastTargetDockingPosition);
        }
        record->loadCondition_seconds = loadCondition_seconds;
        record->loadConditionFlags = loadConditionFlags;
        record->loadCondition_fillRatePercentage = loadCondition_fillRatePercentage;
        record->loadCondition_comparisonType = loadCondition_comparisonType;
        // Worked out just when the fill condition is on; fractions of a percent are cut off.
        record->fillRatePercent =
            (loadConditionFlags & 1) != 0 ? static_cast<uint8_t>(getFillRate() * 100 / QZ_FPM_BASE) : 0;
    } else {
        const DroneTransportEntity* first = incomingQueue.empty() ? nullptr : incomingQueue.front();
        // 3 is a station waiting for its column, 2 a ship unloading, 1 a front ship not yet there,
        // and 0 an empty queue.
        if (stationState == StationState::WAITING_FOR_TAKE_OFF_COLUMN) {
            record->receiverState = 3;
        } else if (first != nullptr) {
            record->receiverState = first->droneState == DroneShipState::UNLOADING ? 2 : 1;
        }
        if (first != nullptr) {
            // A receiving station shows the cargo of the ship at the front, since it is that
            // ship's slots its loaders empty.
            shown = &first->itemBuffer_content;
            if (first->droneState != DroneShipState::UNLOADING) {
                record->shipDistance = shipDistance(first->droneShipPosition, dockPoint());
            }
        }
    }
    record->ticksSinceDockedAtStartStation = ticksSinceDockedAtStartStation;
    record->preChargedPower_kj_fpm = preChargedPower_kj_fpm;
    record->tripEnergyNeeded_kj_fpm = tripEnergyNeeded();
    // The record is already complete at this point; a wrong array size leaves just the slot
    // entries unfilled.
    if (entryCount != static_cast<int32_t>(SLOT_COUNT)) {
        logError("DroneTransportEntity::populatePollingData: invalid item buffer array size, needs to be {}!",
                 SLOT_COUNT);
        return;
    }
    if (shown != nullptr && entries != nullptr) {
        for (size_t i = 0; i < SLOT_COUNT; ++i) {
            entries[i] = (*shown)[i].toPollingData();
        }
    }
}

// --- savegame ---

void DroneTransportEntity::fillSavegameRecord(DroneTransportEntityData& record) {
    populateBuildableEntityData(record);
    record.vec_lfb.push_back({loaderInterface.inputLoaderState != 0, loaderInterface.outputLoaderState != 0});
    record.itemBuffer_content.vec_slots.resize(SLOT_COUNT);
    for (size_t i = 0; i < SLOT_COUNT; ++i) {
        itemBuffer_content[i].toSavegame(record.itemBuffer_content.vec_slots[i]);
    }
    DroneTransportSaved::Fields::copy(record, *this);
    record.vec_stationName.assign(stationName.begin(), stationName.end());
    record.stationNameLength = stationNameLength;
    record.vec_destinationName.assign(destinationName.begin(), destinationName.end());
    record.destinationNameLength = destinationNameLength;
    // Pointers are saved as ids, with 0 for none.
    record.reservedAreaId = takeOffArea != nullptr ? takeOffArea->id : 0;
    record.reserveAreaTimer = static_cast<uint32_t>(reserveAreaTimer);
    // Written as x, y, z, w; initFromSavegame reads the four numbers back in this order.
    record.droneShipOrientation = {droneShipOrientation.x, droneShipOrientation.y, droneShipOrientation.z,
                                   droneShipOrientation.w};
    record.vec_incomingDronesEntityIds.clear();
    // Front first, so the same ship is served next after loading.
    for (const DroneTransportEntity* ship : incomingQueue) {
        record.vec_incomingDronesEntityIds.push_back(ship->id);
    }
    record.targetStationEntityId = targetStation != nullptr ? targetStation->id : 0;
    // The setter's int32 kept bit for bit.
    record.loadCondition_seconds = static_cast<uint32_t>(loadCondition_seconds);
}

void DroneTransportEntity::initFromSavegame(const BuildableEntityData& common) {
    const auto* record = dynamic_cast<const DroneTransportEntityData*>(&common);
    if (record == nullptr) {
        return;
    }
    const std::vector<ItemBufferSlotData>& savedSlots = record->itemBuffer_content.vec_slots;
    // Surplus saved slots are dropped, and slots the savegame lacks stay as they are.
    const size_t slots = std::min(savedSlots.size(), SLOT_COUNT);
    for (size_t i = 0; i < slots; ++i) {
        itemBuffer_content[i].initFromSavegame(savedSlots[i]);
    }
    // The ship's flight squares its coordinates: a saved coordinate or heading out of the
    // flight's range is refused, and the dock's coordinate, a heading of 0 or the default
    // last docking point stands in its place.
    DroneTransportSaved::Fields::copy(*this, *record);
    // The default is written after the bulk copy and before the check, so that a refused value
    // from the copy cannot survive.
    droneShipPosition = dockPoint();
    takeSavedPoint(droneShipPosition, record->droneShipPosition, DRONE_FLIGHT_VALUE_LIMIT,
                   "drone-ship station droneShipPosition", id);
    droneTargetRotationY = 0.0f;
    takeSavedValue(droneTargetRotationY, record->droneTargetRotationY, -DRONE_FLIGHT_VALUE_LIMIT,
                   DRONE_FLIGHT_VALUE_LIMIT, "drone-ship station droneTargetRotationY", id);
    lastTargetDockingPosition = DroneTransportSaved{}.lastTargetDockingPosition;
    takeSavedPoint(lastTargetDockingPosition, record->lastTargetDockingPosition, DRONE_FLIGHT_VALUE_LIMIT,
                   "drone-ship station lastTargetDockingPosition", id);
    // The saved length is capped by the bytes that are really there before copyStationName caps it
    // by the capacity, so a length of 200 over 50 bytes reads 50.
    stationNameLength = copyStationName(stationName, record->vec_stationName.data(),
                                        std::min<int64_t>(record->stationNameLength,
                                                          static_cast<int64_t>(record->vec_stationName.size())));
    destinationNameLength = copyStationName(destinationName, record->vec_destinationName.data(),
                                            std::min<int64_t>(record->destinationNameLength,
                                                              static_cast<int64_t>(record->vec_destinationName.size())));
    if (record->reservedAreaId != 0 && buildingManager != nullptr) {
        takeOffArea = buildingManager->getReservedAreaById(record->reservedAreaId);
        if (takeOffArea == nullptr) {
            logError("DroneTransportEntity::initFromSavegame: invalid reserved area {}", record->reservedAreaId);
        }
    }
    // The station never waits longer between two probes.
    reserveAreaTimer = static_cast<int32_t>(
        std::min<uint32_t>(record->reserveAreaTimer, static_cast<uint32_t>(TAKE_OFF_PROBE_INTERVAL_TICKS)));
    // A rotation the ship could not turn by keeps the built one.
    const std::array<float, 4>& q = record->droneShipOrientation;
    // The squared length settles it in one number: a NaN or an infinity in any part makes it not
    // finite, and four zeros make it 0.
    const float norm = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (std::isfinite(norm) && norm > 0.0f) {
        droneShipOrientation = {q[0], q[1], q[2], q[3]};
    } else {
        logError("savegame: orientation of drone-ship station {} refused", id);
    }
    loadCondition_seconds = static_cast<int32_t>(record->loadCondition_seconds);
    restoreLoaderStates(common, "DroneTransportEntity", *this, loaderInterface.inputLoaderState,
                        loaderInterface.outputLoaderState);
    registerRenderSlot();
    // Comes after the name and id are in place. The queue and the target have to wait for
    // finalizeSavegameLoad, since the stations they name may not be loaded yet.
    listByName();
}

void DroneTransportEntity::finalizeSavegameLoad(const DroneTransportEntityData& record) {
    // Each side of a link is restored from its own record: the queue from the receiving station's,
    // targetStation from the ship's. Ids that lead nowhere are logged and skipped, and the rest
    // keep their order.
    for (const uint64_t shipId : record.vec_incomingDronesEntityIds) {
        BuildableEntity* entity = buildingManager != nullptr ? buildingManager->getEntityById(shipId) : nullptr;
        if (entity == nullptr) {
            logError("DroneTransportEntity::finalizeSavegameLoad: invalid incoming station.");
            continue;
        }
        auto* ship = dynamic_cast<DroneTransportEntity*>(entity);
        // Only ship stations queue; anything else would be flown as one.
        if (ship == nullptr || !ship->hasDroneShip()) {
            logError("DroneTransportEntity::finalizeSavegameLoad: invalid incoming station.");
            continue;
        }
        incomingQueue.push_back(ship);
    }
    if (record.targetStationEntityId != 0) {
        BuildableEntity* entity =
            buildingManager != nullptr ? buildingManager->getEntityById(record.targetStationEntityId) : nullptr;
        // The cast answers null both for an id without an entity and for an entity that is no such
        // station.
        targetStation = dynamic_cast<DroneTransportEntity*>(entity);
        if (targetStation == nullptr) {
            logError("DroneTransportEntity::finalizeSavegameLoad: target station invalid");
        }
    }
    // A ship on a trip without a target would wait or fly towards nothing: it turns home.
    if (targetStation == nullptr && droneState >= DroneShipState::QUEUED && droneState <= DroneShipState::UNLOADING) {
        // A queued ship goes back to docked, and one flying out or unloading starts its return.
        onTargetStationDemolishOrNameChangeCB();
    }
}

// --- the kind's row ---

void DroneTransportEntity::afterLoad(const KindProcs& kind, LoadedRecords records) {
    // A second pass over the loaded stations, because the ids in one record can name any other
    // station.
    forEachLoaded<DroneTransportEntity, DroneTransportEntityData>(
        kind, records,
        [](DroneTransportEntity& station, const DroneTransportEntityData& record) { station.finalizeSavegameLoad(record); });
}
