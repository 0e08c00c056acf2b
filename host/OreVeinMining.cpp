/*
 * Writes a small ore vein into the air, builds a miner with a belt, loader and storage beside it,
 * and follows the mining second by second. The vein has to exist before the miner is placed, and
 * power comes last, once all the parts stand. Mined ore is not read from the miner: it is worked
 * out from the hits left in the shell blocks' data, then compared with what arrives in the
 * storage. If the place is taken or the scene is incomplete, no tick is run and the caller gets
 * its own firstTick back.
 */
#include "host/OreVeinMining.h"

#include <array>
#include <cstdio>
#include <vector>

#include "exports/ProductionExports.h"
#include "exports/WorldExports.h"
#include "foundation/ChunkConstants.h"
#include "host/ItemExportTypes.h"
#include "host/ItemRendering.h"
#include "host/MinuteRate.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

using AddTerrainBlockFn = uint8_t (*)(uint64_t chunkId, uint32_t blockIdx, uint8_t blockType);
using ChunkPtrFn = void* (*)(uint64_t chunkId);
using SetBlockDataFn = void (*)(void* chunk, int32_t blockIdx, int32_t kind, uint64_t refId, int32_t amount);
using SpawnOreVeinFn = void (*)(uint64_t oreVeinId, uint64_t oreVeinTemplateId, const int32_t* position);
using OreVeinMinerPollingFn = bool (*)(uint64_t entityId, OreVeinMinerPollingData* record,
                                       ItemBufferPollingData* entries, int32_t count);
using AdditionalBlockDataFn = uint8_t (*)(uint64_t chunkId, uint32_t blockIdx, AdditionalBlockDataInfo* info);

// In the air of the base's chunk east of the origin, clear of the other demos; the rail runs
// east from the miner's front.
constexpr int32_t MINER_X = 12;
// The storage, belt, miner, shell and core share this height and MINER_Z, so only x varies along
// the line.
constexpr int32_t MINER_Y = 190;
constexpr int32_t MINER_Z = -20;
constexpr int32_t MINER_LENGTH = 2;
// The same id goes into the data of the shell and core blocks and into the spawn call, which is
// what ties the blocks to the vein.
constexpr uint64_t VEIN_ID = 0x0e0a0001;
// An empty step, two shell steps of 60 hits each, then the core.
constexpr int32_t SHELL_STEPS = 2;
// Written as each shell block's starting amount and used again to work out what was mined, so both
// uses must stay equal.
constexpr int32_t SHELL_HITS = 60;
// The miner takes x 12 and 13, and x 14 is the empty step, so the shell starts at 15 and the core
// lies at 17.
constexpr int32_t FIRST_VEIN_X = MINER_X + MINER_LENGTH + 1;
constexpr int32_t CORE_X = FIRST_VEIN_X + SHELL_STEPS;
// The kinds stored in the block data; 0 is kept for blocks that carry none.
constexpr int32_t SHELL_BLOCK = 2;
constexpr int32_t CORE_BLOCK = 3;

// Masking with 31 also folds negative coordinates into the chunk: (15, 190, -20) has local z 12
// and gives 15 + 384 + 194560 = 194959. y is not masked, so it must lie within the chunk's height.
uint32_t veinBlockIdx(int32_t x, int32_t y, int32_t z) {
    return static_cast<uint32_t>(x & 31) | (static_cast<uint32_t>(z & 31) << 5) | (static_cast<uint32_t>(y) << 10);
}

// A chunk without terrain counts as not open, so the scene is not started there.
bool openAirAt(const NativeLibrary& library, int32_t x, int32_t y, int32_t z) {
    const uint8_t* terrain = library.get<native::TerrainPtrFn>("chunkManager_getTerrainPtr")(chunkIdOfBlock(x, z));
    return terrain != nullptr && terrain[veinBlockIdx(x, y, z)] == 0;
}

// A terrain block, with the block data naming the vein when kind is not 0.
bool placeVeinBlock(const NativeLibrary& library, int32_t x, int32_t y, int32_t z, uint8_t type, int32_t kind,
                    int32_t hits) {
    const uint64_t chunk = chunkIdOfBlock(x, z);
    // The block goes in first; when it is refused, no vein data is written for it.
    if (library.get<AddTerrainBlockFn>("chunks_addTerrainBlock")(chunk, veinBlockIdx(x, y, z), type) != 1) {
        return false;
    }
    if (kind != 0) {
        library.get<SetBlockDataFn>("oreVeinSystem_setAdditionalBlockDataByPtr")(
            library.get<ChunkPtrFn>("chunkManager_getChunkPtr")(chunk), static_cast<int32_t>(veinBlockIdx(x, y, z)),
            kind, VEIN_ID, hits);
    }
    return true;
}

