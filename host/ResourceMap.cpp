#include "host/ResourceMap.h"

#include <cstdio>
#include <cstring>

#include "host/WorldExportTypes.h"

namespace host {
namespace {

native::ChunkIdFn requestChunk = nullptr;
native::DebugCallback printLine = nullptr;
int32_t chunksAsked = 0;
bool mapComplete = false;

// The library's last line of a map says it is written.
void watchLog(const char* text, int32_t level) {
    mapComplete = mapComplete || std::strstr(text, "ResourceDistributionMap COMPLETE!") != nullptr;
    printLine(text, level);
}

void generateForMap(uint64_t chunkId) {
    ++chunksAsked;
    requestChunk(chunkId);
}

// New chunks join the simulation 120 ticks after their request; the map waits for them.
constexpr int32_t TICK_BUDGET = 5000;

}  // namespace

bool writeResourceMap(const NativeLibrary& library, int32_t sideInChunks, native::DebugCallback debugLine) {
    requestChunk = library.get<native::ChunkIdFn>("createChunkAsyncEvent_processEvent");
    printLine = debugLine;
    chunksAsked = 0;
    mapComplete = false;
    const auto registerDebug = library.get<native::RegisterDebugFn>("registerNativeDebugCallback");
    registerDebug(&watchLog);
    const auto registerPush =
        library.get<native::RegisterChunkIdCallbackFn>("registerNativeCB_dbgPushChunkGenerationForBenchmarkTests");
    registerPush(&generateForMap);
    library.get<native::CreateResourceMapFn>("_dbg_createResourceDistributionMap")(sideInChunks, sideInChunks, -1, 1,
                                                                                   1, 1);
    std::printf("host: resource map of %d x %d chunks requested\n", sideInChunks, sideInChunks);
    const auto eventLevelActions = library.get<native::EventLevelActionsFn>("lockstepTickUpdate_eventLevelActions");
    int32_t tick = 0;
    for (; tick < TICK_BUDGET && !mapComplete; ++tick) {
        uint64_t out = 0;
        eventLevelActions(static_cast<uint64_t>(tick), &out);
    }
    const bool done = mapComplete;
    registerPush(nullptr);
    registerDebug(debugLine);
    std::printf("host: resource map %s after %d ticks (%d chunks generated for it)\n",
                done ? "written under Temp/" : "NOT finished", tick, chunksAsked);
    return done;
}

}  // namespace host
