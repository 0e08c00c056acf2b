/*
 * Builds an elevator around a first station, runs its cabin tick by tick and takes the whole
 * elevator apart again. Calls wait in moveQueue until an idle tick hands the front one to
 * requestMove, which sets target, direction and the MOVING state. moveCabin then closes the doors,
 * travels in whole slots, opens the doors and leaves the state IDLE or CONSTRUCTION. Events, hash
 * and polling record read the same fields the tick changes, so they show the state as the last
 * step left it.
 */
#include "transport/ElevatorSegment.h"

#include <algorithm>
#include <cstdlib>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/PollingManager.h"
#include "items/QuorInventory.h"
#include "power/PowerLine.h"
#include "templates/BuildableObjectTemplate.h"
#include "transport/ElevatorStationEntity.h"
#include "world/Chunk.h"

namespace {

constexpr uint64_t ELEVATOR_STRUCTURE_HASH_FACTOR = 253905052;
// The game-object update of a station whose elevator changed its state.
constexpr uint64_t ELEVATOR_STATE_UPDATE = 7;

}  // namespace

bool ElevatorSegment::demolishIntoScratch(BuildableEntity* entity) {
    QuorInventory scratch;
    scratch.addSlots(ElevatorSegment::SCRATCH_SLOTS);
    return buildingManager->demolishBuildable(entity, nullptr, &scratch, false);
}

ElevatorSegment::ElevatorSegment() = default;

// The shaft starts as exactly the levels of this one station, with the cabin resting at its
// bottom. A station at y 10 that is 4 high gives the inclusive bounds 10 and 13 and a cabin
// position of 10 * 12000 = 120000 slots.
ElevatorSegment* ElevatorSegment::createFromStation(ElevatorStationEntity& station) {
    auto* segment = new ElevatorSegment();
    segment->id = makeEntityId(EntityIdTag::ELEVATOR_SEGMENT);
    segment->brakingDistance = elevatorBrakingDistance();
    segment->segmentOrientation = station.orientationY;
    segment->anchoredChunk = station.anchoredChunk;
    // The vertical extent stays out of the box because it is kept in boundsLower and boundsUpper.
    segment->xzAABB.set(station.aabb.x, 0, station.aabb.z, station.aabb.wx, 0, station.aabb.wz);
    segment->boundsUpper = station.aabb.y + station.aabb.wy - 1;
    segment->boundsLower = station.aabb.y;
    segment->stationTemplate = station.buildableObjectTemplate;
    segment->structureTemplate = structureTemplateOf(*station.buildableObjectTemplate);
    segment->vec_stations.push_back(&station);
    segment->map_stationsById[station.id] = &station;
    segment->cabinSlotPosition = station.aabb.y * slotsPerBlock;
    // Target equal to position means a cabin at rest.
    segment->cabinSlotTargetPosition = segment->cabinSlotPosition;
    segment->cabin_lastStationTargetId = station.id;
    // Registration reads id and anchoredChunk, so both must be set by now.
    segment->registerEverywhere();
    return segment;
}

BuildableObjectTemplate* ElevatorSegment::structureTemplateOf(const BuildableObjectTemplate& stationTemplate) {
    BuildableObjectTemplate* structure = stationTemplate.typeSpecificData.elevatorStationData.segmentTemplate;
    // A missing template is logged and falls through to the last return, which hands back that
    // same null. The wrong type needs its own return because the pointer is not null there.
    if (structure == nullptr) {
        logError("ElevatorSegment: station template {} names no structure template", stationTemplate.identifier);
    } else if (structure->typeCode != BuildableTypeCode::MANAGED_GENERIC) {
        logError("ElevatorSegment: structure template {} is not a managed generic building", structure->identifier);
        return nullptr;
    }
    return structure;
}

void ElevatorSegment::registerEverywhere() {
    // A segment without a chunk still enters the manager's map under its id, but
    // anchoredChunkVisible then stays false for it.
    if (anchoredChunk != nullptr) {
        anchoredChunk->registerElevatorSegment(this);
    }
    buildingManager->map_elevatorSegments[id] = this;
}

bool ElevatorSegment::anchoredChunkVisible() const {
    return anchoredChunk != nullptr && anchoredChunk->isVisible == 1;
}

int32_t ElevatorSegment::stationTemplateHeight() const {
    return stationTemplate != nullptr ? stationTemplate->size.y : 1;
}

// --- chunk visibility and events ---