// The vein ahead of the miner's rail: shell steps, the core, the exterior around the core.
bool writeVein(const NativeLibrary& library) {
    // The sample content supplies the block types and the vein's template, so no ids are fixed
    // here.
    const SampleOreVein vein = sampleOreVein();
    bool written = true;
    for (int32_t x = FIRST_VEIN_X; x < CORE_X; ++x) {
        // The call stands before "&& written" so that a failed block does not stop the later ones
        // from being placed.
        written = placeVeinBlock(library, x, MINER_Y, MINER_Z, vein.shell, SHELL_BLOCK, SHELL_HITS) && written;
    }
    written = placeVeinBlock(library, CORE_X, MINER_Y, MINER_Z, vein.core, CORE_BLOCK, 1) && written;
    // Five neighbours of the core; the sixth, to the west, is the last shell block, through which
    // the miner arrives.
    const std::array<std::array<int32_t, 3>, 5> exterior = {{{CORE_X + 1, MINER_Y, MINER_Z},
                                                             {CORE_X, MINER_Y, MINER_Z - 1},
                                                             {CORE_X, MINER_Y, MINER_Z + 1},
                                                             {CORE_X, MINER_Y - 1, MINER_Z},
                                                             {CORE_X, MINER_Y + 1, MINER_Z}}};
    for (const auto& at : exterior) {
        written = placeVeinBlock(library, at[0], at[1], at[2], vein.exterior, 0, 0) && written;
    }
    const int32_t core[3] = {CORE_X, MINER_Y, MINER_Z};
    // Registers the vein at its core's position, after its blocks and their data are in place.
    library.get<SpawnOreVeinFn>("oreVeinSystem_spawnOreVein")(VEIN_ID, vein.templateId, core);
    return written;
}

// The hits the miner has taken out of the shell steps: a step mined through holds no data.
int32_t shellHitsMined(const NativeLibrary& library) {
    // Sums over both steps what is missing from 60: one step gone and one with 45 hits left give
    // 60 + 15 = 75. Data of another kind counts as no shell, so its amount is not mistaken for
    // hits.
    const auto blockData = library.get<AdditionalBlockDataFn>("chunks_getAdditionalBlockData");
    int32_t mined = 0;
    for (int32_t x = FIRST_VEIN_X; x < CORE_X; ++x) {
        AdditionalBlockDataInfo info{};
        const bool held = blockData(chunkIdOfBlock(x, MINER_Z), veinBlockIdx(x, MINER_Y, MINER_Z), &info) == 1 &&
                          info.kind == SHELL_BLOCK;
        mined += SHELL_HITS - (held ? static_cast<int32_t>(info.amount) : 0);
    }
    return mined;
}

// The instances drawn in the first block of a minecart list.
int32_t minecartsDrawn(const MinecartBlockFn& block, std::vector<float>& buffer, bool shared) {
    // The buffer must hold RENDER_BLOCK_FLOATS floats. Only block 0 is asked for, so carts in
    // later blocks are not counted; the report prints shared false as loaded and true as empty.
    return block(0, buffer.data(), shared ? 1 : 0, ORE_RENDER_LIST);
}

}  // namespace

