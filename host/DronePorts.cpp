/*
 * Tests how a transport drone port reacts when its take-off column is blocked and then cleared. It
 * places the port with a pole on top, plays a blocked phase, demolishes the pole and plays a
 * shorter cleared phase, using one report function for both. If either building is missing it
 * returns before any tick runs.
 */
#include "host/DronePorts.h"

#include <cstdio>

#include "host/BuildingExportTypes.h"
#include "host/LogisticsExportTypes.h"
#include "host/Placement.h"
#include "host/TickLoop.h"

namespace host {
namespace {

// In the air north of the powered smelter, nothing above it.
constexpr int32_t DRONE_PORT_X = -20;
constexpr int32_t DRONE_PORT_Y = 185;
constexpr int32_t DRONE_PORT_Z = 72;
// Ten seconds at 60 ticks each; the cleared phase below is five.
constexpr uint64_t DRONE_PORT_BLOCKED_TICKS = 600;
constexpr uint64_t DRONE_PORT_CLEARED_TICKS = 300;

}  // namespace

uint64_t playDronePorts(const NativeLibrary& library, uint64_t player, uint64_t firstTick, bool desync, bool paced) {
    const uint64_t port =
        placeValidated(library, "_base_transport_drone_port_i", {DRONE_PORT_X, DRONE_PORT_Y, DRONE_PORT_Z}, 0);
    const uint64_t pole =
        placeValidated(library, "_base_power_pole_i", {DRONE_PORT_X, DRONE_PORT_Y + 1, DRONE_PORT_Z}, 0);
    std::printf("host: transport drone port %016llx at (%d, %d, %d), a power pole on its roof: %s\n",
                static_cast<unsigned long long>(port), DRONE_PORT_X, DRONE_PORT_Y, DRONE_PORT_Z,
                port != 0 && pole != 0 ? "placed" : "not all placed");
    if (port == 0 || pole == 0) {
        return firstTick;
    }
    const auto polling = library.get<native::TransportDronePortPollingFn>("transportDronePortEntity_queryPollingData");
    // Captures the port and the polling function by reference, so it must not outlive this call.
    // The record starts zeroed on each report.
    const auto report = [&](uint64_t) {
        TransportDronePortPollingData record{};
        const bool known = polling(port, &record);
        std::printf("host:   drone port%s: available %u, busy %u, must empty %u, take-off clearance %u\n",
                    known ? "" : " (unknown)", record.availableDrones, record.busyDrones, record.dronesThatMustEmpty,
                    record.hasTakeOffClearance);
    };
    playTicks(library, firstTick, DRONE_PORT_BLOCKED_TICKS, desync, paced, report);
    const uint8_t demolished = library.get<native::DemolishFn>("buildingManager_demolishBuildableWrapper")(
        pole, player, 0, 0);
    std::printf("host: the pole on the drone port demolished: %s\n", demolished == 1 ? "yes" : "no");
    // Starts where the blocked phase ended: from tick 1000 it runs from 1600, and the function
    // answers 1900.
    playTicks(library, firstTick + DRONE_PORT_BLOCKED_TICKS, DRONE_PORT_CLEARED_TICKS, desync, paced, report);
    // The report's records are local to it, so the closing line polls once more.
    TransportDronePortPollingData record{};
    polling(port, &record);
    std::printf("host: the drone port after its column cleared: %u of 3 drones available, take-off clearance %u\n",
                record.availableDrones, record.hasTakeOffClearance);
    return firstTick + DRONE_PORT_BLOCKED_TICKS + DRONE_PORT_CLEARED_TICKS;
}

}  // namespace host
