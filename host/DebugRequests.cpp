/*
 * Diverts two of the library's callbacks while a watch lives: one generates the chunks it asks
 * for, the other looks for a completion line in its log. The callbacks are plain functions, so the
 * watch's state sits in file-wide variables, which the constructor resets.
 */
#include "host/DebugRequests.h"

#include <cstring>

#include "host/WorldExportTypes.h"

namespace host {
namespace {

native::ChunkIdFn requestChunk = nullptr;
native::DebugCallback printLine = nullptr;
const char* watchedLine = nullptr;
int32_t chunksGenerated = 0;
bool lineSeen = false;

void watchLog(const char* text, int32_t level) {
    lineSeen = lineSeen || std::strstr(text, watchedLine) != nullptr;
    printLine(text, level);
}

void generateRequested(uint64_t chunkId) {
    ++chunksGenerated;
    requestChunk(chunkId);
}

}  // namespace

DebugRequestWatch::DebugRequestWatch(const NativeLibrary& library, const char* completionLine,
                                     native::DebugCallback debugLine)
    : library_(library), debugLine_(debugLine) {
    // The callbacks read these variables, so all are set before either is registered. The
    // completion line is kept as a pointer, not copied, and must outlive the watch; a log line
    // matches when it contains that text.
    requestChunk = library.get<native::ChunkIdFn>("createChunkAsyncEvent_processEvent");
    printLine = debugLine;
    watchedLine = completionLine;
    chunksGenerated = 0;
    lineSeen = false;
    library.get<native::RegisterDebugFn>("registerNativeDebugCallback")(&watchLog);
    library.get<native::RegisterChunkIdCallbackFn>("registerNativeCB_dbgPushChunkGenerationForBenchmarkTests")(
        &generateRequested);
}

DebugRequestWatch::~DebugRequestWatch() {
    library_.get<native::RegisterChunkIdCallbackFn>("registerNativeCB_dbgPushChunkGenerationForBenchmarkTests")(
        nullptr);
    library_.get<native::RegisterDebugFn>("registerNativeDebugCallback")(debugLine_);
}

bool DebugRequestWatch::complete() const {
    return lineSeen;
}

int32_t DebugRequestWatch::chunksAsked() const {
    return chunksGenerated;
}

}  // namespace host
