/*
 * Picks a site, builds a mining line on it, then plays ticks and measures what arrives. airAt
 * serves the site search: ore is accepted only when two layers of air lie above it and above the
 * four columns to its east, so room for the machines and for the power floor over them is settled
 * before anything is placed. The ids of the miner and the storage then feed the callback given to
 * playTicks, which polls the one and counts ore in the other. A failed search or placement returns
 * firstTick, with no tick played.
 */
#include "host/Mining.h"

#include <array>
#include <cstdio>

#include "exports/ProductionExports.h"
#include "foundation/ChunkConstants.h"
#include "host/ItemExportTypes.h"
#include "host/MinuteRate.h"
#include "host/OreMining.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

using DroneMinerPollingFn = bool (*)(uint64_t entityId, DroneMinerPollingData* record);

// The miner's line east of it: output loader, belt, input loader, storage.
constexpr int32_t DRONE_LINE_LENGTH = 5;

// Heights outside the chunk and chunks without terrain count as not air, so a site at the edge of
// the loaded area is refused. Each layer holds 1024 blocks, which is why the shift by 10 gives the
// chunk's height. The mask with 31 also wraps negative coordinates: x = -1 becomes column 31.
bool airAt(const NativeLibrary& library, int32_t x, int32_t y, int32_t z) {
    const auto terrainOf = library.get<native::TerrainPtrFn>("chunkManager_getTerrainPtr");
    if (y < 0 || y >= static_cast<int32_t>(CHUNK_BLOCK_COUNT >> 10)) {
        return false;
    }
    const uint8_t* terrain = terrainOf(chunkIdOfBlock(x, z));
    return terrain != nullptr &&
           terrain[static_cast<uint32_t>(x & 31) | (static_cast<uint32_t>(z & 31) << 5) |
                   (static_cast<uint32_t>(y) << 10)] == 0;
}

}  // namespace

uint64_t playMining(const NativeLibrary& library, int32_t radiusInChunks, uint64_t player, uint64_t playerInventory,
                    uint64_t firstTick, bool desync, bool paced, uint64_t seconds) {
    // Open surface ore, with air above it and above the line's blocks.
    const OreBlock site = nearestHandOre(library, radiusInChunks, [&](int32_t x, int32_t y, int32_t z) {
        for (int32_t i = 0; i < DRONE_LINE_LENGTH; ++i) {
            if (!airAt(library, x + i, y + 1, z) || !airAt(library, x + i, y + 2, z)) {
                return false;
            }
        }
        return true;
    });
    if (!site.found) {
        std::printf("host: drone miner: no open surface ore in the start area\n");
        return firstTick;
    }
    // One block above the ore, so at(0) stands on the ore itself and at(4) is the last column the
    // search checked.
    const auto at = [&](int32_t blocksEast) {
        return std::array<int32_t, 3>{site.x + blocksEast, site.y + 1, site.z};
    };
    const uint64_t miner = placeValidated(library, "_base_drone_miner_i", at(0), 0);
    bool placed =
        placeValidated(library, "_base_loader_i", at(1), FACING_EAST, OUTPUT_LOADER) != 0;
    // The call stands before "&& placed" so that every piece is still tried after an earlier one
    // failed.
    placed = placeValidated(library, "_base_conveyor_i", at(2), 0) != 0 && placed;
    placed = placeValidated(library, "_base_loader_i", at(3), FACING_WEST, INPUT_LOADER) != 0 && placed;
    const uint64_t storage = placeValidated(library, "_base_logistic_container_i", at(4), 0);
    placed = placed && miner != 0 && storage != 0;
    std::printf("host: drone miner %016llx on the ore at (%d, %d, %d), east of it loader, belt, loader, storage: %s\n",
                static_cast<unsigned long long>(miner), site.x, site.y, site.z, placed ? "placed" : "not all placed");
    if (!placed) {
        return firstTick;
    }
    // Over both loaders and the belt, in the air the site was chosen for.
    powerFromFloor(library, {site.x + 1, site.y + 2, site.z}, {site.x + 3, site.y + 2, site.z}, player,
                   playerInventory);
    const auto polling = library.get<DroneMinerPollingFn>("droneMinerEntity_queryPollingData");
    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    const uint64_t ore = templateId(TemplateKind::Item, sampleHandOre().item);
    const uint64_t inventory = storageInventory(library, storage);
    MinuteRate oreRate(firstTick);
    playTicks(library, firstTick, seconds * 60, desync, paced, [&](uint64_t tick) {
        DroneMinerPollingData record{};
        polling(miner, &record);
        std::printf("host:   drone miner: messages %u, drones", record.messageState);
        for (int i = 0; i < 3; ++i) {
            std::printf(" %u/%u", record.drones[i].operationState, record.drones[i].carriedCount);
        }
        const uint32_t stored = count(inventory, ore, 0);
        std::printf(", output slot %u, ore stored %u, %.1f a minute\n", record.outputSlot.itemCount, stored,
                    oreRate.update(tick, stored));
    });
    const uint32_t stored = count(inventory, ore, 0);
    // The rate is the one from the callback's last update. In a run shorter than a minute it
    // covers the time since firstTick: 10 ore after 1800 ticks reads as 20.0.
    std::printf("host: the drone miner brought %u ore in %llu seconds: %.1f ore per minute\n", stored,
                static_cast<unsigned long long>(seconds), oreRate.perMinute());
    return firstTick + seconds * 60;
}

}  // namespace host
