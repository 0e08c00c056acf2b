#include "host/Logistics.h"

#include <array>
#include <cstdio>

#include "host/AssemblyLineExportTypes.h"
#include "host/AssemblyLineMachines.h"
#include "host/BuildingExportTypes.h"
#include "host/ConstructionDrones.h"
#include "host/DroneShips.h"
#include "host/LogisticsExportTypes.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/SkyPlatformExportTypes.h"
#include "host/TickLoop.h"

namespace host {
namespace {

constexpr uint64_t LOGISTICS_SECONDS = 60;
// Time enough for the saved ships to load and take off.
constexpr uint64_t SAVED_LOGISTICS_LIMIT_TICKS = 30 * 60;
// North of the end consumer, clear of the line, with its column free.
constexpr std::array<int32_t, 3> FRAME_PORT_FROM_CONSUMER = {0, 0, 2};
// The running index of the frame kit (host/SampleContent.cpp): the end consumer counts each
// frame it takes in as a kit made.
constexpr uint32_t FRAME_KIT_RUNNING_IDX = 16;

using PopulateSlotFn = void (*)(uint64_t* value);
using PrintLemFn = void (*)(uint64_t entityId);
using ProducerCreatedCounterFn = int64_t (*)(uint32_t runningIdx);

}  // namespace

uint64_t playLogistics(const NativeLibrary& library, uint64_t firstTick, bool desync, bool paced) {
    const std::array<int32_t, 3> anchor = machineEndConsumerAnchor();
    const uint64_t consumer = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos")(
        anchor.data(), templateId(TemplateKind::BuildableObject, "_base_al_end_consumer"));
    const std::array<int32_t, 3> portAt = {anchor[0] + FRAME_PORT_FROM_CONSUMER[0],
                                           anchor[1] + FRAME_PORT_FROM_CONSUMER[1],
                                           anchor[2] + FRAME_PORT_FROM_CONSUMER[2]};
    const uint64_t port = consumer != 0 ? placeValidated(library, "_base_transport_drone_port_i", portAt, 0) : 0;
    const uint64_t hangar = templateId(TemplateKind::SkyPlatformUpgrade, "_base_sky_hangar");
    const bool started = port != 0 && library.get<native::StartUpgradeFn>("skyPlatformManager_startUpgrade")(hangar);
    std::printf("host: logistics: the end consumer %016llx offers its frames, a transport drone port %016llx at "
                "(%d, %d, %d) beside it, the sky platform's hangar asks for %d frames: %s\n",
                static_cast<unsigned long long>(consumer), static_cast<unsigned long long>(port), portAt[0], portAt[1],
                portAt[2], SKY_HANGAR_FRAMES, started ? "started" : "not started");
    if (!started) {
        return firstTick;
    }
    const auto slot = library.get<PopulateSlotFn>("lockstepSimulation_populateLogisticsSystemHashData");
    const auto polling = library.get<native::AlEndConsumerPollingFn>("alEndConsumer_queryPollingData");
    const auto portPolling = library.get<native::TransportDronePortPollingFn>("transportDronePortEntity_queryPollingData");
    const auto madeCounter = library.get<ProducerCreatedCounterFn>("statManager_getProducerCreatedItemCounter");
    const auto delivered = library.get<native::DeliveredUpgradeItemsFn>("skyPlatformManager_getDeliveredItemsForUpgrade");
    const auto completed = library.get<native::UpgradeCompletedFn>("skyPlatformManager_isUpgradeCompleted");
    const uint64_t frame = itemId("_base_frame");
    const auto offered = [&] {
        AL_EndConsumerPollingData state{};
        polling(consumer, &state);
        return static_cast<int64_t>(state.slot.itemCount);
    };
    // What the drones took off the end consumer: what it held and has taken in since, less
    // what it holds.
    const int64_t offeredAtStart = offered();
    const int64_t madeAtStart = madeCounter(FRAME_KIT_RUNNING_IDX);
    playTicks(library, firstTick, LOGISTICS_SECONDS * 60, desync, paced, [&](uint64_t tick) {
        if (desync) {
            uint64_t value = 0;
            slot(&value);
            std::printf("host:   logistics slot at tick %llu: %016llx\n", static_cast<unsigned long long>(tick),
                        static_cast<unsigned long long>(value));
        }
        const int64_t now = offered();
        const int64_t taken = madeCounter(FRAME_KIT_RUNNING_IDX) - madeAtStart + offeredAtStart - now;
        int32_t level = 0;
        completed(hangar, &level);
        // A complete upgrade keeps no count of what it was given.
        const int64_t stored = level > 0 ? SKY_HANGAR_FRAMES : delivered(hangar, frame);
        TransportDronePortPollingData drones{};
        portPolling(port, &drones);
        std::printf("host:   frames: %lld offered, %lld in flight, %lld stored at the sky platform%s; drones "
                    "available %u, busy %u\n",
                    static_cast<long long>(now), static_cast<long long>(taken - stored),
                    static_cast<long long>(stored), level > 0 ? " (hangar complete)" : "", drones.availableDrones,
                    drones.busyDrones);
    });
    // What the logistics system holds of the end consumer at the end.
    library.get<PrintLemFn>("buildableEntity_printLEMDebugInformation")(consumer);
    return firstTick + LOGISTICS_SECONDS * 60;
}

uint64_t placeSavedLogistics(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                             uint64_t partnerInventory, uint64_t firstTick, bool paced) {
    const uint64_t site = placeSavedConstructionDrones(library, partnerInventory, firstTick, paced);
    if (!placeSavedDroneShips(library, player, playerInventory)) {
        return site;
    }
    // The ships load and charge meanwhile the supply drones set out: by the time the first
    // ship takes off, they carry the site's material.
    const uint64_t tick = playTicksUntil(library, site, SAVED_LOGISTICS_LIMIT_TICKS, paced,
                                         [&] { return savedDroneShipsUnderWay(library); });
    std::printf("host: the saved logistics after %llu ticks: %s; %s\n", static_cast<unsigned long long>(tick - site),
                savedDroneShipsState(library).c_str(), savedConstructionState(library).c_str());
    return tick;
}

}  // namespace host
