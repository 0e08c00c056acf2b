/*
 * Requests the square of chunks around the origin and polls the library until they are ready,
 * counting progress on the way. The library reports chunks through two plain callbacks, which
 * reach the summary of streamStartArea through the file-wide pointer counting. That pointer must
 * be set before the callbacks are registered and cleared after they are removed, so one run at a
 * time can use it.
 */
#include "host/StartArea.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "foundation/ChunkConstants.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

// What the library told the host, through its two chunk callbacks.
StartAreaSummary* counting = nullptr;

// Has no null check: counting must point to a summary for as long as this is registered.
void chunkRegisteredWithRendering(uint64_t, uint8_t) {
    ++counting->generated;
}

void chunkRegisteredWithSimulation(uint64_t, uint8_t) {
    ++counting->simulated;
}

// The game polls once per rendered frame.
constexpr auto FRAME = std::chrono::milliseconds(16);
// When paced, 30 polls of 16 ms are a progress line about every half second.
constexpr int32_t PROGRESS_EVERY_POLLS = 30;

}  // namespace

// The upper bound is left out, so radius 2 runs from -2 to 1 and gives 4 * 4 = 16 ids; radius 0
// gives none.
std::vector<uint64_t> startAreaChunkIds(int32_t radiusInChunks) {
    std::vector<uint64_t> ids;
    for (int32_t z = -radiusInChunks; z < radiusInChunks; ++z) {
        for (int32_t x = -radiusInChunks; x < radiusInChunks; ++x) {
            ids.push_back(chunkIdOf(x, z));
        }
    }
    return ids;
}

StartAreaSummary streamStartArea(const NativeLibrary& library, int32_t radiusInChunks, bool paced) {
    StartAreaSummary summary;
    counting = &summary;
    library.get<native::RegisterChunkRegisteredFn>("registerNativeCB_chunkRegisteredWithRendering")(
        &chunkRegisteredWithRendering);
    library.get<native::RegisterChunkRegisteredFn>("registerNativeCB_chunkRegisteredWithSimulation")(
        &chunkRegisteredWithSimulation);
    const auto request = library.get<native::ChunkIdFn>("createChunkAsyncEvent_processEvent");
    const auto wait = library.get<native::WaitUntilAllChunksFn>("waitUntilAllChunksForInitialStartup");

    for (uint64_t id : startAreaChunkIds(radiusInChunks)) {
        request(id);
        ++summary.requested;
    }
    std::printf("host: requested the start area: %d chunks from (%d, %d) to (%d, %d)\n", summary.requested,
                -radiusInChunks, -radiusInChunks, radiusInChunks - 1, radiusInChunks - 1);

    const auto start = std::chrono::steady_clock::now();
    bool ready = false;
    while (!ready) {
        // The loop has no limit of its own and ends when the library answers true for the
        // requested count.
        ready = wait(summary.requested);
        ++summary.polls;
        if (ready || summary.polls % PROGRESS_EVERY_POLLS == 0) {
            std::printf("host:   poll %d: %d of %d chunks generated, %d in the simulation\n", summary.polls,
                        summary.generated, summary.requested, summary.simulated);
        }
        // No sleep after the last poll, so the measured time does not include an idle frame.
        if (!ready && paced) {
            std::this_thread::sleep_for(FRAME);
        }
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("host: start area ready: %d of %d chunks generated and in the simulation after %d polls (%lld ms)\n",
                summary.simulated, summary.requested, summary.polls, static_cast<long long>(elapsed.count()));

    // Removed before counting is cleared and summary goes out of scope, as a later call would
    // write through a dead pointer.
    library.get<native::RegisterChunkRegisteredFn>("registerNativeCB_chunkRegisteredWithRendering")(nullptr);
    library.get<native::RegisterChunkRegisteredFn>("registerNativeCB_chunkRegisteredWithSimulation")(nullptr);
    counting = nullptr;
    return summary;
}

}  // namespace host
