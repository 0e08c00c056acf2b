// The elevator's construction mode: a request is checked and started here, the tick and
// the event step rebuild the shaft and its stations phase by phase.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/ManagedGenericEntity.h"
#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "power/PowerLine.h"
#include "power/PowerLineTool.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "transport/ElevatorSegment.h"
#include "transport/ElevatorStationEntity.h"
#include "world/Chunk.h"
#include "world/TerrainModification.h"

namespace {

// Flags of terrain types a shaft never mines through.
constexpr uint32_t ELEVATOR_UNMINABLE_FLAGS = 1u | 2u | 4u | 8u | 16u;
// Starting distance of the nearest-station search; a station counts only when it is closer than
// this.
constexpr int32_t ELEVATOR_NO_STATION_DISTANCE = 10000;

// Played for the local player only: without a character, or beyond CLIP_RANGE measured in all
// three axes, nothing is sent to the host.
void playElevatorClip(int32_t clip, const Float3& at) {
    const Character* listener = characterManager != nullptr ? characterManager->clientCharacter : nullptr;
    if (listener == nullptr) {
        return;
    }
    const float dx = listener->lastPosition[0] - at.x;
    const float dy = listener->lastPosition[1] - at.y;
    const float dz = listener->lastPosition[2] - at.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= ElevatorSegment::CLIP_RANGE) {
        const float position[3] = {at.x, at.y, at.z};
        invokeCallback(managedCallbacks.playAudioClipAtPosition, clip, static_cast<const float*>(position));
    }
}

// What blocks one terrain block of a scan reports, as the validation's flags of one side.
struct ElevatorTerrainFindings {
    // Blocks with a value of 128 or more; they are counted and not tested as terrain.
    int32_t buildingPartBlocks = 0;
    bool tooHard = false;
    // Collects the flags 1, 4, 8 and 16 together, while flag 2 is reported on its own in flag2.
    bool flagged = false;
    bool flag2 = false;
    bool notRemovable = false;
};

// Both end levels are scanned, while x2 and z2 lie just outside the footprint. Findings are only
// added or raised, so one struct can gather several scans.
void scanElevatorLevels(const AABB& footprint, int32_t from, int32_t to, int32_t hardnessLimit, ElevatorTerrainFindings& found) {
    for (int32_t level = from; level <= to; ++level) {
        for (int32_t x = footprint.x; x < footprint.x2; ++x) {
            for (int32_t z = footprint.z; z < footprint.z2; ++z) {
                const uint8_t value = chunks_getTerrainDataForWorldCoord(x, level, z);
                if (value >= 128) {
                    ++found.buildingPartBlocks;
                    continue;
                }
                const TerrainBlockType* type = value != 0 ? terrainBlockTypeOf(value) : nullptr;
                if (type == nullptr) {
                    continue;
                }
                // A block exactly as hard as the limit can still be mined.
                found.tooHard = found.tooHard || type->miningHardness > hardnessLimit;
                found.flagged = found.flagged || (type->flags & (1u | 4u | 8u | 16u)) != 0;
                found.flag2 = found.flag2 || (type->flags & 2u) != 0;
                found.notRemovable = found.notRemovable || !type->isRemovable;
            }
        }
    }
}

}  // namespace

// The middle in x and z, at the level's own y: x 4 with width 5 gives 6.5.
Float3 ElevatorSegment::footprintCentre(int32_t level) const {
    return {static_cast<float>(xzAABB.x) + static_cast<float>(xzAABB.wx) / 2.0f, static_cast<float>(level),
            static_cast<float>(xzAABB.z) + static_cast<float>(xzAABB.wz) / 2.0f};
}

// --- the request ---

