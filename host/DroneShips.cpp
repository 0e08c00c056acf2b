/*
 * Builds drone-ship lines that carry ore from a storage to a distant receiving station, either to
 * be played and measured at once or to be left standing for a save check. Each line runs
 * container, loader belt, ship station, then receiver, loader belt and container, with the
 * stations tied together by a shared name. The saved line has two ship stations for one receiver
 * and keeps their ids in a file-wide array, which the later state queries read. Those queries
 * therefore make sense only after the saved ships have been placed.
 */
#include "host/DroneShips.h"

#include <array>
#include <cstdio>
#include <string>

#include "host/ItemExportTypes.h"
#include "host/LogisticsExportTypes.h"
#include "host/MinuteRate.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

// In the air east of the drone port; the line runs east.
constexpr int32_t DRONE_SHIPS_X = -30;
constexpr int32_t DRONE_SHIPS_Y = 190;
constexpr int32_t DRONE_SHIPS_Z = 100;
// The receiving station stands this far east of the ship station.
constexpr int32_t DRONE_SHIPS_SPAN = 40;
// At 60 ticks a second this makes 900 ticks.
constexpr uint64_t DRONE_SHIPS_SECONDS = 15;
constexpr int32_t DRONE_SHIPS_ORE = 60;
// Either condition: four seconds docked, or full.
constexpr int32_t DRONE_SHIPS_CONDITIONS = 3;
constexpr int32_t DRONE_SHIPS_WAIT_SECONDS = 4;

// Indexed by the station state byte the library reports, so the order matters: entry 5 is "queued"
// and entry 6 "flying out", matching SHIP_QUEUED and SHIP_FLYING_OUT below.
const char* const SHIP_STATE_NAMES[] = {"ready",   "waiting for its column", "loading",   "no destination",
                                        "no destination station", "queued", "flying out", "unloading",
                                        "returning", "charging"};

const char* shipStateName(uint8_t state) {
    // The table has ten entries, so states 0 to 9 have a name and 10 or more prints "?" instead of
    // reading past the end.
    return state < std::size(SHIP_STATE_NAMES) ? SHIP_STATE_NAMES[state] : "?";
}

// An output loader, a belt and an input loader east from at: items move east.
bool placeLoaderBelt(const NativeLibrary& library, std::array<int32_t, 3> at) {
    const auto east = [&at](int32_t blocks) { return std::array<int32_t, 3>{at[0] + blocks, at[1], at[2]}; };
    bool all = placeValidated(library, "_base_loader_i", east(0), FACING_EAST, OUTPUT_LOADER) != 0;
    // The placement stands left of && so that it runs even after an earlier part failed; turned
    // round, one failure would skip the remaining parts.
    all = placeValidated(library, "_base_conveyor_i", east(1), 0) != 0 && all;
    return placeValidated(library, "_base_loader_i", east(2), FACING_WEST, INPUT_LOADER) != 0 && all;
}

// The export name decides whether the station's own name or its destination is set, as both calls
// share one signature. The text goes over as bytes with an explicit length.
void setShipName(const NativeLibrary& library, const char* exportName, uint64_t station, const std::string& name) {
    library.get<native::DroneTransportSetNameFn>(exportName)(station, reinterpret_cast<const uint8_t*>(name.data()),
                                                             static_cast<int32_t>(name.size()));
}

// The saved ships: south of the played line, its receiver first in id order as there,
// twice as far: the first ship is still on its way two seconds after it took off.
constexpr int32_t SAVED_SHIPS_Z = DRONE_SHIPS_Z + 12;
// Comes to 80 blocks, against 40 for the played line.
constexpr int32_t SAVED_SHIPS_SPAN = 2 * DRONE_SHIPS_SPAN;
// The second ship station's line, south of the first.
constexpr int32_t SAVED_SECOND_SHIP_Z = SAVED_SHIPS_Z + 8;
constexpr int32_t SAVED_SHIPS_ORE = 20;
// These two are indexes into SHIP_STATE_NAMES and have to move with it.
constexpr uint8_t SHIP_QUEUED = 5;
constexpr uint8_t SHIP_FLYING_OUT = 6;

// Written by placeSavedDroneShips and read by the two state queries; the ids are 0 until then.
// Index 0 is the ship expected to fly first, index 1 the one expected to queue.
std::array<uint64_t, 2> savedShips{};

// The polling call also takes a cargo buffer and its size, so one is supplied here although just
// the state is wanted.
uint8_t savedShipState(const NativeLibrary& library, uint64_t station) {
    DroneTransportPollingData record{};
    std::array<ItemBufferPollingData, 10> cargo{};
    library.get<native::DroneTransportPollingFn>("droneTransportEntity_queryPollingData")(station, &record, cargo.data(),
                                                                                          10);
    return record.stationState;
}

}  // namespace

