// An elevator to its savegame record and back. A record is outside input: it is checked
// against the world it names before anything is made from it.
#include <algorithm>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/EntityFactory.h"
#include "entities/EntityIdTags.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "transport/ElevatorSegment.h"
#include "transport/ElevatorStationEntity.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

namespace {

// The slot positions a cabin can hold: the levels of the world.
constexpr int64_t ELEVATOR_LOWEST_SLOT = int64_t{ElevatorSegment::LOWEST_LEVEL} * ElevatorSegment::slotsPerBlock;
// One level above the highest, so the limit is the top edge of level 255: 256 * 12000 = 3072000
// slots. The arithmetic is done in 64 bits to match the range check.
constexpr int64_t ELEVATOR_HIGHEST_SLOT =
    int64_t{ElevatorSegment::HIGHEST_LEVEL + 1} * ElevatorSegment::slotsPerBlock;
// Timers count down once a tick; what a save can hold stays far below overflow.
constexpr int32_t ELEVATOR_TIMER_LIMIT = 1 << 24;
// The construction bounds' "none" values frame every bound they are compared with.
constexpr int32_t ELEVATOR_BOUND_NONE = 1000;

// Both ends count as inside. The 64-bit parameters let record fields of smaller widths be compared
// without being cut first.
bool elevatorValueWithin(int64_t value, int64_t low, int64_t high) {
    return low <= value && value <= high;
}

// The first number of the record the tick could not work with, or null when all are.
const char* firstElevatorNumberOutOfRange(const ElevatorSegmentData& r) {
    // Every row is evaluated while the table is built, and the loop below then reports the first
    // failure in table order. boundsUpper is measured against the record's own boundsLower, so
    // bounds 10 and 9 fail as boundsUpper, while a lower bound outside the world is reported first
    // by its earlier row. The construction bounds accept -1000 to 1000 because their unset
    // defaults are exactly those two values.
    const struct {
        const char* name;
        bool valid;
    } checks[] = {
        {"segmentOrientation", elevatorValueWithin(r.segmentOrientation, 0, 3)},
        {"state", elevatorValueWithin(r.state, ElevatorState::IDLE, ElevatorState::CONSTRUCTION)},
        {"boundsLower", elevatorValueWithin(r.boundsLower, ElevatorSegment::LOWEST_LEVEL, ElevatorSegment::HIGHEST_LEVEL)},
        {"boundsUpper", elevatorValueWithin(r.boundsUpper, r.boundsLower, ElevatorSegment::HIGHEST_LEVEL)},
        {"idleTimerTicks", elevatorValueWithin(r.idleTimerTicks, 0, ELEVATOR_TIMER_LIMIT)},
        {"constructionModeState", elevatorValueWithin(r.constructionModeState, ConstructionModeState::PREPARE,
                                         ConstructionModeState::FINISH)},
        {"constructionMode_newBounds_upper",
         elevatorValueWithin(r.constructionMode_newBounds_upper, -ELEVATOR_BOUND_NONE, ELEVATOR_BOUND_NONE)},
        {"constructionMode_newBounds_lower",
         elevatorValueWithin(r.constructionMode_newBounds_lower, -ELEVATOR_BOUND_NONE, ELEVATOR_BOUND_NONE)},
        {"constructionMode_originalBounds_upper",
         elevatorValueWithin(r.constructionMode_originalBounds_upper, -ELEVATOR_BOUND_NONE, ELEVATOR_BOUND_NONE)},
        {"constructionMode_originalBounds_lower",
         elevatorValueWithin(r.constructionMode_originalBounds_lower, -ELEVATOR_BOUND_NONE, ELEVATOR_BOUND_NONE)},
        {"timer_constructionUpper", elevatorValueWithin(r.timer_constructionUpper, 0, ELEVATOR_TIMER_LIMIT)},
        {"timer_constructionLower", elevatorValueWithin(r.timer_constructionLower, 0, ELEVATOR_TIMER_LIMIT)},
        {"constructionMode_buildUpperErrorState",
         elevatorValueWithin(r.constructionMode_buildUpperErrorState, ConstructionErrorState::NONE,
                ConstructionErrorState::PLACEMENT)},
        {"constructionMode_buildLowerErrorState",
         elevatorValueWithin(r.constructionMode_buildLowerErrorState, ConstructionErrorState::NONE,
                ConstructionErrorState::PLACEMENT)},
        {"constructionMode_buildUpperErrorState_detail",
         elevatorValueWithin(r.constructionMode_buildUpperErrorState_detail, 0, 255)},
        {"constructionMode_buildLowerErrorState_detail",
         elevatorValueWithin(r.constructionMode_buildLowerErrorState_detail, 0, 255)},
        {"cabinSlotPosition", elevatorValueWithin(r.cabinSlotPosition, ELEVATOR_LOWEST_SLOT, ELEVATOR_HIGHEST_SLOT)},
        {"cabinSlotTargetPosition", elevatorValueWithin(r.cabinSlotTargetPosition, ELEVATOR_LOWEST_SLOT, ELEVATOR_HIGHEST_SLOT)},
        {"cabinTotalTravelDistanceInSlots",
         elevatorValueWithin(r.cabinTotalTravelDistanceInSlots, 0, ELEVATOR_HIGHEST_SLOT - ELEVATOR_LOWEST_SLOT)},
        {"cabinState", elevatorValueWithin(r.cabinState, CabinState::STARTING, CabinState::BRAKING)},
        {"cabinSpeed", elevatorValueWithin(r.cabinSpeed, 0, ElevatorSegment::cabinMaxSpeed)},
        {"cabinDoor_slotPosition", elevatorValueWithin(r.cabinDoor_slotPosition, 0, ElevatorSegment::cabinDoorOpenPosition)},
    };
    for (const auto& check : checks) {
        if (!check.valid) {
            return check.name;
        }
    }
    // The stations and construction targets are lists, so they are checked apart from the table,
    // and the first bad entry rejects the whole record. Ids are not judged here;
    // restoreFromSavegame resolves them one by one and drops those that lead nowhere.
    for (const ElevatorStationEntityData& station : r.vec_stations) {
        if (!elevatorValueWithin(station.stationHeight, ElevatorSegment::LOWEST_LEVEL, ElevatorSegment::HIGHEST_LEVEL)) {
            return "stationHeight";
        }
        if (!elevatorValueWithin(station.stationDoor_slotPosition, 0, ElevatorSegment::cabinDoorOpenPosition)) {
            return "stationDoor_slotPosition";
        }
    }
    for (const ElevatorConstructionTargetData& target : r.vec_constructionTargetData) {
        if (!elevatorValueWithin(target.stationHeight, ElevatorSegment::LOWEST_LEVEL, ElevatorSegment::HIGHEST_LEVEL)) {
            return "vec_constructionTargetData.stationHeight";
        }
    }
    return nullptr;
}

// The station of the id, or null; an id naming none is logged with what named it.
ElevatorStationEntity* elevatorStationOrDropped(const ElevatorSegment& segment, uint64_t stationId, const char* what) {
    // Looks only among the stations already restored into this segment, so it must run after the
    // station loop. An id of 0 gets no special treatment and would be logged; callers for which 0
    // means none have to test for it first.
    const auto found = segment.map_stationsById.find(stationId);
    if (found != segment.map_stationsById.end()) {
        return found->second;
    }
    logError("elevator segment load: {} {} of segment {} names no station of it; dropped", what, stationId,
             segment.id);
    return nullptr;
}

}  // namespace