bool ElevatorSegment::validateConstructionModeStart(const ElevatorStationData* entries, int32_t count,
                                                    ElevatorConstructionValidation& result, int32_t& newUpper,
                                                    int32_t& newLower) {
    // An empty range, upper below lower, which the caller keeps when the list is refused before
    // the real range is worked out.
    newUpper = -1000;
    newLower = 1000;
    if (state == ElevatorState::CONSTRUCTION) {
        logWarning("ElevatorSegment.tryStartConstructionMode: already under construction.");
        return false;
    }
    if (count <= 0) {
        logWarning("ElevatorSegment.tryStartConstructionMode: list_stationData was empty.");
        return false;
    }
    if (count > maxStationCount) {
        logWarning("ElevatorSegment.tryStartConstructionMode: list_stationData had too many entries.");
        return false;
    }
    const int32_t height = stationTemplateHeight();
    for (int32_t i = 0; i < count; ++i) {
        const ElevatorStationData& entry = entries[i];
        // A station's top level is its height plus the template's height minus 1, and this bound
        // keeps that top at or below HIGHEST_LEVEL. The refusal is not logged.
        if (entry.stationHeight < 1 || entry.stationHeight > HIGHEST_LEVEL + 1 - height) {
            return false;
        }
        // The list must ascend. The whole list is written to the log before the refusal, so the
        // misplaced entry can be found.
        if (i > 0 && entry.stationHeight < entries[i - 1].stationHeight) {
            for (int32_t j = 0; j < count; ++j) {
                const int32_t length = elevatorNameLength(entries[j].stationNameLength);
                logInfo("station idx: {}, height: {}, nameLength: {}, name: ", j, entries[j].stationHeight,
                        entries[j].stationNameLength);
                logInfo("{}", std::string_view(reinterpret_cast<const char*>(entries[j].stationName.data()),
                                               static_cast<size_t>(length)));
            }
            logError("ElevatorSegment.tryStartConstructionMode: list_stationData is not sorted ASC by height.");
            return false;
        }
        // Id 0 asks for a new station; any other id must belong to a station this elevator has.
        if (entry.entityId != 0 && map_stationsById.count(entry.entityId) == 0) {
            logWarning("ElevatorSegment.tryStartConstructionMode: entry {} names no station of the elevator: {}", i,
                       entry.entityId);
            return false;
        }
    }
    // Set before the ground is examined, so a caller can tell a bad list from a good list whose
    // shaft is blocked.
    result.stationListValid = 1;
    // With a template 4 high and stations at 10 and 40, the shaft has to reach from level 10 to
    // level 43.
    newUpper = entries[count - 1].stationHeight + height - 1;
    newLower = entries[0].stationHeight;
    for (int32_t i = 0; i < count; ++i) {
        newUpper = std::max(newUpper, entries[i].stationHeight + height - 1);
        newLower = std::min(newLower, entries[i].stationHeight);
    }
    const int32_t hardnessLimit = unlockedMiningHardnessLimit();
    // Examines the levels that one end of the shaft would gain and writes into that end's result
    // fields. Flags are raised to 1 and not cleared here, so an earlier finding is kept.
    const auto side = [&](int32_t from, int32_t to, int32_t& buildings, int32_t& partBlocks, uint8_t& lines,
                          uint8_t& reserved, uint8_t& flagged, uint8_t& flag2, uint8_t& notRemovable,
                          uint8_t& tooHard) {
        ElevatorTerrainFindings found;
        scanElevatorLevels(xzAABB, from, to, hardnessLimit, found);
        partBlocks += found.buildingPartBlocks;
        tooHard = found.tooHard ? 1 : tooHard;
        flagged = found.flagged ? 1 : flagged;
        flag2 = found.flag2 ? 1 : flag2;
        notRemovable = found.notRemovable ? 1 : notRemovable;
        AABB box;
        box.set(xzAABB.x, from, xzAABB.z, xzAABB.wx, to - from + 1, xzAABB.wz);
        // Keyed by entity id, so a building that fills several blocks of the box counts once.
        std::map<uint64_t, BuildableEntity*> buildingsFound;
        buildingManager->collectEntitiesInAABB(box, buildingsFound);
        buildings += static_cast<int32_t>(buildingsFound.size());
        const uint8_t occupancy = buildingManager->getOccupancyFlagsForAABB(box, nullptr);
        lines = (occupancy & OccupancyFlag::POWER_LINE) != 0 ? 1 : lines;
        reserved = (occupancy & OccupancyFlag::RESERVED_AREA) != 0 ? 1 : reserved;
        // Hard, flagged or unremovable terrain and reserved areas block the request. Buildings,
        // building parts and power lines are reported but do not block it here.
        if (found.tooHard || found.flagged || found.flag2 || found.notRemovable || reserved != 0) {
            result.blocked = 1;
        }
    };
    // Only levels outside the present shaft are examined: going from an upper bound of 30 to 43
    // checks 31 to 43, and a shaft that shrinks at this end checks nothing.
    if (boundsUpper < newUpper) {
        side(boundsUpper + 1, newUpper, result.upperBuildingCount, result.upperBuildingPartBlocks,
             result.upperPowerLines, result.upperReservedAreas, result.upperTerrainFlagged, result.upperTerrainFlag2,
             result.upperTerrainNotRemovable, result.upperTerrainTooHard);
    }
    if (newLower < boundsLower) {
        side(newLower, boundsLower - 1, result.lowerBuildingCount, result.lowerBuildingPartBlocks,
             result.lowerPowerLines, result.lowerReservedAreas, result.lowerTerrainFlagged, result.lowerTerrainFlag2,
             result.lowerTerrainNotRemovable, result.lowerTerrainTooHard);
    }
    return result.blocked == 0;
}

