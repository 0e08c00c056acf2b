/*
 * Generates a square of chunks in a sample world and prints the time taken, the totals of what the
 * chunks hold and any captured log lines. The totals are compared with nothing, so the output is
 * for reading.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "tests/world/ChunkGenerationTestSupport.h"
#include "tests/world/TerrainTestSupport.h"

namespace {

TEST(ChunkGeneration, Smoke) {
    LogCapture log;
    startSampleWorld(20240611, 4);
    const auto start = std::chrono::steady_clock::now();
    // Side 16 from -4 covers chunks -4 to 11 on both axes, 256 in all.
    const std::vector<chunk_t*> chunks = generateChunks(chunkSquare(-4, -4, 16));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    size_t plants = 0, patches = 0, reservoirs = 0, decor = 0, special = 0;
    for (chunk_t* chunk : chunks) {
        plants += chunk->vec_vegetation.size();
        patches += chunk->vec_orePatches.size();
        reservoirs += chunk->vec_reservoirs.size();
        decor += chunk->generationData->vec_worldDecorRecords.size();
        special += chunk->generationData->vec_specialObjectRecords.size();
    }
    printf("%lld ms: plants %zu patches %zu reservoirs %zu decor %zu special %zu\n", (long long)ms, plants, patches,
           reservoirs, decor, special);
    for (auto& l : log.lines) printf("log %d %s\n", l.level, l.message.c_str());
    // Last, because cleanup frees the chunks counted above.
    cleanupNativePlugin();
}

}  // namespace