void ElevatorSegment::pushSegmentEvent(uint8_t visible) const {
    PollingManager::pushElevatorSegmentEvent(id, xzAABB.x, xzAABB.z, xzAABB.wx, xzAABB.wz,
                                             stationTemplate != nullptr ? stationTemplate->runningIdx_all : 0,
                                             cabinSlotPosition, segmentOrientation, visible);
}

void ElevatorSegment::sendVisibleEvents(uint8_t) {
    pushSegmentEvent(1);
    // Forced, so the render data follows the event without depending on the chunk's visible flag
    // at this moment.
    sendRenderData(true);
}

void ElevatorSegment::sendInvisibleEvents(uint8_t) {
    pushSegmentEvent(0);
}

void ElevatorSegment::sendRenderData(bool force) const {
    if (!force && !anchoredChunkVisible()) {
        return;
    }
    const ElevatorStationEntity* highest = nullptr;
    const ElevatorStationEntity* lowest = nullptr;
    // Both start values lie far outside the world's levels, so the first station replaces both.
    // The strict comparisons keep the station that joined first on equal heights, a single station
    // is both highest and lowest, and with no stations both ids go out as 0.
    int32_t highestHeight = -10000000;
    int32_t lowestHeight = 10000000;
    for (const ElevatorStationEntity* station : vec_stations) {
        if (station->stationHeight > highestHeight) {
            highestHeight = station->stationHeight;
            highest = station;
        }
        if (station->stationHeight < lowestHeight) {
            lowestHeight = station->stationHeight;
            lowest = station;
        }
    }
    // The lower bound fills the high 32 bits and the upper bound the low 32; bounds 10 and 13 give
    // 0x0000000A0000000D. The casts through uint32_t keep a sign extension of one half from
    // spilling into the other.
    const uint64_t bounds =
        (static_cast<uint64_t>(static_cast<uint32_t>(boundsLower)) << 32) | static_cast<uint32_t>(boundsUpper);
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::ELEVATOR_SEGMENT_RENDER, id, bounds,
                                              highest != nullptr ? highest->id : 0, lowest != nullptr ? lowest->id : 0);
}

void ElevatorSegment::sendStateChangedEvents() const {
    if (!anchoredChunkVisible()) {
        return;
    }
    for (size_t i = 0; i < vec_stations.size(); ++i) {
        PollingManager::pushGameObjectUpdateEvent(ELEVATOR_STATE_UPDATE, id, 0, 0, 0);
    }
}

// --- the tick and the cabin ---

void ElevatorSegment::lockstep_tickUpdate(uint64_t* runningHash) {
    switch (state) {
        case ElevatorState::IDLE:
            // The pause runs out before the queue is looked at. After a move sets 240 ticks, the
            // next 240 idle ticks only count down and the one after them takes the first call.
            if (idleTimerTicks > 0) {
                --idleTimerTicks;
            } else if (!moveQueue.empty()) {
                ElevatorStationEntity* next = moveQueue.front();
                // The call leaves the queue before requestMove judges it. One that is dropped,
                // such as a call to the cabin's own level, is therefore used up, and the next call
                // gets its turn on the following tick.
                moveQueue.erase(moveQueue.begin());
                requestMove(next->stationHeight, false, next);
            }
            break;
        case ElevatorState::MOVING:
            moveCabin();
            break;
        case ElevatorState::CONSTRUCTION:
            constructionTick();
            break;
        default:
            break;
    }
    // Hashed after the state's work, so the sum covers the result of this tick.
    if (isSelectedForTickHash(id)) {
        *runningHash += calculateHash();
    }
}

void ElevatorSegment::enqueueStation(ElevatorStationEntity* station) {
    if (state == ElevatorState::CONSTRUCTION) {
        return;
    }
    // Duplicates are found by id among the waiting calls only. The station being served has
    // already left the queue and can be queued again.
    for (const ElevatorStationEntity* queued : moveQueue) {
        if (queued->id == station->id) {
            return;
        }
    }
    moveQueue.push_back(station);
}