// Answers 1 when the construction has started, -1 when the elevator is not idle and -2 when
// validation refuses the list. Nothing is reserved or disconnected before both checks have passed.
int32_t ElevatorSegment::tryStartConstructionMode(const ElevatorStationData* entries, int32_t count) {
    if (state != ElevatorState::IDLE) {
        return -1;
    }
    ElevatorConstructionValidation result;
    int32_t newUpper = 0;
    int32_t newLower = 0;
    if (!validateConstructionModeStart(entries, count, result, newUpper, newLower)) {
        return -2;
    }
    // Each level gets an area of its own so that buildFront can give it back as soon as that
    // level's structure stands. A level that cannot be reserved is logged, gets no entry in the
    // map and does not stop the start.
    const auto reserveLevel = [this](int32_t level) {
        AABB box;
        box.set(xzAABB.x, level, xzAABB.z, xzAABB.wx, 1, xzAABB.wz);
        ReservedArea* area = buildingManager->reserveArea(box);
        if (area == nullptr) {
            logError("tryStartConstructionMode: Could not reserve area for y coord {}!", level);
            return;
        }
        constructionMode_reservedAreas[level] = area;
    };
    for (int32_t level = boundsUpper + 1; level <= newUpper; ++level) {
        reserveLevel(level);
    }
    for (int32_t level = boundsLower - 1; level >= newLower; --level) {
        reserveLevel(level);
    }
    // The entries are copied because the construction reads them over many later ticks, when the
    // caller's array may be gone.
    vec_constructionTargetData.assign(entries, entries + count);
    state = ElevatorState::CONSTRUCTION;
    // The internal lines between neighbouring stations are cut for the time of the construction,
    // since stations may be removed or placed anew. connectStationsWithInternalLines joins them
    // again at the end or on cancelling.
    for (size_t i = 0; i + 1 < vec_stations.size(); ++i) {
        ElevatorStationEntity* upper = vec_stations[i];
        ElevatorStationEntity* next = vec_stations[i + 1];
        PowerLine* between = nullptr;
        // The line is only remembered here and taken apart after the loop, so the map is not being
        // walked while a line leaves it.
        for (const auto& [lineId, line] : upper->poleGridManager.map_powerLines) {
            if (line->firstEnd == next || line->secondEnd == next) {
                between = line;
                break;
            }
        }
        if (between == nullptr) {
            logError("ElevatorPGM: two stations are not connected, {}, {}", upper->nameText(), next->nameText());
            continue;
        }
        between->disconnect();
        delete between;
    }
    for (ElevatorStationEntity* station : vec_stations) {
        // No internal line should be left by now; each remaining one is logged once.
        for (int32_t i = internalLineCount(*station); i > 0; --i) {
            logWarning("ElevatorSegment::tryStartConstructionMode: there are internal connections left, hinting an "
                       "issue.");
        }
    }
    sendStateChangedEvents();
    return 1;
}

// --- the tick's phases ---

