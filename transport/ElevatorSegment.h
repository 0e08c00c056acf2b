#pragma once
// One elevator: a vertical shaft with a cabin that serves the stations along it. It is no
// building: the building manager keeps it by id (map_elevatorSegments), ticks it in id
// order and runs its construction mode's event step before each tick; the chunk of its
// first station shows and hides it. Its buildings are its stations (ElevatorStationEntity)
// and its structures, one managed generic building per level of the shaft that no station
// covers. Simulation thread only.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "foundation/Geometry.h"
#include "transport/ElevatorRecords.h"
#include "world/ChunkResident.h"

class BuildableEntity;
class ElevatorStationEntity;
struct BuildableObjectTemplate;
struct ReservedArea;
struct chunk_t;

namespace ElevatorState {
constexpr int32_t IDLE = 0;
constexpr int32_t MOVING = 1;
constexpr int32_t CONSTRUCTION = 2;
}  // namespace ElevatorState

namespace CabinState {
constexpr int32_t STARTING = 0;
constexpr int32_t CRUISING = 1;
constexpr int32_t BRAKING = 2;
}  // namespace CabinState

// The phases of construction mode; 2 and 6 run in the event step, the others in the tick.
namespace ConstructionModeState {
constexpr int32_t PREPARE = 0;
constexpr int32_t BUILD = 1;
constexpr int32_t REBUILD_STATIONS = 2;
constexpr int32_t BRING_CABIN = 3;
constexpr int32_t WAIT_FOR_CABIN = 4;
constexpr int32_t SHORTEN = 5;
constexpr int32_t CONNECT_POWER = 6;
constexpr int32_t FINISH = 7;
}  // namespace ConstructionModeState

// Why a construction front waits.
namespace ConstructionErrorState {
constexpr int32_t NONE = 0;
constexpr int32_t TERRAIN = 1;
constexpr int32_t PLACEMENT = 2;
}  // namespace ConstructionErrorState

class ElevatorSegment final : public ChunkResident {
public:
    static constexpr int32_t slotsPerBlock = 12000;
    static constexpr int32_t cabinAcceleration = 5;
    static constexpr int32_t cabinMaxSpeed = 1000;
    static constexpr int32_t constructionStepTicks = 90;
    static constexpr int32_t terrainRetryTicks = 15;
    static constexpr int32_t placementRetryTicks = 180;
    static constexpr int32_t accelerationTicks = 200;
    static constexpr int32_t cabinDoorOpenPosition = 1000;
    static constexpr int32_t cabinDoorSpeed = 11;
    static constexpr int32_t maxStationCount = 24;
    static constexpr int32_t idleTicksAfterMove = 240;
    // What a system demolition of a station, a structure or a terrain block refunds into,
    // and then drops.
    static constexpr uint32_t SCRATCH_SLOTS = 8;
    // Clips the local player hears within 15 blocks.
    static constexpr int32_t CLIP_STRUCTURE_REMOVED = 1;
    static constexpr int32_t CLIP_TERRAIN_MINED = 2;
    static constexpr int32_t CLIP_STRUCTURE_PLACED = 3;
    static constexpr float CLIP_RANGE = 15.0f;
    // The levels of the world a shaft may reach.
    static constexpr int32_t LOWEST_LEVEL = 0;
    static constexpr int32_t HIGHEST_LEVEL = 255;

    // Constants set, containers empty, door open: what creation and restore start from.
    ElevatorSegment();
    ElevatorSegment(const ElevatorSegment&) = delete;
    ElevatorSegment& operator=(const ElevatorSegment&) = delete;
    ~ElevatorSegment() = default;

    // A new elevator around the player's first station: registered at the station's chunk
    // and in the building manager's map. The station joins it itself.
    static ElevatorSegment* createFromStation(ElevatorStationEntity& station);
    // The building manager's load, once the managed generic buildings exist: the segment
    // with its stations (through the entity factory) registered as a new one is, or null
    // (logged, nothing created) for a record that fails its checks.
    static ElevatorSegment* restoreFromSavegame(const ElevatorSegmentData& record);
    void toSavegame(ElevatorSegmentData& record) const;