void ElevatorSegment::requestMove(int32_t height, bool constructionOverride, ElevatorStationEntity* targetStation) {
    if (state == ElevatorState::MOVING || (state == ElevatorState::CONSTRUCTION && !constructionOverride)) {
        return;
    }
    const int32_t target = height * slotsPerBlock;
    // A height names the bottom level of the cabin's stop, so a whole station must fit above it.
    // With bounds 10 to 29 and stations 4 high, the highest accepted height is 29 - 4 + 1 = 26,
    // covering 26 to 29.
    if (target == cabinSlotPosition || height < boundsLower || height > boundsUpper - stationTemplateHeight() + 1) {
        return;
    }
    cabinSlotTargetPosition = target;
    cabinState = CabinState::STARTING;
    cabinSpeed = 0;
    state = ElevatorState::MOVING;
    cabin_lastMoveWasConstructionOverride = constructionOverride;
    cabinTotalTravelDistanceInSlots = std::abs(target - cabinSlotPosition);
    // Direction and total distance are fixed here for the whole move, as moveCabin needs them
    // after the position has changed.
    cabin_movingUp = cabinSlotPosition < target;
    // Finds the station whose door has to close before departure. moveCabin clears the pointer
    // once that door is shut; if no station stands at the cabin's level, it is left as it is.
    const int32_t level = cabinSlotPosition / slotsPerBlock;
    for (const auto& [stationId, station] : map_stationsById) {
        if (station->stationHeight == level) {
            stationEntity_cabinStart = station;
            break;
        }
    }
    // A null target is allowed: no station door opens on arrival and the last target id becomes 0.
    stationEntity_cabinTarget = targetStation;
    cabin_lastStationTargetId = targetStation != nullptr ? targetStation->id : 0;
    sendStateChangedEvents();
}

// Each call is one tick of a move. The cabin states are tested in sequence rather than
// exclusively, so a tick can go from STARTING to BRAKING and already move at the reduced speed.
void ElevatorSegment::moveCabin() {
    if (cabinState == CabinState::STARTING) {
        // The cabin door closes before the station door. From 1000 at 11 per tick it takes 91
        // ticks, the last one covering the remaining 10.
        if (cabinDoor_slotPosition > 0) {
            cabinDoor_slotPosition = std::max(0, cabinDoor_slotPosition - cabinDoorSpeed);
            return;
        }
        if (stationEntity_cabinStart != nullptr) {
            ElevatorStationEntity& start = *stationEntity_cabinStart;
            start.stationDoor_slotPosition = std::max(0, start.stationDoor_slotPosition - start.stationDoorSpeed);
            // The tick that brings the station door to 0 does not return, so the cabin starts to
            // accelerate in it.
            if (start.stationDoor_slotPosition > 0) {
                return;
            }
            stationEntity_cabinStart = nullptr;
        }
        cabinSpeed += cabinAcceleration;
        if (cabinSpeed >= cabinMaxSpeed) {
            cabinSpeed = cabinMaxSpeed;
            cabinState = CabinState::CRUISING;
        }
        // Short moves brake from half way, without reaching top speed. For one level, 12000 slots,
        // the cabin has covered 6125 after 49 ticks; the 50th finds it past 6000 and brakes from
        // 250 to 245. This test comes after the speed test, so it overrides CRUISING. Moves of 17
        // levels or more from rest do cruise.
        const int32_t half = cabinTotalTravelDistanceInSlots / 2;
        if (cabin_movingUp ? cabinSlotPosition >= cabinSlotTargetPosition - half
                           : cabinSlotPosition <= cabinSlotTargetPosition + half) {
            cabinState = CabinState::BRAKING;
        }
    }
    if (cabinState == CabinState::CRUISING) {
        if (cabin_movingUp ? cabinSlotPosition >= cabinSlotTargetPosition - brakingDistance
                           : cabinSlotPosition <= cabinSlotTargetPosition + brakingDistance) {
            cabinState = CabinState::BRAKING;
        }
    }
    if (cabinState == CabinState::BRAKING) {
        // The floor of one acceleration step keeps the cabin creeping; at speed 0 it would stop
        // short and the move would never end. A 17 level move starts braking 100500 slots out, the
        // speeds 995 down to 5 cover 99500, and the last 1000 pass at 5 per tick.
        cabinSpeed = std::max(cabinAcceleration, cabinSpeed - cabinAcceleration);
    }
    const int32_t distance = std::abs(cabinSlotPosition - cabinSlotTargetPosition);
    // Capped by the remaining distance, so the cabin lands exactly on the target and the equality
    // test below holds. While the doors open on later ticks the step is 0.
    const int32_t step = std::min(distance, cabinSpeed);
    cabinSlotPosition += cabinSlotPosition >= cabinSlotTargetPosition ? -step : step;
    if (cabinSlotPosition != cabinSlotTargetPosition) {
        return;
    }
    // Doors open in the same sequence as they close read backwards: here the station door comes
    // first, then the cabin door. The pointer is cleared once the station door is fully open,
    // which lets later ticks pass on to the cabin door.
    if (stationEntity_cabinTarget != nullptr) {
        ElevatorStationEntity& target = *stationEntity_cabinTarget;
        target.stationDoor_slotPosition =
            std::min(target.stationDoorOpenPosition, target.stationDoor_slotPosition + target.stationDoorSpeed);
        if (target.stationDoor_slotPosition < target.stationDoorOpenPosition) {
            return;
        }
        stationEntity_cabinTarget = nullptr;
    }
    if (cabinDoor_slotPosition < cabinDoorOpenPosition) {
        cabinDoor_slotPosition = std::min(cabinDoorOpenPosition, cabinDoor_slotPosition + cabinDoorSpeed);
        return;
    }
    // A move made for construction returns to construction mode without the idle pause or the
    // state events.
    if (!cabin_lastMoveWasConstructionOverride) {
        state = ElevatorState::IDLE;
        idleTimerTicks = idleTicksAfterMove;
        sendStateChangedEvents();
    } else {
        state = ElevatorState::CONSTRUCTION;
    }
}

