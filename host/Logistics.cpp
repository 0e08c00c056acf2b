#include "host/Logistics.h"

#include <array>
#include <cstdio>

#include "host/AssemblyLineExportTypes.h"
#include "host/AssemblyLineMachines.h"
#include "host/BuildingExportTypes.h"
#include "host/ConstructionDrones.h"
#include "host/DroneShips.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"

namespace host {
namespace {

constexpr uint64_t LOGISTICS_SECONDS = 20;
// Time enough for the saved ships to load and take off.
constexpr uint64_t SAVED_LOGISTICS_LIMIT_TICKS = 30 * 60;

using PopulateSlotFn = void (*)(uint64_t* value);
using PrintLemFn = void (*)(uint64_t entityId);

}  // namespace

uint64_t playLogistics(const NativeLibrary& library, uint64_t firstTick, bool desync, bool paced) {
    const std::array<int32_t, 3> anchor = machineEndConsumerAnchor();
    const uint64_t consumer = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos")(
        anchor.data(), templateId(TemplateKind::BuildableObject, "_base_al_end_consumer"));
    std::printf("host: logistics: the end consumer %016llx offers the frames it holds for %llu s\n",
                static_cast<unsigned long long>(consumer), static_cast<unsigned long long>(LOGISTICS_SECONDS));
    if (consumer == 0) {
        return firstTick;
    }
    const auto slot = library.get<PopulateSlotFn>("lockstepSimulation_populateLogisticsSystemHashData");
    const auto polling = library.get<native::AlEndConsumerPollingFn>("alEndConsumer_queryPollingData");
    playTicks(library, firstTick, LOGISTICS_SECONDS * 60, desync, paced, [&](uint64_t tick) {
        if (desync) {
            uint64_t value = 0;
            slot(&value);
            std::printf("host:   logistics slot at tick %llu: %016llx\n", static_cast<unsigned long long>(tick),
                        static_cast<unsigned long long>(value));
        }
        AL_EndConsumerPollingData state{};
        polling(consumer, &state);
        // Frames are sold: only the buyer's requests take them, and no party of this game
        // asks for frames, so they wait in the slot.
        std::printf("host:   end consumer: %u frames offered to the drones, take-off path %s\n", state.slot.itemCount,
                    state.hasTakeOffPath != 0 ? "held" : "not held");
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