void ElevatorSegment::constructionTick() {
    // One phase step per tick: prepare, grow the shaft, rebuild the stations, bring the cabin to a
    // station, wait for it, shorten the shaft, connect the power, finish. Growing comes before the
    // stations because a new station replaces structures that already stand; shortening comes last
    // because the cabin must first have reached a station that stays. The station and power phases
    // are carried out by eventLevelActions.
    switch (constructionModeState) {
        case ConstructionModeState::PREPARE: {
            // Queued moves are dropped, as their stations may not exist after the rebuild.
            moveQueue.clear();
            constructionMode_newBounds_upper = -1000;
            constructionMode_newBounds_lower = 1000;
            const int32_t height = stationTemplateHeight();
            for (ElevatorStationData& entry : vec_constructionTargetData) {
                constructionMode_newBounds_upper =
                    std::max(constructionMode_newBounds_upper, entry.stationHeight + height - 1);
                constructionMode_newBounds_lower = std::min(constructionMode_newBounds_lower, entry.stationHeight);
                if (entry.entityId == 0) {
                    continue;
                }
                const auto found = map_stationsById.find(entry.entityId);
                // A station that has gone since the request is skipped and not entered among the
                // stations to keep.
                if (found == map_stationsById.end()) {
                    continue;
                }
                ElevatorStationEntity* station = found->second;
                // The rebuild phase removes every station whose id is not in this set.
                vec_constructionTargetStationIds.insert(entry.entityId);
                const int32_t length = elevatorNameLength(entry.stationNameLength);
                // The lengths are compared first, then only the bytes that belong to the name, so
                // leftovers behind it cause no renaming.
                if (station->stationNameLength != entry.stationNameLength ||
                    !std::equal(entry.stationName.begin(), entry.stationName.begin() + length,
                                station->stationName.begin())) {
                    station->setName(entry.stationName.data(), entry.stationNameLength);
                }
                // Only noted here. The move itself is a removal and a new placement in the rebuild
                // phase.
                if (entry.stationHeight != station->stationHeight) {
                    vec_constructionStationsToMove.push_back(station);
                }
            }
            // From here on cancelConstructionMode has bounds to return to; it refuses to act while
            // this flag is unset.
            hasExtraConstructionModeData = true;
            constructionMode_originalBounds_upper = boundsUpper;
            constructionMode_originalBounds_lower = boundsLower;
            constructionModeState = ConstructionModeState::BUILD;
            break;
        }
        case ConstructionModeState::BUILD: {
            // Both results are stored before they are tested, so the lower front works in the same
            // tick even while the upper one is unfinished.
            const bool upperDone = buildFront(true);
            const bool lowerDone = buildFront(false);
            if (upperDone && lowerDone) {
                timer_constructionUpper = 0;
                timer_constructionLower = 0;
                constructionMode_buildUpperErrorState = ConstructionErrorState::NONE;
                constructionModeState = ConstructionModeState::REBUILD_STATIONS;
                // Each finished level has released its area, so a remainder is logged; the phase
                // changes all the same.
                if (!constructionMode_reservedAreas.empty()) {
                    logError("elevator construction mode: {} more reserved areas left after placing all structures!",
                             constructionMode_reservedAreas.size());
                }
            }
            break;
        }
        case ConstructionModeState::REBUILD_STATIONS:
            // eventLevelActions does the work of this phase and moves on; a tick that still finds
            // the phase only logs it.
            logWarning("ELEVATOR CONSTRUCTION STATE 2 REACHED!");
            break;
        case ConstructionModeState::BRING_CABIN: {
            // The cabin's position counts slots, and the whole-number division gives the block
            // level: with 10 slots per block, slot 57 is in level 5.
            const int32_t level = cabinSlotPosition / slotsPerBlock;
            ElevatorStationEntity* nearest = nullptr;
            int32_t distance = ELEVATOR_NO_STATION_DISTANCE;
            for (ElevatorStationEntity* station : vec_stations) {
                const int32_t d = std::abs(station->stationHeight - level);
                // Strictly closer, so of two stations equally far away the earlier in the list is
                // taken.
                if (d < distance) {
                    distance = d;
                    nearest = station;
                }
            }
            if (nearest != nullptr) {
                requestMove(nearest->stationHeight, true, nearest);
            }
            constructionModeState = ConstructionModeState::WAIT_FOR_CABIN;
            break;
        }
        case ConstructionModeState::WAIT_FOR_CABIN:
            // A cabin already at its target goes on at once; otherwise it moves one step per tick,
            // and the shaft is not shortened before it arrives.
            if (cabinSlotTargetPosition == cabinSlotPosition) {
                constructionModeState = ConstructionModeState::SHORTEN;
            } else {
                moveCabin();
            }
            break;
        case ConstructionModeState::SHORTEN: {
            bool upperIdle = false;
            bool lowerIdle = false;
            // A refused demolition ends this tick's step in the same phase; if the upper end
            // fails, the lower end is not tried in that tick.
            if (!shortenFront(true, upperIdle) || !shortenFront(false, lowerIdle)) {
                break;
            }
            // The phase ends only in a tick that finds both ends at their goal.
            if (upperIdle && lowerIdle) {
                timer_constructionUpper = 0;
                timer_constructionLower = 0;
                constructionModeState = ConstructionModeState::CONNECT_POWER;
            }
            break;
        }
        case ConstructionModeState::CONNECT_POWER:
            logWarning("ELEVATOR CONSTRUCTION STATE 6 REACHED!");
            break;
        default:
            // The finishing phase, set by eventLevelActions after the power lines are joined,
            // arrives here.
            finishConstructionMode();
            break;
    }
}