uint64_t playDroneShips(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                        bool desync, bool paced) {
    // Offsets count east from the source container: belt parts at 1 to 3, the ship station at 4,
    // the receiver at 44, its belt parts at 46 to 48 and the target at 49. In world x the ship
    // stands at -26 and the receiver at 14, the 40 blocks of the span.
    const auto at = [](int32_t east) { return std::array<int32_t, 3>{DRONE_SHIPS_X + east, DRONE_SHIPS_Y, DRONE_SHIPS_Z}; };
    const auto above = [&](int32_t east) {
        return std::array<int32_t, 3>{DRONE_SHIPS_X + east, DRONE_SHIPS_Y + 1, DRONE_SHIPS_Z};
    };
    const uint64_t source = placeValidated(library, "_base_logistic_container_i", at(0), 0);
    bool all = placeLoaderBelt(library, at(1));
    // The receiver first: lower in id order, it holds its column when the ship first looks.
    const int32_t far = DRONE_SHIPS_SPAN;
    const uint64_t receiver = placeValidated(library, "_base_drone_receiving_station_i", at(far + 4), 0);
    const uint64_t ship = placeValidated(library, "_base_drone_ship_station_i", at(4), 0);
    all = placeLoaderBelt(library, at(far + 6)) && all;
    const uint64_t target = placeValidated(library, "_base_logistic_container_i", at(far + 9), 0);
    // Joins the container and station ids to the belts' result, so a single 0 anywhere ends the
    // scene before any tick runs.
    all = all && source != 0 && ship != 0 && receiver != 0 && target != 0;
    // The loaders' grids over them, clear of the stations' take-off columns.
    all = powerFromFloor(library, above(1), above(3), player, playerInventory) && all;
    // The call comes before && all, so this grid is tried even when the first one failed.
    all = powerFromFloor(library, above(far + 6), above(far + 8), player, playerInventory) && all;
    std::printf("host: drone-ship station %016llx at (%d, %d, %d), receiving station %016llx %d blocks east: %s\n",
                static_cast<unsigned long long>(ship), at(4)[0], at(4)[1], at(4)[2],
                static_cast<unsigned long long>(receiver), far, all ? "placed" : "not all placed");
    if (!all) {
        return firstTick;
    }
    const uint64_t ore = templateId(TemplateKind::Item, "_base_ore_xenoferrite");
    const uint64_t sourceStore = storageInventory(library, source);
    const uint64_t targetStore = storageInventory(library, target);
    // A failed fill is printed but doesn't stop the scene; the ship would then simply have less or
    // nothing to load.
    const bool filled = fillWithItems(library, sourceStore, ore, DRONE_SHIPS_ORE);
    const std::string harbour = "East harbour";
    setShipName(library, "droneTransportEntity_setStationName", receiver, harbour);
    // The ship finds its receiver by name, so this must be the same text as the receiver's station
    // name set just above.
    setShipName(library, "droneTransportEntity_setDestinationName", ship, harbour);
    library.get<native::DroneTransportLoadConditionsFn>("droneTransportEntity_setLoadConditions")(
        ship, DRONE_SHIPS_CONDITIONS, 100, DRONE_SHIPS_WAIT_SECONDS, 1);
    std::array<uint8_t, 128> name{};
    int32_t nameLength = 0;
    // Reads the name back from the library, so the line printed below shows what the ship station
    // holds and not the local string. The length printed with it bounds the text, so no terminator
    // is needed.
    library.get<native::DroneTransportGetNameFn>("droneTransportEntity_getStationName")(ship, 1, name.data(),
                                                                                       128, &nameLength);
    std::printf("host: the ship flies to \"%.*s\" once it has waited %d seconds with cargo or is full; %d ore "
                "stocked: %s\n",
                nameLength, reinterpret_cast<const char*>(name.data()), DRONE_SHIPS_WAIT_SECONDS, DRONE_SHIPS_ORE,
                filled ? "yes" : "no");

    const auto polling = library.get<native::DroneTransportPollingFn>("droneTransportEntity_queryPollingData");
    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    // Declared outside the callback so that the last count is still there for the closing line
    // after the ticks have run.
    uint32_t arrived = 0;
    MinuteRate arrivals(firstTick);
    playTicks(library, firstTick, DRONE_SHIPS_SECONDS * 60, desync, paced, [&](uint64_t tick) {
        std::array<ItemBufferPollingData, 10> cargo{};
        DroneTransportPollingData shipRecord{};
        polling(ship, &shipRecord, cargo.data(), 10);
        // Sums all ten slots; the array starts zeroed, so slots left unwritten add nothing. Three
        // slots of 20 make 60 aboard.
        uint32_t aboard = 0;
        for (const ItemBufferPollingData& slot : cargo) {
            aboard += slot.itemCount;
        }
        DroneTransportPollingData receiverRecord{};
        std::array<ItemBufferPollingData, 10> unloading{};
        polling(receiver, &receiverRecord, unloading.data(), 10);
        // This is the total lying in the far container, not the gain since the last report; the
        // rate helper turns successive totals into items per minute.
        arrived = count(targetStore, ore, 0);
        std::printf("host:   ship station %s, %u aboard, distance %.1f; receiving station %s (%u); %.1f items/min "
                    "arrived\n",
                    shipStateName(shipRecord.stationState), aboard, static_cast<double>(shipRecord.shipDistance),
                    shipStateName(receiverRecord.stationState), receiverRecord.receiverState,
                    arrivals.update(tick, arrived));
    });
    std::printf("host: in %llu seconds the drone ship carried %u ore\n",
                static_cast<unsigned long long>(DRONE_SHIPS_SECONDS), arrived);
    return firstTick + DRONE_SHIPS_SECONDS * 60;
}

