/*
 * Places a small walkway scene, works its door three times and prints what the polling events say
 * of each piece. Both entry points share setUpWalkways; playWalkways shows the chunk before it and
 * reads the events after it, while placeSavedWalkways does neither and prints only counts. States
 * arrive keyed by entity id, and the ids returned by the set-up match them to their pieces. Error
 * codes come by a callback into one static list that each set-up empties.
 */
#include "host/Walkways.h"

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "host/BuildingExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

// In the air east of the base.
constexpr int32_t WALKWAY_FLOOR_X = 96;
constexpr int32_t WALKWAY_FLOOR_Y = 215;
constexpr int32_t WALKWAY_FLOOR_Z = -110;
constexpr int32_t WALKWAY_FLOOR_SIZE = 3;
// Passed as the item mode, which makes the ramp from the same walkway building as the flat tiles.
constexpr uint32_t WALKWAY_SLOPED = 1;
constexpr int32_t ESCALATOR_PIECES = 3;
constexpr uint32_t DOOR_USE = 0;
constexpr uint32_t DOOR_LOCK = 1;

using WalkwayInteractionFn = void (*)(uint64_t entityId, uint32_t interactionKind, uint64_t characterNameHash);

// The callback is a plain function pointer, so its lambda cannot capture a list and needs one it
// can reach by name. A static list also outlives setUpWalkways, which leaves the callback
// registered when it returns.
std::vector<int32_t>& walkwaySceneMessages() {
    static std::vector<int32_t> codes;
    return codes;
}

// The floor is filled row by row with x running fastest, so the tile at (x, z) has index z * 3 +
// x. The printing relies on this order.
struct WalkwaySceneIds {
    std::vector<uint64_t> floor;
    uint64_t ramp = 0;
    std::vector<uint64_t> escalators;
    uint64_t door = 0;
};

uint64_t placeWalkwayPiece(const NativeLibrary& library, const char* identifier, std::array<int32_t, 3> at,
                           uint8_t orientation, uint32_t itemMode) {
    return placeValidated(library, identifier, at, orientation, 0, itemMode);
}

WalkwaySceneIds setUpWalkways(const NativeLibrary& library, uint64_t player) {
    WalkwaySceneIds ids;
    for (int32_t z = 0; z < WALKWAY_FLOOR_SIZE; ++z) {
        for (int32_t x = 0; x < WALKWAY_FLOOR_SIZE; ++x) {
            ids.floor.push_back(placeWalkwayPiece(library, "_base_walkway",
                                                  {WALKWAY_FLOOR_X + x, WALKWAY_FLOOR_Y, WALKWAY_FLOOR_Z + z}, 0, 0));
        }
    }
    // East of the floor's middle, rising eastward (its side 2 for a quarter turn).
    ids.ramp = placeWalkwayPiece(library, "_base_walkway",
                                 {WALKWAY_FLOOR_X + WALKWAY_FLOOR_SIZE, WALKWAY_FLOOR_Y, WALKWAY_FLOOR_Z + 1}, 1,
                                 WALKWAY_SLOPED);
    // South of the floor, running east.
    for (int32_t i = 0; i < ESCALATOR_PIECES; ++i) {
        ids.escalators.push_back(placeWalkwayPiece(library, "_base_escalator",
                                                   {WALKWAY_FLOOR_X + i, WALKWAY_FLOOR_Y, WALKWAY_FLOOR_Z - 3}, 0, 0));
    }
    ids.door = placeWalkwayPiece(
        library, "_base_door", {WALKWAY_FLOOR_X + WALKWAY_FLOOR_SIZE + 2, WALKWAY_FLOOR_Y, WALKWAY_FLOOR_Z - 3}, 0, 0);
    // Emptied after the pieces are placed and just before the door is used, so the list holds the
    // door's messages and none from an earlier set-up.
    walkwaySceneMessages().clear();
    library.get<native::RegisterErrorMessageFn>("registerNativeErrorMessageCallback")(
        [](int32_t code) { walkwaySceneMessages().push_back(code); });
    const auto interact = library.get<WalkwayInteractionFn>("buildableObjectInteraction_processEvent");
    // Opened, locked, then the locked door refuses the use.
    interact(ids.door, DOOR_USE, player);
    interact(ids.door, DOOR_LOCK, player);
    interact(ids.door, DOOR_USE, player);
    return ids;
}