// Moves one end of the shaft outwards by at most one level per call. It answers true only once the
// goal is reached; waiting, mining, a failed attempt and a successful placement all answer false.
// The references select the upper or lower fields, so both directions share one body.
bool ElevatorSegment::buildFront(bool upward) {
    int32_t& bound = upward ? boundsUpper : boundsLower;
    const int32_t goal = upward ? constructionMode_newBounds_upper : constructionMode_newBounds_lower;
    int32_t& timer = upward ? timer_constructionUpper : timer_constructionLower;
    int32_t& errorState = upward ? constructionMode_buildUpperErrorState : constructionMode_buildLowerErrorState;
    uint8_t& detail =
        upward ? constructionMode_buildUpperErrorState_detail : constructionMode_buildLowerErrorState_detail;
    // Also true when this end has to shrink, which is left to shortenFront.
    if (upward ? bound >= goal : bound <= goal) {
        errorState = ConstructionErrorState::NONE;
        return true;
    }
    // A timer of 3 makes three calls wait, and the fourth acts.
    if (timer > 0) {
        --timer;
        return false;
    }
    const int32_t level = upward ? bound + 1 : bound - 1;
    bool blocked = false;
    // Mining and building do not share a call: when terrain was met, the level is looked at again
    // after the wait, and a structure is tried only once no terrain is found. A block that cannot
    // be mined therefore holds this end in the TERRAIN state until it is gone.
    if (mineTerrainLevel(level, blocked)) {
        errorState = blocked ? ConstructionErrorState::TERRAIN : ConstructionErrorState::NONE;
        timer += terrainRetryTicks;
        return false;
    }
    uint64_t structureId = 0;
    // The bound moves only after the structure stands, so a failed attempt tries the same level
    // again. The level is also noted as newly built, which is how cancelling knows what to take
    // down.
    if (tryBuildStructure(level, timer, structureId, errorState, detail)) {
        bound = level;
        map_structures[level] = structureId;
        hs_structuresBuiltDuringActiveConstructionMode.insert(level);
        releaseReservedAreaAt(level);
        sendRenderData(false);
    }
    return false;
}

// Takes down the outermost structure and moves the bound inwards by one level. The return value
// only tells whether a demolition was refused; idle tells whether this end has reached its goal,
// and it is left untouched while there is work or waiting to do.
bool ElevatorSegment::shortenFront(bool upward, bool& idle) {
    int32_t& bound = upward ? boundsUpper : boundsLower;
    const int32_t goal = upward ? constructionMode_newBounds_upper : constructionMode_newBounds_lower;
    int32_t& timer = upward ? timer_constructionUpper : timer_constructionLower;
    if (upward ? goal >= bound : goal <= bound) {
        idle = true;
        return true;
    }
    if (timer > 0) {
        --timer;
        return true;
    }
    if (!demolishStructureAt(bound, "Could not demolish structure.")) {
        return false;
    }
    // Played before the bound moves, so the sound comes from the level just removed.
    playElevatorClip(CLIP_STRUCTURE_REMOVED, footprintCentre(bound));
    timer += constructionStepTicks;
    bound += upward ? -1 : 1;
    sendRenderData(false);
    return true;
}

// A level without an entry, or whose entity no longer exists, counts as demolished; false means
// only that the demolition was refused, which is logged with the caller's text.
bool ElevatorSegment::demolishStructureAt(int32_t level, const char* refusedText) {
    const auto found = map_structures.find(level);
    if (found == map_structures.end()) {
        return true;
    }
    BuildableEntity* structure = buildingManager->getEntityById(found->second);
    map_structures.erase(found);
    if (structure != nullptr && !demolishIntoScratch(structure)) {
        logError("{}", refusedText);
        return false;
    }
    return true;
}

