/*
 * Shows pole grids merging and splitting: it places four poles, joins neighbours, prints the grid
 * ids while ticks run, takes one line down midway and runs the rest. placePowerLines does the
 * set-up and registers the error callback, which leaves its code in a variable both functions
 * read, so the set-up has to come first. A refused line is printed and the play goes on, while a
 * missing pole ends it before a tick runs.
 */
#include "host/PowerLines.h"

#include <array>
#include <cstdio>

#include "host/SampleContent.h"
#include "host/EnergyExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/Placement.h"
#include "host/TickLoop.h"

namespace host {
namespace {

// In the air north-west of the base, clear of the other plays.
constexpr int32_t POLE_Y = 170;
constexpr int32_t POLE_Z = -80;
constexpr std::array<int32_t, 4> POLE_X = {-20, -10, 0, 20};
constexpr const char* POLE_NAMES[4] = {"A", "B", "C", "D"};
constexpr int32_t LINE_ITEMS = 5;
constexpr uint64_t TICKS_BEFORE_REMOVAL = 300;

// Written by the error callback, whose lambda captures nothing and so needs a variable at file
// level. It is set to 0 before a connection or disconnection, so that a code left by an earlier
// call is not printed for a later one.
int32_t lastPowerLineMessage = 0;

}  // namespace

std::array<uint64_t, 4> placePowerLines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    const uint64_t lineItem = templateId(TemplateKind::Item, "_base_power_line_i");
    library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition")(playerInventory, lineItem, LINE_ITEMS,
                                                                              0);
    library.get<native::RegisterErrorMessageFn>("registerNativeErrorMessageCallback")(
        [](int32_t code) { lastPowerLineMessage = code; });
    std::array<uint64_t, 4> poles{};
    for (size_t i = 0; i < poles.size(); ++i) {
        poles[i] = placeValidated(library, "_base_power_pole_i", {POLE_X[i], POLE_Y, POLE_Z}, 0);
    }
    std::printf("host: power lines: poles A, B, C, D at x %d, %d, %d, %d (y %d, z %d), %d line items\n", POLE_X[0],
                POLE_X[1], POLE_X[2], POLE_X[3], POLE_Y, POLE_Z, LINE_ITEMS);
    // One missing pole voids the whole result, so a caller needs to test only the first id.
    for (const uint64_t pole : poles) {
        if (pole == 0) {
            return {};
        }
    }
    const auto connect = library.get<native::PoleConnectionFn>("poleConnectionEvent_processEvent");
    // Joins neighbours only. The gaps are 10, 10 and 20 cells, so with a reach of 12 the third
    // pair, at x 0 and 20, is refused.
    for (size_t i = 0; i + 1 < poles.size(); ++i) {
        int32_t kind = -1;
        uint64_t item = 0;
        lastPowerLineMessage = 0;
        const bool joined = connect(player, lineItem, poles[i], poles[i + 1], &kind, &item);
        std::printf("host:   connect %s-%s: %s (kind %d, message %d)\n", POLE_NAMES[i], POLE_NAMES[i + 1],
                    joined ? "joined" : "refused", kind, lastPowerLineMessage);
    }
    return poles;
}

uint64_t playPowerLines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                        bool desync, bool paced) {
    const std::array<uint64_t, 4> poles = placePowerLines(library, player, playerInventory);
    if (poles[0] == 0) {
        return firstTick;
    }
    const uint64_t lineItem = templateId(TemplateKind::Item, "_base_power_line_i");
    const auto gridOf = library.get<native::PoleGridIdByEntityIdFn>("energySystem_getPoleGridIdByEntityId");
    // Asks for the ids anew at each report, because taking a line down can change the grid a pole
    // belongs to.
    const auto report = [&](uint64_t) {
        std::printf("host:   pole grids: A %llu, B %llu, C %llu, D %llu\n", static_cast<unsigned long long>(gridOf(poles[0])),
                    static_cast<unsigned long long>(gridOf(poles[1])),
                    static_cast<unsigned long long>(gridOf(poles[2])),
                    static_cast<unsigned long long>(gridOf(poles[3])));
    };
    playTicks(library, firstTick, TICKS_BEFORE_REMOVAL, desync, paced, report);
    const auto disconnect = library.get<native::PoleDisconnectionFn>("poleDisconnectionEvent_processEvent");
    lastPowerLineMessage = 0;
    const bool removed = disconnect(player, lineItem, poles[1], poles[2]);
    std::printf("host: power lines: B-C taken down: %s (message %d)\n", removed ? "yes, its item back" : "no",
                lastPowerLineMessage);
    // The second run starts at firstTick + 300, where the first stopped. The total must not fall
    // below 300 ticks, since this unsigned subtraction would wrap to a huge count.
    const uint64_t rest = SECONDS_OF_TICKS * 60 - TICKS_BEFORE_REMOVAL;
    playTicks(library, firstTick + TICKS_BEFORE_REMOVAL, rest, desync, paced, report);
    return firstTick + SECONDS_OF_TICKS * 60;
}

}  // namespace host
