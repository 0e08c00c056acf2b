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
constexpr uint64_t DRONE_SHIPS_SECONDS = 15;
constexpr int32_t DRONE_SHIPS_ORE = 60;
// Either condition: four seconds docked, or full.
constexpr int32_t DRONE_SHIPS_CONDITIONS = 3;
constexpr int32_t DRONE_SHIPS_WAIT_SECONDS = 4;

const char* const SHIP_STATE_NAMES[] = {"ready",   "waiting for its column", "loading",   "no destination",
                                        "no destination station", "queued", "flying out", "unloading",
                                        "returning", "charging"};

const char* shipStateName(uint8_t state) {
    return state < std::size(SHIP_STATE_NAMES) ? SHIP_STATE_NAMES[state] : "?";
}

}  // namespace

uint64_t playDroneShips(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                        bool desync, bool paced) {
    const auto at = [](int32_t east) { return std::array<int32_t, 3>{DRONE_SHIPS_X + east, DRONE_SHIPS_Y, DRONE_SHIPS_Z}; };
    const auto above = [&](int32_t east) {
        return std::array<int32_t, 3>{DRONE_SHIPS_X + east, DRONE_SHIPS_Y + 1, DRONE_SHIPS_Z};
    };
    const uint64_t source = placeValidated(library, "_base_logistic_container_i", at(0), 0);
    bool all = placeValidated(library, "_base_loader_i", at(1), FACING_EAST, OUTPUT_LOADER) != 0;
    all = placeValidated(library, "_base_conveyor_i", at(2), 0) != 0 && all;
    all = placeValidated(library, "_base_loader_i", at(3), FACING_WEST, INPUT_LOADER) != 0 && all;
    // The receiver first: lower in id order, it holds its column when the ship first looks.
    const int32_t far = DRONE_SHIPS_SPAN;
    const uint64_t receiver = placeValidated(library, "_base_drone_receiving_station_i", at(far + 4), 0);
    const uint64_t ship = placeValidated(library, "_base_drone_ship_station_i", at(4), 0);
    all = placeValidated(library, "_base_loader_i", at(far + 6), FACING_EAST, OUTPUT_LOADER) != 0 &&
          all;
    all = placeValidated(library, "_base_conveyor_i", at(far + 7), 0) != 0 && all;
    all = placeValidated(library, "_base_loader_i", at(far + 8), FACING_WEST, INPUT_LOADER) != 0 &&
          all;
    const uint64_t target = placeValidated(library, "_base_logistic_container_i", at(far + 9), 0);
    all = all && source != 0 && ship != 0 && receiver != 0 && target != 0;
    // The loaders' grids over them, clear of the stations' take-off columns.
    all = powerFromFloor(library, above(1), above(3), player, playerInventory) && all;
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
    const bool filled = fillWithItems(library, sourceStore, ore, DRONE_SHIPS_ORE);
    const auto setName = library.get<native::DroneTransportSetNameFn>("droneTransportEntity_setStationName");
    const auto setDestination = library.get<native::DroneTransportSetNameFn>("droneTransportEntity_setDestinationName");
    const std::string harbour = "East harbour";
    setName(receiver, reinterpret_cast<const uint8_t*>(harbour.data()), static_cast<int32_t>(harbour.size()));
    setDestination(ship, reinterpret_cast<const uint8_t*>(harbour.data()), static_cast<int32_t>(harbour.size()));
    library.get<native::DroneTransportLoadConditionsFn>("droneTransportEntity_setLoadConditions")(
        ship, DRONE_SHIPS_CONDITIONS, 100, DRONE_SHIPS_WAIT_SECONDS, 1);
    std::array<uint8_t, 128> name{};
    int32_t nameLength = 0;
    library.get<native::DroneTransportGetNameFn>("droneTransportEntity_getStationName")(ship, 1, name.data(),
                                                                                       128, &nameLength);
    std::printf("host: the ship flies to \"%.*s\" once it has waited %d seconds with cargo or is full; %d ore "
                "stocked: %s\n",
                nameLength, reinterpret_cast<const char*>(name.data()), DRONE_SHIPS_WAIT_SECONDS, DRONE_SHIPS_ORE,
                filled ? "yes" : "no");

    const auto polling = library.get<native::DroneTransportPollingFn>("droneTransportEntity_queryPollingData");
    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    uint32_t arrived = 0;
    MinuteRate arrivals(firstTick);
    playTicks(library, firstTick, DRONE_SHIPS_SECONDS * 60, desync, paced, [&](uint64_t tick) {
        std::array<ItemBufferPollingData, 10> cargo{};
        DroneTransportPollingData shipRecord{};
        polling(ship, &shipRecord, cargo.data(), 10);
        uint32_t aboard = 0;
        for (const ItemBufferPollingData& slot : cargo) {
            aboard += slot.itemCount;
        }
        DroneTransportPollingData receiverRecord{};
        std::array<ItemBufferPollingData, 10> unloading{};
        polling(receiver, &receiverRecord, unloading.data(), 10);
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

}  // namespace host