// --- hash, polling, destruction ---

uint64_t ElevatorSegment::calculateHash() const {
    // The folded fields and their order define the hash, so a change to either can change the
    // running hash of a tick. Not every field takes part; constructionModeCounter, for example,
    // does not. The braced list needs one common element type, hence the explicit uint64_t values.
    uint64_t h = 0;
    for (const uint64_t v :
         {id, uint64_t{segmentOrientation}, anchoredChunk != nullptr ? anchoredChunk->id : uint64_t{0},
          signExtended(xzAABB.x), signExtended(xzAABB.y), signExtended(xzAABB.z), signExtended(xzAABB.x2),
          signExtended(xzAABB.y2), signExtended(xzAABB.z2), signExtended(xzAABB.wx), signExtended(xzAABB.wy),
          signExtended(xzAABB.wz), stationTemplate != nullptr ? stationTemplate->id : uint64_t{0},
          structureTemplate != nullptr ? structureTemplate->id : uint64_t{0}}) {
        h = hashFold(h, v);
    }
    // Added rather than folded, so the order of the stations among themselves does not matter to
    // this sum.
    for (ElevatorStationEntity* station : vec_stations) {
        h += station->calculateHash_entitySpecific();
    }
    for (const auto& [level, structureId] : map_structures) {
        h += structureId * ELEVATOR_STRUCTURE_HASH_FACTOR;
    }
    h = hashFold(h, signExtended(state));
    h = hashFold(h, signExtended(boundsUpper));
    h = hashFold(h, signExtended(boundsLower));
    for (ElevatorStationEntity* station : moveQueue) {
        h += station->calculateHash_entitySpecific();
    }
    h = hashFold(h, signExtended(idleTimerTicks));
    h = hashFold(h, signExtended(constructionModeState));
    for (const ElevatorStationData& entry : vec_constructionTargetData) {
        h = hashFold(h, entry.entityId + signExtended(entry.stationHeight));
    }
    for (const uint64_t stationId : vec_constructionTargetStationIds) {
        h += stationId;
    }
    for (ElevatorStationEntity* station : vec_constructionStationsToMove) {
        h += station->calculateHash_entitySpecific();
    }
    for (const int64_t v :
         {int64_t{constructionMode_newBounds_lower}, int64_t{constructionMode_newBounds_upper},
          int64_t{constructionMode_buildLowerErrorState}, int64_t{constructionMode_buildUpperErrorState},
          int64_t{cabinSlotPosition}, int64_t{cabinSlotTargetPosition}, int64_t{cabinState}, int64_t{cabinSpeed},
          int64_t{cabinTotalTravelDistanceInSlots}, int64_t{cabin_movingUp},
          int64_t{cabin_lastMoveWasConstructionOverride}}) {
        h = hashFold(h, signExtended(v));
    }
    h = hashFold(h, cabin_lastStationTargetId);
    // Only the number of reserved areas counts, not their levels or ids.
    h = hashFold(h, constructionMode_reservedAreas.size());
    return h;
}

