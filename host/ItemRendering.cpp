/*
 * Marks chunks as visible, centres the streaming window and puts the chunks in the camera frustum,
 * then reads back what the library draws on belts. The chunk set-up runs once, while the reading
 * is packed into a function that the tick loop calls later.
 */
#include "host/ItemRendering.h"

#include <cstdio>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

using FrustumFn = void (*)(uint64_t chunkId, uint8_t within);
using BlockCountFn = int32_t (*)(int32_t listIdx);
using BlockFn = int32_t (*)(int32_t listIdx, int32_t blockIdx, float* buffer);

}  // namespace

// The one-chunk form of the set-up in showBeltItems, in the same order: shown, centred, then in
// the frustum.
void centreItemRenderingOn(const NativeLibrary& library, uint64_t chunkId) {
    library.get<native::ChunkIdFn>("chunkManager_addVisibleChunk")(chunkId);
    library.get<native::ChunkIdFn>("chunkManager_slidingWindowUpdateCallback")(chunkId);
    library.get<FrustumFn>("chunkManager_setIfChunkIsWithinCameraFrustum")(chunkId, 1);
}

SecondReport showBeltItems(const NativeLibrary& library) {
    const auto show = library.get<native::ChunkIdFn>("chunkManager_addVisibleChunk");
    const auto inFrustum = library.get<FrustumFn>("chunkManager_setIfChunkIsWithinCameraFrustum");
    // The base's four chunks around the origin, centred on the origin's.
    std::vector<uint64_t> chunks;
    // Gives the chunks (-1, -1), (0, -1), (-1, 0) and (0, 0), the four that meet at the origin.
    for (const int32_t z : {-1, 0}) {
        for (const int32_t x : {-1, 0}) {
            chunks.push_back(chunkIdOf(x, z));
            show(chunks.back());
        }
    }
    library.get<native::ChunkIdFn>("chunkManager_slidingWindowUpdateCallback")(chunkIdOf(0, 0));
    for (const uint64_t chunk : chunks) {
        inFrustum(chunk, 1);
    }
    std::printf("host: the base's %zu chunks are shown and within the camera frustum\n", chunks.size());

    const auto blockCount = library.get<BlockCountFn>("buildingManager_queryItemRenderingDataVectorCount");
    const auto block = library.get<BlockFn>("buildingManager_queryItemRenderingData");
    // Captures the two function pointers by value because the report outlives this call; the
    // library must stay loaded as long as it is used.
    return [blockCount, block](uint64_t tick) {
        std::vector<float> buffer(RENDER_BLOCK_FLOATS);
        constexpr auto list = static_cast<int32_t>(ORE_RENDER_LIST);
        const int32_t blocks = blockCount(list);
        // Block 0 is asked for only if the list has blocks; otherwise the drawn count is 0 and the
        // buffer is not read.
        const int32_t drawn = blocks > 0 ? block(list, 0, buffer.data()) : 0;
        if (drawn > 0) {
            // Floats 12 to 14 are the position in the first instance's 4 x 4 matrix, after three
            // groups of four.
            std::printf("host: tick %llu: ore drawn on belts: %d block(s), %d in the first, the first at "
                        "(%.3f, %.3f, %.3f)\n",
                        static_cast<unsigned long long>(tick), blocks, drawn, buffer[12], buffer[13], buffer[14]);
        } else {
            std::printf("host: tick %llu: ore drawn on belts: %d block(s), none in the first\n",
                        static_cast<unsigned long long>(tick), blocks);
        }
    };
}

}  // namespace host