    // ChunkResident: shown, the segment event and the render data; hidden, the segment event.
    uint64_t chunkResidentId() const override { return id; }
    void sendVisibleEvents(uint8_t flag) override;
    void sendInvisibleEvents(uint8_t flag) override;

    // The tick: the idle cabin serves its queue, a moving one moves, construction mode
    // goes on; the state hash joins the running hash when the id is selected.
    void lockstep_tickUpdate(uint64_t* runningHash);
    // Before the tick: the construction phases that rebuild stations and join their power.
    void eventLevelActions();

    // Queues a call of the cabin to the station (not during construction mode, not twice).
    void enqueueStation(ElevatorStationEntity* station);
    // Sends the cabin to the level; dropped while moving, during construction mode without
    // override, for the cabin's own level and out of the shaft.
    void requestMove(int32_t height, bool constructionOverride, ElevatorStationEntity* targetStation);
    void moveCabin();
    // Sub-kind 18: the bounds and the highest and lowest stations, when the chunk is shown
    // or when forced.
    void sendRenderData(bool force) const;
    // Sub-kind 7 once per station while the chunk is shown.
    void sendStateChangedEvents() const;
    // The whole elevator goes with the demolished station: every structure and every other
    // station (their refunds discarded); the segment leaves its chunk and the building
    // manager. The caller deletes it.
    void destroy(ElevatorStationEntity* demolishedStation);
    uint64_t calculateHash() const;

    // --- construction mode ---
    // Checks a request and reports what lies in the way; false leaves the segment alone.
    bool validateConstructionModeStart(const ElevatorStationData* entries, int32_t count,
                                       ElevatorConstructionValidation& result, int32_t& newUpper,
                                       int32_t& newLower);
    // 1 started, -1 not idle, -2 refused by the validation.
    int32_t tryStartConstructionMode(const ElevatorStationData* entries, int32_t count);
    // Only while the shaft is being extended: back to the bounds before, without what this
    // construction mode built.
    void cancelConstructionMode();
    void constructionTick();
    void _replaceStructureWithStation(const ElevatorStationData& entry);
    void removeStation(ElevatorStationEntity* station);
    // Mines the minable terrain of the level; true when terrain was met, blocked when some
    // of it could not be mined.
    bool mineTerrainLevel(int32_t level, bool& blocked);
    bool tryBuildStructure(int32_t level, int32_t& timer, uint64_t& structureId, int32_t& errorState,
                           uint8_t& detail);
    void finishConstructionMode();

    void queryPollingData(ElevatorSegmentPollingData& record) const;
    // Levels a station covers.
    int32_t stationTemplateHeight() const;
    bool anchoredChunkVisible() const;

    // --- the cabin, first: the tick of a moving elevator reads little else ---
    int32_t state = ElevatorState::IDLE;
    int32_t cabinState = CabinState::STARTING;
    int32_t cabinSlotPosition = 0;
    int32_t cabinSlotTargetPosition = 0;
    int32_t cabinSpeed = 0;
    int32_t cabinTotalTravelDistanceInSlots = 0;
    int32_t cabinDoor_slotPosition = cabinDoorOpenPosition;
    int32_t idleTimerTicks = 0;
    bool cabin_movingUp = false;
    bool cabin_lastMoveWasConstructionOverride = false;
    ElevatorStationEntity* stationEntity_cabinStart = nullptr;
    ElevatorStationEntity* stationEntity_cabinTarget = nullptr;
    uint64_t cabin_lastStationTargetId = 0;
    int32_t brakingDistance = 0;