void ElevatorSegment::queryPollingData(ElevatorSegmentPollingData& record) const {
    record.cabin_lastStationTargetId = cabin_lastStationTargetId;
    record.cabinSpeed = cabinSpeed;
    record.cabinSlotPosition = cabinSlotPosition;
    record.cabinSlotTargetPosition = cabinSlotTargetPosition;
    // Converted before dividing, since integer division would give 0 for every position short of
    // fully open; 500 of 1000 becomes 0.5.
    record.cabinDoorOpening = static_cast<float>(cabinDoor_slotPosition) / static_cast<float>(cabinDoorOpenPosition);
    record.cabinTargetStationId = stationEntity_cabinTarget != nullptr ? stationEntity_cabinTarget->id : 0;
    record.state = static_cast<uint8_t>(state);
    record.cabinState = static_cast<uint8_t>(cabinState);
    record.constructionModeState = static_cast<uint8_t>(constructionModeState);
    record.lastMoveWasConstructionOverride = cabin_lastMoveWasConstructionOverride ? 1 : 0;
    record.buildLowerErrorState = static_cast<uint8_t>(constructionMode_buildLowerErrorState);
    record.buildUpperErrorState = static_cast<uint8_t>(constructionMode_buildUpperErrorState);
    record.buildUpperErrorDetail = constructionMode_buildUpperErrorState_detail;
    record.buildLowerErrorDetail = constructionMode_buildLowerErrorState_detail;
    record.boundsUpper = static_cast<uint8_t>(boundsUpper);
    record.boundsLower = static_cast<uint8_t>(boundsLower);
    record.constructionModeCounter = constructionModeCounter;
}

void ElevatorSegment::disconnectInternalLines(ElevatorStationEntity& station) {
    // Iterates over a copy, so the loop stays valid if disconnecting or deleting a line changes
    // the station's own map.
    std::map<uint64_t, PowerLine*> lines = station.poleGridManager.map_powerLines;
    for (const auto& [lineId, line] : lines) {
        if (line->isInternalConnection) {
            line->disconnect();
            delete line;
        }
    }
}

int32_t ElevatorSegment::internalLineCount(const ElevatorStationEntity& station) {
    int32_t count = 0;
    for (const auto& [lineId, line] : station.poleGridManager.map_powerLines) {
        count += line->isInternalConnection ? 1 : 0;
    }
    return count;
}

// Refused demolitions are logged and the teardown goes on, so the segment ends up empty and
// unregistered either way. The given station loses its internal lines here but is not demolished;
// that is left to whoever passed it in.
void ElevatorSegment::destroy(ElevatorStationEntity* demolishedStation) {
    for (const auto& [level, structureId] : map_structures) {
        BuildableEntity* structure = buildingManager->getEntityById(structureId);
        if (structure == nullptr || !demolishIntoScratch(structure)) {
            logError("ElevatorSegment.destroy could not destroy structure.");
        }
    }
    map_structures.clear();
    // A copy again, so changes to map_stationsById during a demolition cannot disturb the loop.
    const std::map<uint64_t, ElevatorStationEntity*> stations = map_stationsById;
    for (const auto& [stationId, station] : stations) {
        disconnectInternalLines(*station);
        if (internalLineCount(*station) != 0) {
            logWarning("ElevatorSegment::destroy: there are internal connections left, hinting an issue.");
        }
        if (station != demolishedStation) {
            // Cleared first, so the station no longer points to this segment while it is being
            // demolished.
            station->relatedSegment = nullptr;
            if (!demolishIntoScratch(station)) {
                logError("ElevatorSegment.destroy could not destroy station.");
            }
        }
    }
    vec_stations.clear();
    map_stationsById.clear();
    moveQueue.clear();
    vec_constructionStationsToMove.clear();
    stationEntity_cabinStart = nullptr;
    stationEntity_cabinTarget = nullptr;
    if (anchoredChunk != nullptr) {
        anchoredChunk->deRegisterElevatorSegment(id);
        // The chunk has just let go of the segment, so the hide event is pushed directly.
        // anchoredChunk itself stays set, which keeps this test working.
        if (anchoredChunkVisible()) {
            pushSegmentEvent(0);
        }
    }
    buildingManager->map_elevatorSegments.erase(id);
}

void deleteElevatorSegments() {
    if (buildingManager == nullptr) {
        return;
    }
    std::map<uint64_t, ElevatorSegment*> segments;
    // Swapping empties the manager's map before the first delete, so it never holds a pointer to a
    // deleted segment.
    segments.swap(buildingManager->map_elevatorSegments);
    for (const auto& [segmentId, segment] : segments) {
        if (segment->anchoredChunk != nullptr) {
            segment->anchoredChunk->deRegisterElevatorSegment(segmentId);
        }
        for (ElevatorStationEntity* station : segment->vec_stations) {
            // Stations outlive the segment here, so their back pointers are cleared before the
            // delete. This needs the stations and chunks to exist still when the cleanup runs.
            station->relatedSegment = nullptr;
        }
        delete segment;
    }
}