// Pointers are written as ids, with 0 for null, and lists are cleared or resized first so that a
// reused record keeps no old entries. A new field that must survive a save has to be added here
// and in restoreFromSavegame. brakingDistance is left out because the load computes it again.
void ElevatorSegment::toSavegame(ElevatorSegmentData& record) const {
    record.id = id;
    record.segmentOrientation = segmentOrientation;
    record.anchoredChunkId = anchoredChunk != nullptr ? anchoredChunk->id : 0;
    record.xzAABB = xzAABB.toData();
    record.botId_station = stationTemplate != nullptr ? stationTemplate->id : 0;
    record.botId_structure = structureTemplate != nullptr ? structureTemplate->id : 0;
    // Sized once and filled in place, in the order the stations joined. The load appends them in
    // this order, which keeps the choice between stations of equal height in sendRenderData the
    // same.
    record.vec_stations.resize(vec_stations.size());
    for (size_t i = 0; i < vec_stations.size(); ++i) {
        vec_stations[i]->fillSavegameRecord(record.vec_stations[i]);
    }
    record.vec_structures.clear();
    // The levels are not saved: the load takes each level from the structure's own position. Only
    // the ids go out, in ascending order of level.
    for (const auto& [level, structureId] : map_structures) {
        record.vec_structures.push_back(structureId);
    }
    record.state = state;
    record.boundsUpper = boundsUpper;
    record.boundsLower = boundsLower;
    record.vec_elevatorMoveQueue.clear();
    // Front to back, so the calls are served in the same order after a load.
    for (const ElevatorStationEntity* station : moveQueue) {
        record.vec_elevatorMoveQueue.push_back(station->id);
    }
    record.idleTimerTicks = idleTimerTicks;
    record.constructionModeState = constructionModeState;
    record.vec_constructionTargetData.clear();
    for (const ElevatorStationData& entry : vec_constructionTargetData) {
        ElevatorConstructionTargetData& target = record.vec_constructionTargetData.emplace_back();
        target.entityId = entry.entityId;
        target.stationHeight = entry.stationHeight;
        // Copies only as many bytes as elevatorNameLength gives for the entry, not the whole name
        // array.
        target.vec_stationName.assign(entry.stationName.begin(),
                                      entry.stationName.begin() + elevatorNameLength(entry.stationNameLength));
    }
    // The set iterates in ascending order, so the saved ids are sorted and free of duplicates.
    record.vec_constructionTargetStationIds.assign(vec_constructionTargetStationIds.begin(),
                                                   vec_constructionTargetStationIds.end());
    record.vec_constructionStationsToMove.clear();
    for (const ElevatorStationEntity* station : vec_constructionStationsToMove) {
        record.vec_constructionStationsToMove.push_back(station->id);
    }
    record.constructionMode_newBounds_upper = constructionMode_newBounds_upper;
    record.constructionMode_newBounds_lower = constructionMode_newBounds_lower;
    record.timer_constructionUpper = timer_constructionUpper;
    record.timer_constructionLower = timer_constructionLower;
    record.constructionMode_buildUpperErrorState = constructionMode_buildUpperErrorState;
    record.constructionMode_buildLowerErrorState = constructionMode_buildLowerErrorState;
    record.cabinSlotPosition = cabinSlotPosition;
    record.cabinSlotTargetPosition = cabinSlotTargetPosition;
    record.cabinState = cabinState;
    record.cabinSpeed = cabinSpeed;
    record.cabinTotalTravelDistanceInSlots = cabinTotalTravelDistanceInSlots;
    record.cabin_movingUp = cabin_movingUp;
    record.cabin_lastMoveWasConstructionOverride = cabin_lastMoveWasConstructionOverride;
    record.cabinDoor_slotPosition = cabinDoor_slotPosition;
    record.stationEntity_cabinStart_id = stationEntity_cabinStart != nullptr ? stationEntity_cabinStart->id : 0;
    record.stationEntity_cabinTarget_id = stationEntity_cabinTarget != nullptr ? stationEntity_cabinTarget->id : 0;
    record.cabin_lastStationTargetId = cabin_lastStationTargetId;
    record.constructionMode_buildUpperErrorState_detail = constructionMode_buildUpperErrorState_detail;
    record.constructionMode_buildLowerErrorState_detail = constructionMode_buildLowerErrorState_detail;
    record.constructionMode_reservedAreas.clear();
    for (const auto& [level, area] : constructionMode_reservedAreas) {
        // Reads the id through the pointer without a test, so the map must not hold null areas.
        // The load keeps to this by skipping areas it cannot find.
        record.constructionMode_reservedAreas[level] = area->id;
    }
    record.hasExtraConstructionModeData = hasExtraConstructionModeData;
    record.constructionMode_originalBounds_upper = constructionMode_originalBounds_upper;
    record.constructionMode_originalBounds_lower = constructionMode_originalBounds_lower;
    record.hs_structuresBuiltDuringActiveConstructionMode = hs_structuresBuiltDuringActiveConstructionMode;
}