    // --- identity and the shaft ---
    uint64_t id = 0;
    uint8_t segmentOrientation = 0;
    chunk_t* anchoredChunk = nullptr;
    // The footprint: y, wy and y2 are 0.
    AABB xzAABB;
    BuildableObjectTemplate* stationTemplate = nullptr;
    BuildableObjectTemplate* structureTemplate = nullptr;
    // Inclusive.
    int32_t boundsUpper = 0;
    int32_t boundsLower = 0;
    // In the order they joined, and by id.
    std::vector<ElevatorStationEntity*> vec_stations;
    std::map<uint64_t, ElevatorStationEntity*> map_stationsById;
    // Level to the structure's id.
    std::map<int32_t, uint64_t> map_structures;
    std::vector<ElevatorStationEntity*> moveQueue;

    // --- construction mode ---
    int32_t constructionModeState = ConstructionModeState::PREPARE;
    std::vector<ElevatorStationData> vec_constructionTargetData;
    std::set<uint64_t> vec_constructionTargetStationIds;
    std::vector<ElevatorStationEntity*> vec_constructionStationsToMove;
    int32_t constructionMode_newBounds_upper = -1000;
    int32_t constructionMode_newBounds_lower = 1000;
    int32_t timer_constructionUpper = 0;
    int32_t timer_constructionLower = 0;
    int32_t constructionMode_buildUpperErrorState = ConstructionErrorState::NONE;
    int32_t constructionMode_buildLowerErrorState = ConstructionErrorState::NONE;
    uint8_t constructionMode_buildUpperErrorState_detail = 0;
    uint8_t constructionMode_buildLowerErrorState_detail = 0;
    std::map<int32_t, ReservedArea*> constructionMode_reservedAreas;
    bool hasExtraConstructionModeData = false;
    int32_t constructionMode_originalBounds_upper = -1000;
    int32_t constructionMode_originalBounds_lower = 1000;
    std::set<int32_t> hs_structuresBuiltDuringActiveConstructionMode;
    // Completed or cancelled construction modes; not saved.
    uint32_t constructionModeCounter = 0;

    // Demolishes without a character into a scratch inventory that is dropped; false when
    // refused.
    static bool demolishIntoScratch(BuildableEntity* entity);
    // The structure template the station template names, null (logged) when it names none
    // or one that is not a managed generic building.
    static BuildableObjectTemplate* structureTemplateOf(const BuildableObjectTemplate& stationTemplate);
    // Disconnects and deletes the station's internal power lines.
    static void disconnectInternalLines(ElevatorStationEntity& station);
    static int32_t internalLineCount(const ElevatorStationEntity& station);

private:
    void pushSegmentEvent(uint8_t visible) const;
    // One front of the build phase (up or down); answers whether it had nothing left to do.
    bool buildFront(bool upward);
    // One front of the shorten phase; false when a refused demolition ends the tick.
    bool shortenFront(bool upward, bool& idle);
    void connectStationsWithInternalLines();
    // Takes the structure of the level out of the map and demolishes it; false (kept)
    // when the demolition was refused.
    bool demolishStructureAt(int32_t level, const char* refusedText);
    void releaseReservedAreaAt(int32_t level);
    // A structure at the level with this segment as its owner; its id, 0 when none was
    // made.
    uint64_t placeStructure(int32_t level);
    void registerEverywhere();
    // The centre of the footprint at the level, for the clips.
    Float3 footprintCentre(int32_t level) const;
};

// The sum of the speeds of a full stop from top speed: k x acceleration for k = 1 to the
// acceleration ticks.
constexpr int32_t elevatorBrakingDistance() {
    int32_t sum = 0;
    for (int32_t k = 1; k <= ElevatorSegment::accelerationTicks; ++k) {
        sum += k * ElevatorSegment::cabinAcceleration;
    }
    return sum;
}
static_assert(elevatorBrakingDistance() == 100500);

// Deletes every segment left in the building manager's map; the life cycle's cleanup.
void deleteElevatorSegments();
