/*
 * Searches the terrain bytes of the start area for the hand-diggable ore block closest to the base
 * and digs it once for the player. The search only reads terrain and returns coordinates; the
 * digging uses them and compares the player's item count before and after to report the gain.
 */
#include "host/OreMining.h"

#include <cstdio>

#include "foundation/ChunkConstants.h"
#include "host/ItemExportTypes.h"
#include "host/SampleContent.h"
#include "host/StartArea.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

// The centre of the base station's floor.
constexpr int64_t BASE_X = 0;
constexpr int64_t BASE_Y = 133;
constexpr int64_t BASE_Z = 0;
// One click takes this many ore units out of the block.
constexpr uint32_t UNITS_PER_DIG = 10;

}  // namespace

// Scans every block of each chunk that has terrain and skips chunks without it. When nothing
// matches, the result keeps found at false and its coordinates mean nothing.
OreBlock nearestHandOre(const NativeLibrary& library, int32_t radiusInChunks,
                        const std::function<bool(int32_t, int32_t, int32_t)>& accept) {
    const auto terrainOf = library.get<native::TerrainPtrFn>("chunkManager_getTerrainPtr");
    const uint8_t ore = sampleHandOre().blockIdx;
    OreBlock nearest;
    int64_t nearestDistance2 = 0;
    for (uint64_t chunkId : startAreaChunkIds(radiusInChunks)) {
        const uint8_t* terrain = terrainOf(chunkId);
        if (terrain == nullptr) {
            continue;
        }
        for (uint32_t idx = 0; idx < CHUNK_BLOCK_COUNT; ++idx) {
            if (terrain[idx] != ore) {
                continue;
            }
            // The index packs x in its low five bits, z in the next five and y above them: 5000 is
            // x 8, z 28, y 4 within the chunk.
            const int32_t x = worldBlockCoordinate(chunkXOfId(chunkId), static_cast<int32_t>(idx & 31));
            const int32_t z = worldBlockCoordinate(chunkZOfId(chunkId), static_cast<int32_t>((idx >> 5) & 31));
            const auto y = static_cast<int32_t>(idx >> 10);
            const int64_t distance2 =
                (x - BASE_X) * (x - BASE_X) + (y - BASE_Y) * (y - BASE_Y) + (z - BASE_Z) * (z - BASE_Z);
            // accept is asked last, so it runs only for a block that would become the new nearest.
            if ((!nearest.found || distance2 < nearestDistance2) && (!accept || accept(x, y, z))) {
                nearest = {x, y, z, true};
                nearestDistance2 = distance2;
            }
        }
    }
    return nearest;
}

void digOreNearBase(const NativeLibrary& library, int32_t radiusInChunks, uint64_t player, uint64_t inventory) {
    const auto dig = library.get<native::RemoveTerrainFn>("removeTerrainEvent_process");
    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    const HandOre ore = sampleHandOre();
    const OreBlock nearest = nearestHandOre(library, radiusInChunks);
    if (!nearest.found) {
        std::printf("host: no %s in the start area to dig\n", ore.name);
        return;
    }
    const uint64_t item = templateId(TemplateKind::Item, ore.item);
    // Taken before the dig, because the printed gain is the difference between two counts.
    const uint32_t before = count(inventory, item, 0);
    const int32_t at[3] = {nearest.x, nearest.y, nearest.z};
    const uint8_t dug = dig(at, player, UNITS_PER_DIG);
    std::printf("host: the player digs the %s nearest to its base, at (%d, %d, %d): %s, gained %u %s\n", ore.name,
                nearest.x, nearest.y, nearest.z, dug == 1 ? "yes" : "no", count(inventory, item, 0) - before,
                ore.name);
}

}  // namespace host