uint64_t playOreVeinMining(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                           bool desync, bool paced, uint64_t seconds) {
    // Checks x 9, where the storage goes, to x 18, the exterior behind the core, on three levels,
    // before anything is changed in the world.
    for (int32_t x = MINER_X - 3; x <= CORE_X + 1; ++x) {
        for (const int32_t y : {MINER_Y - 1, MINER_Y, MINER_Y + 1}) {
            if (!openAirAt(library, x, y, MINER_Z)) {
                std::printf("host: ore-vein miner: no open air at (%d, %d, %d)\n", x, y, MINER_Z);
                return firstTick;
            }
        }
    }
    const bool veinWritten = writeVein(library);
    // Positions along the line, counted from the miner: -3 is the storage and 0 the miner itself.
    const auto at = [](int32_t blocksEast) { return std::array<int32_t, 3>{MINER_X + blocksEast, MINER_Y, MINER_Z}; };
    const uint64_t storage = placeValidated(library, "_base_logistic_container_i", at(-3), 0);
    // The loader's belt lies ahead of it and its building behind, so facing east it takes from the
    // conveyor at -1 and fills the storage at -3. The conveyor faces west to carry ore away from
    // the miner.
    bool placed = placeValidated(library, "_base_loader_i", at(-2), FACING_EAST, INPUT_LOADER) != 0;
    placed = placeValidated(library, "_base_conveyor_i", at(-1), FACING_WEST) != 0 && placed;
    // Validation accepts the miner only where its steps reach the core.
    const uint64_t miner = placeValidated(library, "_base_ore_vein_miner_i", at(0), FACING_EAST);
    // placeValidated throws on its own when a building is refused, so what remains to catch here
    // is a vein block that was not written.
    placed = placed && veinWritten && miner != 0 && storage != 0;
    std::printf("host: ore vein with its core at (%d, %d, %d); ore-vein miner %016llx at (%d, %d, %d), west of it "
                "belt, loader, storage: %s\n",
                CORE_X, MINER_Y, MINER_Z, static_cast<unsigned long long>(miner), MINER_X, MINER_Y, MINER_Z,
                placed ? "placed" : "not all placed");
    if (!placed) {
        return firstTick;
    }
    // Passed as both corners, so a single floor block is laid above the loader, with the generator
    // on top of it.
    const std::array<int32_t, 3> overLoader = {MINER_X - 2, MINER_Y + 1, MINER_Z};
    powerFromFloor(library, overLoader, overLoader, player, playerInventory);
    const auto polling = library.get<OreVeinMinerPollingFn>("oreVeinMinerEntity_queryPollingData");
    const auto minecartBlock = library.get<MinecartBlockFn>("buildingManager_queryMinecartRenderingData");
    const auto count = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    const uint64_t ore = templateId(TemplateKind::Item, sampleOreVein().item);
    const uint64_t inventory = storageInventory(library, storage);
    std::vector<float> buffer(RENDER_BLOCK_FLOATS);
    // Lives outside the report because the closing line reads the fluid flag from the last poll.
    OreVeinMinerPollingData record{};
    // The starting point for both the first second's difference and the rate.
    int32_t minedBefore = shellHitsMined(library);
    MinuteRate minedRate(firstTick, minedBefore);
    playTicks(library, firstTick, seconds * 60, desync, paced, [&](uint64_t tick) {
        std::array<ItemBufferPollingData, 3> depot{};
        polling(miner, &record, depot.data(), static_cast<int32_t>(depot.size()));
        std::printf("host:   ore-vein miner: step state %u (error %u), rail %d blocks (%d slot units), rail miner "
                    "%d from the face, minecarts loaded %d empty %d, depot %u/%u/%u, ore stored %u\n",
                    record.miningStepState, record.errorState, record.reservedMiningAreaLength, record.totalRailLength,
                    record.emptySlotsInFrontOfRailMiner, minecartsDrawn(minecartBlock, buffer, false),
                    minecartsDrawn(minecartBlock, buffer, true), depot[0].itemCount, depot[1].itemCount,
                    depot[2].itemCount, count(inventory, ore, 0));
        const int32_t mined = shellHitsMined(library);
        std::printf("host:   ore-vein miner: mined %d ore this second, %d of the shell's %d, %.1f a minute\n",
                    mined - minedBefore, mined, SHELL_STEPS * SHELL_HITS, minedRate.update(tick, mined));
        // Moved on only after printing: 75 before and 82 now reads as 7 this second.
        minedBefore = mined;
    });
    // Can be lower than the ore mined, as part of it may still be in the depot, in carts or on the
    // belt.
    const uint32_t stored = count(inventory, ore, 0);
    std::printf("host: the ore-vein miner mined %d ore and brought %u in %llu seconds, %.1f a minute over the last "
                "minute; at the core it %s\n",
                minedBefore, stored, static_cast<unsigned long long>(seconds), minedRate.perMinute(),
                record.coreMiningModeLacksMiningFluid != 0 ? "lacks mining fluid" : "has mining fluid");
    return firstTick + seconds * 60;
}

}  // namespace host
