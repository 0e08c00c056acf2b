/*
 * Measures zstd compression and decompression through the exported functions, on one synthetic
 * terrain buffer that is the same in every run. Buffers and contexts are set up before the timed
 * loops, which leaves only the library calls inside. All three benchmarks count uncompressed
 * bytes, so their throughputs can be compared, and each reports uncompressed size over packed size
 * as the ratio.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "exports/FoundationExports.h"

namespace {

// 256 KiB shaped like a chunk column of 32 x 256 x 32 blocks: stone with scattered
// ore below a rolling surface of dirt and grass, air above.
std::vector<uint8_t> terrainLikeBuffer() {
    constexpr int SIZE = 32;
    constexpr int HEIGHT = 256;
    std::vector<uint8_t> blocks(SIZE * SIZE * HEIGHT);
    uint32_t random = 2463534242u;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int z = 0; z < SIZE; ++z) {
            for (int x = 0; x < SIZE; ++x) {
                random ^= random << 13;
                random ^= random >> 17;
                random ^= random << 5;
                // The surface lies between 120 and 136. At x = 1, z = 1 it is 120 + 8 + 1 = 129,
                // so stone and ore fill y 0 to 124, dirt 125 to 128, grass 129, and air the rest.
                const int surface = 120 + (x * 3 + z * 5) % 11 + ((x * z) % 7);
                uint8_t block = 0;
                if (y < surface - 4) {
                    block = random % 97 == 0 ? 5 : 1;
                } else if (y < surface) {
                    block = 2;
                } else if (y == surface) {
                    block = 3;
                }
                // x varies fastest, then z, then y, so each horizontal layer is 1024 consecutive
                // bytes and the last index is 31 + 992 + 261120 = 262143.
                blocks[static_cast<size_t>(x + z * SIZE + y * SIZE * SIZE)] = block;
            }
        }
    }
    return blocks;
}

}  // namespace

// One-shot compression of a terrain buffer (compressZSTD's level): MB/s of input and
// the compression ratio.
static void BM_CompressTerrain(benchmark::State& state) {
    const std::vector<uint8_t> terrain = terrainLikeBuffer();
    std::vector<uint8_t> packed(compressZSTD_getRequiredBufferSize(terrain.size()));
    int32_t isError = 0;
    uint64_t packedSize = 0;
    for (auto _ : state) {
        compressZSTD(terrain.data(), terrain.size(), packed.data(), packed.size(), &isError, &packedSize);
        benchmark::DoNotOptimize(packedSize);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * terrain.size()));
    // The input never changes, so the size left by the last iteration stands for them all.
    state.counters["ratio"] = static_cast<double>(terrain.size()) / static_cast<double>(packedSize);
}
BENCHMARK(BM_CompressTerrain);

// The same through a reused context at the given level (0: zstd's default level).
static void BM_CompressTerrainContext(benchmark::State& state) {
    const std::vector<uint8_t> terrain = terrainLikeBuffer();
    const int32_t size = static_cast<int32_t>(terrain.size());
    std::vector<uint8_t> packed(static_cast<size_t>(ZSTDWrapper_compressBound(size)));
    // Created once and used by every iteration, so the cost of setting up a context stays out of
    // the timing.
    void* context = ZSTDWrapper_createCCtx();
    uint64_t packedSize = 0;
    for (auto _ : state) {
        packedSize = ZSTDWrapper_compressCCtx(context, packed.data(), static_cast<int32_t>(packed.size()),
                                              terrain.data(), size, static_cast<int32_t>(state.range(0)));
        benchmark::DoNotOptimize(packedSize);
    }
    ZSTDWrapper_freeCCtx(context);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * terrain.size()));
    state.counters["ratio"] = static_cast<double>(terrain.size()) / static_cast<double>(packedSize);
}
BENCHMARK(BM_CompressTerrainContext)->Arg(0)->Arg(1);

// One-shot decompression: MB/s of decompressed output.
static void BM_DecompressTerrain(benchmark::State& state) {
    const std::vector<uint8_t> terrain = terrainLikeBuffer();
    std::vector<uint8_t> packed(compressZSTD_getRequiredBufferSize(terrain.size()));
    int32_t isError = 0;
    uint64_t packedSize = 0;
    // Packed once, outside the timing, as input for the loop below.
    compressZSTD(terrain.data(), terrain.size(), packed.data(), packed.size(), &isError, &packedSize);
    std::vector<uint8_t> unpacked(terrain.size());
    uint64_t unpackedSize = 0;
    for (auto _ : state) {
        // Passes packedSize and not packed.size(), since the buffer was sized before compression
        // and only its first packedSize bytes hold the frame.
        decompressZSTD(packed.data(), packedSize, unpacked.data(), unpacked.size(), &isError, &unpackedSize);
        benchmark::DoNotOptimize(unpackedSize);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * terrain.size()));
    state.counters["ratio"] = static_cast<double>(terrain.size()) / static_cast<double>(packedSize);
}
BENCHMARK(BM_DecompressTerrain);