void ElevatorSegment::releaseReservedAreaAt(int32_t level) {
    const auto found = constructionMode_reservedAreas.find(level);
    if (found == constructionMode_reservedAreas.end()) {
        return;
    }
    ReservedArea* area = found->second;
    // The entry leaves the map before the area is released, so the map does not hold a pointer to
    // a released area.
    constructionMode_reservedAreas.erase(found);
    buildingManager->releaseReservedArea(area);
}

// --- the event step ---

void ElevatorSegment::eventLevelActions() {
    // Acts in two phases only, REBUILD_STATIONS and CONNECT_POWER, each done completely in one
    // call.
    if (state != ElevatorState::CONSTRUCTION) {
        return;
    }
    if (constructionModeState == ConstructionModeState::REBUILD_STATIONS) {
        for (size_t i = 0; i < vec_stations.size();) {
            if (vec_constructionTargetStationIds.count(vec_stations[i]->id) == 0) {
                // The removal shortens vec_stations, and the next station slides into index i, so
                // i advances only when a station is kept.
                removeStation(vec_stations[i]);
            } else {
                ++i;
            }
        }
        std::vector<ElevatorStationEntity*> toMove;
        // Swapping empties the member list and leaves the loop a list of its own.
        toMove.swap(vec_constructionStationsToMove);
        for (ElevatorStationEntity* station : toMove) {
            // Read before the removal, which demolishes the station.
            const uint64_t stationId = station->id;
            removeStation(station);
            // The moved station's entry becomes one for a new station. Moving from 20 to 35 thus
            // removes the station at 20, fills its levels with structures, and lets the loop below
            // place a station at 35.
            for (ElevatorStationData& entry : vec_constructionTargetData) {
                if (entry.entityId == stationId) {
                    entry.entityId = 0;
                    break;
                }
            }
        }
        // Runs after all removals, because a new station needs a structure on each of its levels,
        // and a removed station's levels have just been filled with them.
        for (const ElevatorStationData& entry : vec_constructionTargetData) {
            if (entry.entityId == 0) {
                _replaceStructureWithStation(entry);
            }
        }
        constructionModeState = ConstructionModeState::BRING_CABIN;
    } else if (constructionModeState == ConstructionModeState::CONNECT_POWER) {
        connectStationsWithInternalLines();
        constructionModeState = ConstructionModeState::FINISH;
    }
}

// Joins each station to its neighbour in vec_stations, so 4 stations get 3 lines and a single
// station none. Used both at the regular end and on cancelling, to restore what the start cut.
void ElevatorSegment::connectStationsWithInternalLines() {
    for (size_t i = 0; i + 1 < vec_stations.size(); ++i) {
        ElevatorStationEntity* lower = vec_stations[i];
        ElevatorStationEntity* next = vec_stations[i + 1];
        // A station whose template carries no pole-grid consumer has nothing to join.
        if (!lower->buildableObjectTemplate->hasPoleGridManager || !next->buildableObjectTemplate->hasPoleGridManager) {
            logError("ElevatorPGM: a station has no pole-grid consumer, {}, {}", lower->nameText(), next->nameText());
            continue;
        }
        if (powerLine_isConnectedTo(*lower, *next)) {
            logError("ElevatorPGM: two stations already connected!");
        }
        new PowerLine(lower, next, nullptr, true);
    }
}

// Builds one structure at a level without validating the site and ties it to this elevator through
// its owner type and related id. Answers 0 when nothing of the expected kind was built.
uint64_t ElevatorSegment::placeStructure(int32_t level) {
    BuildableEntity* placed =
        buildingManager->constructBuildable(Int3{xzAABB.x, level, xzAABB.z}, *structureTemplate, 0,
                                            segmentOrientation, Quaternion{}, 0, 0);
    auto* structure = dynamic_cast<ManagedGenericEntity*>(placed);
    if (structure == nullptr) {
        return 0;
    }
    structure->ownerType = 1;
    structure->relatedEntityId = id;
    return structure->id;
}