// What the shown chunk's events said last of each piece: the building event's state word,
// then the updates of railings, escalator and door.
std::map<uint64_t, uint64_t> takeShownStates(const NativeLibrary& library, int32_t& updates) {
    const auto poll = library.get<native::PollEventsFn>("pollingManager_pollEvents");
    // A later event overwrites an earlier one for the same id, so each piece ends with its newest
    // state.
    std::map<uint64_t, uint64_t> states;
    std::vector<PollingEvent> records(1024);
    int32_t count = 0;
    // A full batch may mean more is waiting, so only a short one ends the loop. With exactly 1024
    // events queued, a second poll is made and returns 0.
    do {
        count = poll(records.data(), static_cast<int32_t>(records.size()));
        for (int32_t i = 0; i < count; ++i) {
            const PollingEvent& record = records[static_cast<size_t>(i)];
            if (record.kind == PollingEventKind::BUILDING && record.get<uint8_t>(59) == 1) {
                // Made unsigned at 32 bits before it widens, so a negative word is not
                // sign-extended: -1 becomes 4294967295 and stays distinct from the ~0ull that
                // stands for an unknown piece.
                states[record.get<uint64_t>(8)] = static_cast<uint32_t>(record.get<int32_t>(60));
            } else if (record.kind == PollingEventKind::GAME_OBJECT_UPDATE) {
                const uint64_t subKind = record.get<uint64_t>(8);
                if (subKind == GameObjectUpdate::WALKWAY_RAILINGS || subKind == GameObjectUpdate::ESCALATOR_STATE ||
                    subKind == GameObjectUpdate::DOOR_STATE) {
                    states[record.get<uint64_t>(16)] = record.get<uint64_t>(24);
                    // Adds to the caller's count, and for updates only; building events set a
                    // state without being counted.
                    ++updates;
                }
            }
        }
    } while (count == static_cast<int32_t>(records.size()));
    return states;
}

// The question mark also covers ~0ull, the state given for a door that no event mentioned.
const char* doorStateName(uint64_t state) {
    switch (state) {
        case 0:
            return "closed";
        case 1:
            return "open";
        case 2:
            return "locked";
        default:
            return "?";
    }
}

}  // namespace

void playWalkways(const NativeLibrary& library, uint64_t player) {
    // One chunk is enough: the pieces are anchored at x 96 to 101 and z -113 to -108, within the
    // 32-block chunk that starts at (96, -128).
    const uint64_t chunk = chunkIdOfBlock(WALKWAY_FLOOR_X, WALKWAY_FLOOR_Z);
    library.get<native::ChunkIdFn>("chunkManager_addVisibleChunk")(chunk);
    library.get<native::ChunkIdFn>("chunkManager_slidingWindowUpdateCallback")(chunk);
    int32_t updates = 0;
    // Clears out events queued before the scene is placed. Their states are dropped and the count
    // is set back to 0, so the printed number belongs to the scene alone.
    takeShownStates(library, updates);
    updates = 0;
    const WalkwaySceneIds ids = setUpWalkways(library, player);
    const std::map<uint64_t, uint64_t> states = takeShownStates(library, updates);
    const auto stateOf = [&](uint64_t id) {
        const auto found = states.find(id);
        return found != states.end() ? static_cast<unsigned long long>(found->second) : ~0ull;
    };
    std::printf(
        "host: walkways: a floor of %d x %d tiles at (%d, %d, %d) with a ramp east of it, %d escalator "
        "pieces and a door south of it; %d updates shown\n",
        WALKWAY_FLOOR_SIZE, WALKWAY_FLOOR_SIZE, WALKWAY_FLOOR_X, WALKWAY_FLOOR_Y, WALKWAY_FLOOR_Z, ESCALATOR_PIECES,
        updates);
    for (int32_t z = 0; z < WALKWAY_FLOOR_SIZE; ++z) {
        std::string row;
        for (int32_t x = 0; x < WALKWAY_FLOOR_SIZE; ++x) {
            row += ' ';
            // Follows the order of placing: z 2, x 1 reads index 2 * 3 + 1 = 7.
            row += std::to_string(stateOf(ids.floor[static_cast<size_t>(z * WALKWAY_FLOOR_SIZE + x)]));
        }
        std::printf("host:   walkway railings, row z+%d:%s\n", z, row.c_str());
    }
    std::printf("host:   ramp railings %llu\n", stateOf(ids.ramp));
    std::string pieces;
    for (const uint64_t piece : ids.escalators) {
        pieces += ' ';
        pieces += std::to_string(stateOf(piece));
    }
    std::string codes;
    for (const int32_t code : walkwaySceneMessages()) {
        codes += ' ';
        codes += std::to_string(code);
    }
    std::printf("host:   escalator states:%s; door %s (opened, locked, then used), messages:%s\n", pieces.c_str(),
                doorStateName(stateOf(ids.door)), codes.c_str());
}

void placeSavedWalkways(const NativeLibrary& library, uint64_t player) {
    const WalkwaySceneIds ids = setUpWalkways(library, player);
    // The added 1 is the ramp, which is a walkway tile kept outside the floor list: 9 + 1 = 10.
    std::printf("host: the saved walkways: %zu tiles, %zu escalator pieces and a door locked, messages %zu\n",
                ids.floor.size() + 1, ids.escalators.size(), walkwaySceneMessages().size());
}

}  // namespace host