// Keeps placing and naming after a failure, but skips filling and power once something is missing.
// The result is true only if every building, fill and grid succeeded.
bool placeSavedDroneShips(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    const auto at = [](int32_t east, int32_t z) { return std::array<int32_t, 3>{DRONE_SHIPS_X + east, DRONE_SHIPS_Y, z}; };
    const auto above = [](int32_t east, int32_t z) {
        return std::array<int32_t, 3>{DRONE_SHIPS_X + east, DRONE_SHIPS_Y + 1, z};
    };
    const int32_t far = SAVED_SHIPS_SPAN;
    // Placed before both ship stations so that its id is the lower one, as in the played line.
    const uint64_t receiver = placeValidated(library, "_base_drone_receiving_station_i", at(far + 4, SAVED_SHIPS_Z), 0);
    bool all = placeLoaderBelt(library, at(far + 6, SAVED_SHIPS_Z));
    all = placeValidated(library, "_base_logistic_container_i", at(far + 9, SAVED_SHIPS_Z), 0) != 0 && all;
    const uint64_t ore = templateId(TemplateKind::Item, "_base_ore_xenoferrite");
    // The lines lie at z 112 and 120, and both ships head for the one receiver at z 112.
    const std::array<int32_t, 2> shipZ = {SAVED_SHIPS_Z, SAVED_SECOND_SHIP_Z};
    for (size_t i = 0; i < savedShips.size(); ++i) {
        const uint64_t source = placeValidated(library, "_base_logistic_container_i", at(0, shipZ[i]), 0);
        all = placeLoaderBelt(library, at(1, shipZ[i])) && all;
        savedShips[i] = placeValidated(library, "_base_drone_ship_station_i", at(4, shipZ[i]), 0);
        // The && chain stops at the first missing part, so the storage of a container that wasn't
        // placed is not asked for.
        all = all && source != 0 && savedShips[i] != 0 &&
              fillWithItems(library, storageInventory(library, source), ore, SAVED_SHIPS_ORE);
    }
    all = all && receiver != 0;
    for (const int32_t z : shipZ) {
        all = all && powerFromFloor(library, above(1, z), above(3, z), player, playerInventory);
    }
    all = all && powerFromFloor(library, above(far + 6, SAVED_SHIPS_Z), above(far + 8, SAVED_SHIPS_Z), player,
                                playerInventory);
    const std::string harbour = "Saved harbour";
    // A different name from the played line's harbour, so ships of one line are not bound for the
    // other's receiver.
    setShipName(library, "droneTransportEntity_setStationName", receiver, harbour);
    for (const uint64_t ship : savedShips) {
        setShipName(library, "droneTransportEntity_setDestinationName", ship, harbour);
        library.get<native::DroneTransportLoadConditionsFn>("droneTransportEntity_setLoadConditions")(
            ship, DRONE_SHIPS_CONDITIONS, 100, DRONE_SHIPS_WAIT_SECONDS, 1);
    }
    std::printf("host: the saved drone ships: two ship stations with %d ore each bound for a receiving station %d "
                "blocks east: %s\n",
                SAVED_SHIPS_ORE, far, all ? "placed" : "not all placed");
    return all;
}

// Both states must hold at the same moment: the first ship at 6 and the second at 5. The library
// is polled afresh on each call, so the answer can change from tick to tick.
bool savedDroneShipsUnderWay(const NativeLibrary& library) {
    return savedShipState(library, savedShips[0]) == SHIP_FLYING_OUT &&
           savedShipState(library, savedShips[1]) == SHIP_QUEUED;
}

// Polls each ship again for its state, and unlike the check above gives readable text for any
// state, with "?" for one outside the table.
std::string savedDroneShipsState(const NativeLibrary& library) {
    return std::string("the first ") + shipStateName(savedShipState(library, savedShips[0])) + ", the second " +
           shipStateName(savedShipState(library, savedShips[1]));
}

}  // namespace host