// Works in two stages. Until the segment is allocated, a failed check rejects the whole record and
// nothing has been made. After that, a reference that cannot be resolved is logged and dropped,
// and the segment is still returned. Stations have to be restored before the queue, the
// construction lists and the cabin's pointers, which all look them up by id.
ElevatorSegment* ElevatorSegment::restoreFromSavegame(const ElevatorSegmentData& record) {
    // An id already in the map is refused because registering it again would replace the pointer
    // to the segment that is there, leaving that one without its entry.
    if (entityIdTag(record.id) != EntityIdTag::ELEVATOR_SEGMENT ||
        buildingManager->map_elevatorSegments.count(record.id) != 0) {
        logError("elevator segment load: id {} is no free elevator segment id; the segment is skipped", record.id);
        return nullptr;
    }
    // Has to come before the casts to uint8_t further down, which keep their values only because
    // the orientation is known to be 0 to 3 and the error details 0 to 255.
    if (const char* field = firstElevatorNumberOutOfRange(record)) {
        logError("elevator segment load: {} of segment {} is out of range; the segment is skipped", field, record.id);
        return nullptr;
    }
    BuildableObjectTemplate* stationTemplate = templateManager->getBuildableObjectTemplate(record.botId_station);
    // The station template is required, since the footprint check below is derived from it. A
    // missing structure template is only logged later on.
    if (stationTemplate == nullptr || stationTemplate->typeCode != BuildableTypeCode::ELEVATOR_STATION) {
        logError("elevator segment load: station template {} of segment {} is missing; the segment is skipped",
                 record.botId_station, record.id);
        return nullptr;
    }
    // The saved box must have the size of the station template turned by the saved orientation, so
    // a record whose template and box disagree is refused.
    const Int3 footprint =
        BuildingManager::rotatedSize(*stationTemplate, static_cast<uint8_t>(record.segmentOrientation), Quaternion{});
    const AABBData& box = record.xzAABB;
    // The far edges are added in 64 bits because the sum can leave the 32-bit range: x0 of
    // 2147483646 with a width of 4 gives 2147483650, above the limit of 2147483647, and the record
    // is refused instead of the sum overflowing.
    if (box.wx != footprint.x || box.wz != footprint.z ||
        !elevatorValueWithin(int64_t{box.x0} + box.wx, INT32_MIN, INT32_MAX) ||
        !elevatorValueWithin(int64_t{box.z0} + box.wz, INT32_MIN, INT32_MAX)) {
        logError("elevator segment load: the footprint of segment {} does not fit its station template; the "
                 "segment is skipped",
                 record.id);
        return nullptr;
    }

    auto* segment = new ElevatorSegment();
    segment->id = record.id;
    segment->brakingDistance = elevatorBrakingDistance();
    segment->segmentOrientation = static_cast<uint8_t>(record.segmentOrientation);
    segment->anchoredChunk = chunkManager->findChunk(record.anchoredChunkId);
    // A missing chunk does not stop the load. The segment goes on with a null chunk:
    // registerEverywhere then enters it in the manager's map alone, and anchoredChunkVisible
    // answers false.
    if (segment->anchoredChunk == nullptr) {
        logError("ElevatorSegment: anchored chunk was nullptr");
    }
    // Only the horizontal values come from the record. The vertical ones are set to 0 whatever was
    // saved, as in createFromStation.
    segment->xzAABB.set(box.x0, 0, box.z0, box.wx, 0, box.wz);
    segment->stationTemplate = stationTemplate;
    segment->structureTemplate = templateManager->getBuildableObjectTemplate(record.botId_structure);
    if (segment->structureTemplate == nullptr) {
        logError("elevator segment load: structure template {} of segment {} is missing", record.botId_structure,
                 record.id);
    }
    for (const ElevatorStationEntityData& stationRecord : record.vec_stations) {
        // The cast gives null both when the factory returns nothing and when it returns some other
        // kind of entity, so one test covers both cases. The segment then goes on without that
        // station, and later ids that name it are dropped as well.
        auto* station = dynamic_cast<ElevatorStationEntity*>(
            EntityFactory::createEntityFromSavegame(stationRecord, BuildableTypeCode::ELEVATOR_STATION));
        if (station == nullptr) {
            logError("elevator segment load: station {} of segment {} was not restored", stationRecord.id, record.id);
            continue;
        }
        // The back pointer is set here by hand, together with both station containers. The two
        // containers must hold the same stations, because some code walks the vector and some
        // looks up or walks the map.
        station->relatedSegment = segment;
        segment->vec_stations.push_back(station);
        segment->map_stationsById[station->id] = station;
    }
    for (const uint64_t structureId : record.vec_structures) {
        BuildableEntity* structure = buildingManager->getEntityById(structureId);
        if (structure == nullptr) {
            logError("elevator segment load: cannot get structure!");
            continue;
        }
        // The level comes from the structure's position in the world, so the buildings must be
        // loaded before the segments. If two saved ids stood at the same level, the later one
        // would take the entry.
        segment->map_structures[structure->aabb.y] = structureId;
    }
    // Goes through enqueueStation, which removes duplicates but also ignores calls in the
    // CONSTRUCTION state. The segment is still IDLE at this point; if the saved state were
    // assigned before this loop, an elevator saved during construction mode would lose its whole
    // queue.
    for (const uint64_t stationId : record.vec_elevatorMoveQueue) {
        if (ElevatorStationEntity* station = elevatorStationOrDropped(*segment, stationId, "queued station")) {
            segment->enqueueStation(station);
        }
    }
    for (const ElevatorConstructionTargetData& target : record.vec_constructionTargetData) {
        // An entity id of 0 names no existing station, so the entry is kept without a lookup. Any
        // other id must belong to a restored station, or the entry is left out together with its
        // height and name.
        if (target.entityId != 0 && elevatorStationOrDropped(*segment, target.entityId, "construction target") == nullptr) {
            continue;
        }
        ElevatorStationData& entry = segment->vec_constructionTargetData.emplace_back();
        entry.entityId = target.entityId;
        entry.stationHeight = target.stationHeight;
        // The length is capped before the copy, so a saved name longer than
        // ELEVATOR_STATION_NAME_BYTES is cut. The same capped length then drives the copy, which
        // keeps the stored length and the copied bytes in step.
        entry.stationNameLength = static_cast<int32_t>(std::min<size_t>(target.vec_stationName.size(),
                                                                        ELEVATOR_STATION_NAME_BYTES));
        std::copy_n(target.vec_stationName.begin(), entry.stationNameLength, entry.stationName.begin());
    }
    // Here the lookup serves only as a test, because the set stores ids and not pointers. Ids
    // without a station are logged and left out.
    for (const uint64_t stationId : record.vec_constructionTargetStationIds) {
        if (elevatorStationOrDropped(*segment, stationId, "construction target id") != nullptr) {
            segment->vec_constructionTargetStationIds.insert(stationId);
        }
    }
    // Kept in the saved order, this time as pointers to the stations.
    for (const uint64_t stationId : record.vec_constructionStationsToMove) {
        if (ElevatorStationEntity* station = elevatorStationOrDropped(*segment, stationId, "station to move")) {
            segment->vec_constructionStationsToMove.push_back(station);
        }
    }
    // From here on, plain values are copied. The numbers were range checked before the allocation,
    // so they are taken over without another test.
    segment->state = record.state;
    segment->boundsUpper = record.boundsUpper;
    segment->boundsLower = record.boundsLower;
    segment->idleTimerTicks = record.idleTimerTicks;
    segment->constructionModeState = record.constructionModeState;
    segment->constructionMode_newBounds_upper = record.constructionMode_newBounds_upper;
    segment->constructionMode_newBounds_lower = record.constructionMode_newBounds_lower;
    segment->timer_constructionUpper = record.timer_constructionUpper;
    segment->timer_constructionLower = record.timer_constructionLower;
    segment->constructionMode_buildUpperErrorState = record.constructionMode_buildUpperErrorState;
    segment->constructionMode_buildLowerErrorState = record.constructionMode_buildLowerErrorState;
    segment->cabinSlotPosition = record.cabinSlotPosition;
    segment->cabinSlotTargetPosition = record.cabinSlotTargetPosition;
    segment->cabinState = record.cabinState;
    segment->cabinSpeed = record.cabinSpeed;
    segment->cabinTotalTravelDistanceInSlots = record.cabinTotalTravelDistanceInSlots;
    segment->cabin_movingUp = record.cabin_movingUp;
    segment->cabin_lastMoveWasConstructionOverride = record.cabin_lastMoveWasConstructionOverride;
    segment->cabinDoor_slotPosition = record.cabinDoor_slotPosition;
    // 0 stands for no station and is tested first, so an ordinary cabin at rest logs no error. An
    // id that cannot be resolved leaves the pointer null, and moveCabin then skips that station's
    // door and carries on with the move.
    if (record.stationEntity_cabinStart_id != 0) {
        segment->stationEntity_cabinStart =
            elevatorStationOrDropped(*segment, record.stationEntity_cabinStart_id, "cabin start station");
    }
    if (record.stationEntity_cabinTarget_id != 0) {
        segment->stationEntity_cabinTarget =
            elevatorStationOrDropped(*segment, record.stationEntity_cabinTarget_id, "cabin target station");
    }
    // Copied without a lookup: it is kept as a number and not as a pointer, so it need not name a
    // station that still exists.
    segment->cabin_lastStationTargetId = record.cabin_lastStationTargetId;
    segment->constructionMode_buildUpperErrorState_detail =
        static_cast<uint8_t>(record.constructionMode_buildUpperErrorState_detail);
    segment->constructionMode_buildLowerErrorState_detail =
        static_cast<uint8_t>(record.constructionMode_buildLowerErrorState_detail);
    // The record holds ids and the segment holds pointers, so the building manager must already
    // know the reserved areas. One that is missing is logged and its level gets no entry, which
    // also lowers the count that calculateHash folds in.
    for (const auto& [level, areaId] : record.constructionMode_reservedAreas) {
        ReservedArea* area = buildingManager->getReservedAreaById(areaId);
        if (area == nullptr) {
            logError("elevatorSegment.onLoad: could not get reserved area {}/{}", level, areaId);
            continue;
        }
        segment->constructionMode_reservedAreas[level] = area;
    }
    segment->hasExtraConstructionModeData = record.hasExtraConstructionModeData;
    segment->constructionMode_originalBounds_upper = record.constructionMode_originalBounds_upper;
    segment->constructionMode_originalBounds_lower = record.constructionMode_originalBounds_lower;
    segment->hs_structuresBuiltDuringActiveConstructionMode = record.hs_structuresBuiltDuringActiveConstructionMode;
    // Registered last, so the chunk and the building manager first see the segment once all its
    // fields are filled. Registration also needs the id and the chunk set above.
    segment->registerEverywhere();
    return segment;
}