// Takes a station out of the elevator and fills the levels it occupied with plain structures, so
// that the shaft has no gap. The station leaves both lists and loses its link to the segment
// before it is demolished, so neither refers to the other by then.
void ElevatorSegment::removeStation(ElevatorStationEntity* station) {
    map_stationsById.erase(station->id);
    vec_stations.erase(std::find(vec_stations.begin(), vec_stations.end(), station));
    station->relatedSegment = nullptr;
    // Taken before the demolition, after which the station must not be read.
    const int32_t lowest = station->aabb.y;
    if (!demolishIntoScratch(station)) {
        logError("ElevatorSegment could not remove station.");
    }
    if (structureTemplate == nullptr) {
        return;
    }
    for (int32_t level = lowest; level < lowest + stationTemplateHeight(); ++level) {
        // A level whose placement fails gets no entry, so map_structures lists only structures
        // that were built.
        const uint64_t structureId = placeStructure(level);
        if (structureId != 0) {
            map_structures[level] = structureId;
        }
    }
}

// Exchanges the structures on a station's levels for the station itself. With a template 4 high
// and a height of 35, the levels 35 to 38 must each have an entry in map_structures.
void ElevatorSegment::_replaceStructureWithStation(const ElevatorStationData& entry) {
    for (int32_t level = entry.stationHeight; level < entry.stationHeight + stationTemplateHeight(); ++level) {
        if (map_structures.count(level) == 0) {
            logError("ElevatorSegment._replaceStructureWithStation: missing structure.");
            return;
        }
        demolishStructureAt(level, "ElevatorSegment._replaceStructureWithStation could not remove structure.");
    }
    // The elevator's own id goes along as the creation data, where placeStructure passes 0.
    BuildableEntity* placed =
        buildingManager->constructBuildable(Int3{xzAABB.x, entry.stationHeight, xzAABB.z}, *stationTemplate, 0,
                                            segmentOrientation, Quaternion{}, 0, id);
    auto* station = dynamic_cast<ElevatorStationEntity*>(placed);
    // The cast gives null both when nothing was built and when the template made another kind of
    // entity.
    if (station == nullptr) {
        logError("ElevatorSegment._replaceStructureWithStation: no station was built at {}", entry.stationHeight);
        return;
    }
    station->setName(entry.stationName.data(), entry.stationNameLength);
    station->stationHeight = entry.stationHeight;
    // The list and the id map are changed together here and in removeStation, so they name the
    // same stations.
    vec_stations.push_back(station);
    map_stationsById[station->id] = station;
}

// Removes the terrain of one level inside the footprint. Answers true when any terrain was met,
// even if all of it was removed, so the caller waits and looks again before building; blocked is
// raised only for a block that has to stay.
bool ElevatorSegment::mineTerrainLevel(int32_t level, bool& blocked) {
    bool met = false;
    for (int32_t x = xzAABB.x; x < xzAABB.x2; ++x) {
        for (int32_t z = xzAABB.z; z < xzAABB.z2; ++z) {
            const uint8_t value = chunks_getTerrainDataForWorldCoord(x, level, z);
            // Empty blocks and building parts are not terrain; what stands there is left to the
            // validation in tryBuildStructure.
            if (value == 0 || value >= 128) {
                continue;
            }
            met = true;
            const TerrainBlockType* type = terrainBlockTypeOf(value);
            if (type == nullptr || (type->flags & ELEVATOR_UNMINABLE_FLAGS) != 0 || !type->isRemovable) {
                blocked = true;
                // The other blocks of the level are still mined, so only the obstacle itself
                // remains.
                continue;
            }
            // Both containers live for this one block, so the drops and the decor items are
            // discarded and reach no inventory.
            ItemSet drops;
            QuorInventory decor;
            decor.addSlots(SCRATCH_SLOTS);
            removeTerrainBlock(chunks_getChunkByWorldCoords(x, z),
                               chunks_getBlockIdx(static_cast<uint32_t>(x & 31), static_cast<uint32_t>(level),
                                                  static_cast<uint32_t>(z & 31)),
                               drops, false, false, &decor);
        }
    }
    if (met) {
        playElevatorClip(CLIP_TERRAIN_MINED, footprintCentre(level));
    }
    return met;
}

