#include "host/ResourceMap.h"

#include <cstdio>

#include "host/DebugRequests.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

// New chunks join the simulation 120 ticks after their request; the map waits for them.
constexpr int32_t TICK_BUDGET = 5000;

}  // namespace

bool writeResourceMap(const NativeLibrary& library, int32_t sideInChunks, native::DebugCallback debugLine) {
    bool done = false;
    int32_t tick = 0;
    int32_t chunksAsked = 0;
    {
        // The library's last line of a map says it is written.
        const DebugRequestWatch watch(library, "ResourceDistributionMap COMPLETE!", debugLine);
        library.get<native::CreateResourceMapFn>("_dbg_createResourceDistributionMap")(sideInChunks, sideInChunks, -1,
                                                                                       1, 1, 1);
        std::printf("host: resource map of %d x %d chunks requested\n", sideInChunks, sideInChunks);
        const auto eventLevelActions =
            library.get<native::EventLevelActionsFn>("lockstepTickUpdate_eventLevelActions");
        for (; tick < TICK_BUDGET && !watch.complete(); ++tick) {
            uint64_t out = 0;
            eventLevelActions(static_cast<uint64_t>(tick), &out);
        }
        done = watch.complete();
        chunksAsked = watch.chunksAsked();
    }
    std::printf("host: resource map %s after %d ticks (%d chunks generated for it)\n",
                done ? "written under Temp/" : "NOT finished", tick, chunksAsked);
    return done;
}

}  // namespace host