bool ElevatorSegment::tryBuildStructure(int32_t level, int32_t& timer, uint64_t& structureId, int32_t& errorState,
                                        uint8_t& detail) {
    structureId = 0;
    // Stays 0 when there is no template or when the validation passed but the placement failed;
    // otherwise the validation fills it in, and it is shown as the error's detail.
    uint8_t reason = 0;
    const bool valid = structureTemplate != nullptr &&
                       buildingManager->validateConstruction_buildableEntity(Int3{xzAABB.x, level, xzAABB.z},
                                                                             segmentOrientation, Quaternion{},
                                                                             *structureTemplate, &reason, true);
    structureId = valid ? placeStructure(level) : 0;
    // A refused site and a failed placement end alike: the PLACEMENT error is set and the same
    // level is tried again after placementRetryTicks.
    if (structureId == 0) {
        errorState = ConstructionErrorState::PLACEMENT;
        detail = reason;
        timer += placementRetryTicks;
        return false;
    }
    // On success the timer holds the pause before the next level, not a retry.
    timer += constructionStepTicks;
    const BuildableEntity* structure = buildingManager->getEntityById(structureId);
    const AABB& box = structure->aabb;
    playElevatorClip(CLIP_STRUCTURE_PLACED,
                            {static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f,
                             static_cast<float>(box.y) + static_cast<float>(box.wy) / 2.0f,
                             static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f});
    errorState = ConstructionErrorState::NONE;
    return true;
}

// Undoes a construction only while it is in the BUILD phase and PREPARE has recorded the original
// bounds. Later phases remove and replace stations, which restoring the bounds could not bring
// back.
void ElevatorSegment::cancelConstructionMode() {
    if (state != ElevatorState::CONSTRUCTION || constructionModeState != ConstructionModeState::BUILD ||
        !hasExtraConstructionModeData) {
        return;
    }
    // Restored first, since the loop over the reserved areas compares its levels with these
    // bounds.
    boundsUpper = constructionMode_originalBounds_upper;
    boundsLower = constructionMode_originalBounds_lower;
    // Only levels added by this construction are taken down: with an original upper bound of 30
    // and structures built at 31 to 33, those three go and the older shaft stays.
    for (const int32_t level : hs_structuresBuiltDuringActiveConstructionMode) {
        if (map_structures.count(level) == 0) {
            logError("ElevatorSegment::cancelConstructionMode: missing structure");
            continue;
        }
        demolishStructureAt(level, "ElevatorSegment::cancelConstructionMode: could not demolish structure");
    }
    for (auto it = constructionMode_reservedAreas.begin(); it != constructionMode_reservedAreas.end();) {
        if (it->first > boundsUpper || it->first < boundsLower) {
            ReservedArea* area = it->second;
            // erase supplies the next position, so the walk goes on correctly after the entry is
            // gone.
            it = constructionMode_reservedAreas.erase(it);
            buildingManager->releaseReservedArea(area);
        } else {
            ++it;
        }
    }
    if (!constructionMode_reservedAreas.empty()) {
        logError("ElevatorSegment::cancelConstructionMode: reserved araes left");
    }
    // Joins the stations again, as the start had cut their lines; no station has been moved or
    // removed in this phase.
    connectStationsWithInternalLines();
    finishConstructionMode();
    sendRenderData(false);
}

// Shared by the regular end and by cancelling. It empties the request data and the set of built
// levels, so anything that still needs them has to run before it. The bounds go back to the empty
// range of -1000 and 1000, and the phase returns to PREPARE for the next request.
void ElevatorSegment::finishConstructionMode() {
    constructionModeState = ConstructionModeState::PREPARE;
    vec_constructionTargetData.clear();
    vec_constructionTargetStationIds.clear();
    vec_constructionStationsToMove.clear();
    hs_structuresBuiltDuringActiveConstructionMode.clear();
    constructionMode_newBounds_upper = -1000;
    constructionMode_newBounds_lower = 1000;
    timer_constructionUpper = 0;
    timer_constructionLower = 0;
    constructionMode_buildUpperErrorState = ConstructionErrorState::NONE;
    constructionMode_buildLowerErrorState = ConstructionErrorState::NONE;
    constructionMode_buildUpperErrorState_detail = 0;
    constructionMode_buildLowerErrorState_detail = 0;
    constructionMode_originalBounds_upper = -1000;
    constructionMode_originalBounds_lower = 1000;
    // The elevator is idle before the events go out, just as tryStartConstructionMode sets its
    // state before sending them.
    state = ElevatorState::IDLE;
    sendStateChangedEvents();
    // Counts completed and cancelled constructions alike.
    ++constructionModeCounter;
}
