// Ore patches and reservoirs carved into a fresh chunk as its generation does: the
// fixed-point ellipsoid walk with its draws, yields and contents, the blocks' extra data,
// the claim boxes and the failures that leave the object out.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "foundation/DeterministicRandom.h"
#include "support/LogCapture.h"
#include "tests/world/ChunkTestSupport.h"
#include "world/generation/OrePatches.h"

namespace {

// Builds a chunk by hand, stone up to y 100 and air above, and carves single deposits into it with
// chunks_createOrePatch and chunks_createReservoir. The inputs travel in one DepositPlacement that
// points at the fixture's generator, arrays, claimed boxes and decor tree, so a call sees what
// earlier calls in the same test changed. Where draws matter, a second generator with the same
// seed is replayed beside the code: if the next value of both agrees at the end, the code drew as
// often as expected.
constexpr uint64_t GENERATOR_SEED = 902113;
constexpr uint8_t PATCH_STONE = 2;
constexpr uint8_t ORE = 9;
constexpr uint8_t RESERVOIR_BLOCK = 12;
constexpr int32_t GROUND = 100;
constexpr uint64_t PATCH_ID = 0x4a00000000000011;
constexpr uint64_t RESERVOIR_ID = 0x4b00000000000012;

uint32_t blockAt(int32_t x, int32_t y, int32_t z) {
    return chunks_getBlockIdx(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z));
}

// The blocks of a patch centred at (16, 60, 16) with all radii 3, in walk order (y outer,
// x inner). In fixed point, (2/3)^2 is 0.4443 and (1/3)^2 0.111: offsets with all three
// coordinates at +-2 lie outside (1.33), those with two (0.89 and 0.9996) in the outer
// shell beyond 0.8, kept on an odd draw, and all others inside.
std::vector<uint32_t> radiusThreeBlocks(DeterministicRandomWrapper& draws) {
    std::vector<uint32_t> blocks;
    for (int32_t dy = -2; dy <= 2; ++dy) {
        for (int32_t dz = -2; dz <= 2; ++dz) {
            for (int32_t dx = -2; dx <= 2; ++dx) {
                const int edges = (dx == 2 || dx == -2) + (dy == 2 || dy == -2) + (dz == 2 || dz == -2);
                // Of the 125 offsets, the 8 corners are dropped, 36 with two coordinates at the
                // edge need an odd draw, and 81 are kept without one; the outermost of those, such
                // as (2, 1, 1), gives about 0.67. The draw comes last in the condition because a
                // corner or an inner offset must not use one up.
                if (edges == 3 || (edges == 2 && (draws.next() & 1) == 0)) {
                    continue;
                }
                blocks.push_back(blockAt(16 + dx, 60 + dy, 16 + dz));
            }
        }
    }
    return blocks;
}

class OrePatches : public testing::Test {
protected:
    void SetUp() override {
        initializePluginForChunks();
        chunk = chunk_t::create(chunkIdOf(3, -2), false, nullptr);
        TerrainArrayBuffer* buffer = chunkManager->pool_terrainArrays->acquire();
        std::memset(buffer->terrainArray, 0, sizeof(buffer->terrainArray));
        for (uint32_t idx = 0; idx < CHUNK_BLOCK_COUNT; ++idx) {
            buffer->terrainArray[idx] = blockIdxY(idx) <= GROUND ? PATCH_STONE : 0;
        }
        buffer->lastUseTime = 0;
        chunk->terrainArrayDecompressed = buffer;
        // The placement was initialised when the fixture was constructed and copied a null chunk
        // pointer then, so the new chunk has to be put in here.
        at.chunk = chunk;
        surfaceHeight.fill(GROUND);
        initChunkPlacementTree(tree, 3, -2);

        ore.terrainBlockTypeId = 501;
        ore.blockType = ORE;
        ore.baseYield = 10;
        ore.yieldPerDepth = 2;
        reservoirType.reservoirTemplateId = 601;
        reservoirType.blockType = RESERVOIR_BLOCK;
        reservoirType.minContent = 1000;
        reservoirType.maxContent = 5000;
        reservoirType.contentPerDepth = 7;
        log.lines.clear();
    }
    void TearDown() override {
        chunk_t::destroy(chunk);
        cleanupNativePlugin();
    }

    uint8_t* terrain() { return chunk->terrainArrayDecompressed->terrainArray; }

    size_t countBlocks(uint8_t type) {
        size_t count = 0;
        for (uint32_t idx = 0; idx < CHUNK_BLOCK_COUNT; ++idx) {
            count += terrain()[idx] == type;
        }
        return count;
    }

    // Marks a block as holding extra data of the ore-vein kind.
    void markSpecial(uint32_t blockIdx) {
        AdditionalBlockData* data = chunkManager->pool_additionalBlockData->acquire();
        data->kind = AdditionalBlockKind::ORE_VEIN;
        data->refId = 77;
        data->amount = 5;
        chunk->map_additionalBlockData[blockIdx] = data;
    }

    chunk_t* chunk = nullptr;
    DeterministicRandomWrapper generator{GENERATOR_SEED};
    std::array<int32_t, CHUNK_COLUMN_COUNT> surfaceHeight{};
    std::vector<uint8_t> liquidTypes = std::vector<uint8_t>(CHUNK_BLOCK_COUNT);
    std::vector<uint8_t> liquidLevels = std::vector<uint8_t>(CHUNK_BLOCK_COUNT);
    std::vector<AABB> reserved;
    ChunkPlacementTree tree;
    uint64_t decorCounter = 0;
    // Holds pointers into the members above, so it must stay declared after them, and the liquid
    // vectors must not be resized, as that could move the data it points to.
    DepositPlacement at{chunk,          &generator, surfaceHeight.data(), liquidTypes.data(), liquidLevels.data(),
                        &reserved,      &tree,      &decorCounter};
    OreType ore;
    ReservoirType reservoirType;
    LogCapture log;
};

TEST(OreClaimBox, HasATwoBlockMarginBelowAndRaisesOreRadiiToThree) {
    struct Case {
        AABB box;
        int32_t x, y, z, wx, wy, wz;
    };
    // An ore radius of 1 at x 10 is raised to 3: the box starts at 10 - 3 - 2 = 5 and is 3 + 2 + 3
    // = 8 wide. A reservoir keeps its radius of 1, which gives 7 and 4. On y both start at 50 - 5
    // - 2 = 43 and are 12 high. The last case shows that boxes are not clipped to the chunk: -3 -
    // 6 - 2 = -11.
    const Case cases[] = {
        {oreClaimBox(10, 50, 10, 1, 5, 2), 5, 43, 5, 8, 12, 8},
        {reservoirClaimBox(10, 50, 10, 1, 5, 2), 7, 43, 6, 4, 12, 6},
        {oreClaimBox(-3, 0, 40, 6, 3, 4), -11, -5, 34, 14, 8, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.box.x, c.x);
        EXPECT_EQ(c.box.y, c.y);
        EXPECT_EQ(c.box.z, c.z);
        EXPECT_EQ(c.box.wx, c.wx);
        EXPECT_EQ(c.box.wy, c.wy);
        EXPECT_EQ(c.box.wz, c.wz);
    }
    // The maximum corner is the centre plus the radius.
    EXPECT_EQ(oreClaimBox(10, 50, 10, 1, 5, 2).x2, 13);
    EXPECT_EQ(oreClaimBox(10, 50, 10, 1, 5, 2).y2, 55);
}

TEST_F(OrePatches, WalkTakesTheInsideAndOddDrawsOfTheShellAndYieldsByDepth) {
    ASSERT_TRUE(chunks_createOrePatch(at, 16, 60, 16, 3, 3, 3, ore, false, PATCH_ID, 7));

    DeterministicRandomWrapper expectedDraws(GENERATOR_SEED);
    // Replays the walk with a generator of the same seed. vec_blocks is then compared in order, so
    // a different walk order fails even if the same blocks are set.
    const std::vector<uint32_t> expected = radiusThreeBlocks(expectedDraws);
    ASSERT_EQ(chunk->vec_orePatches.size(), 1u);
    const OrePatch& patch = *chunk->vec_orePatches[0];
    EXPECT_EQ(patch.vec_blocks, expected);
    EXPECT_EQ(patch.id, PATCH_ID);
    EXPECT_EQ(patch.oreTypeIdx, ORE);
    EXPECT_EQ(patch.miningLayerHardness, 7);
    // Offsets of 3 lie on the ellipsoid's edge and are left out, so the patch reaches 2 blocks
    // each way, from 14 to 18 on x. A block 2 away on one axis alone (0.44) is kept without a
    // draw, hence the bounds do not depend on the seed.
    EXPECT_EQ(patch.minX, 14u);
    EXPECT_EQ(patch.maxY, 62u);
    EXPECT_EQ(patch.sizeZ, 5u);
    EXPECT_EQ(countBlocks(ORE), expected.size());
    // Yield (10 + |60 - 128| x 2) per block; without variance no draw besides the walk's.
    for (uint32_t blockIdx : expected) {
        const AdditionalBlockData& data = *chunk->map_additionalBlockData.at(blockIdx);
        EXPECT_EQ(data.kind, AdditionalBlockKind::ORE_PATCH);
        EXPECT_EQ(data.refId, PATCH_ID);
        EXPECT_EQ(data.amount, 146u);
    }
    EXPECT_EQ(generator.next(), expectedDraws.next());
    ASSERT_EQ(reserved.size(), 1u);
    EXPECT_EQ(reserved[0].x, 11);
    EXPECT_EQ(reserved[0].wy, 8);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(OrePatches, YieldVarianceDrawsAFractionAndItsSignPerBlock) {
    ore.yieldVariance = 5000;  // up to half the yield either way
    // Radius 2: every offset lies within 0.75, so the walk draws nothing.
    ASSERT_TRUE(chunks_createOrePatch(at, 16, 60, 16, 2, 2, 2, ore, false, PATCH_ID, 0));
    const OrePatch& patch = *chunk->vec_orePatches[0];
    ASSERT_EQ(patch.vec_blocks.size(), 27u);

    DeterministicRandomWrapper draws(GENERATOR_SEED);
    const int64_t yield = 146 * 10000;
    for (uint32_t blockIdx : patch.vec_blocks) {
        // Fraction first, then sign, for each block in list order. The scale is 10000: a fraction
        // of 2500 gives a variation of 365000 on 1460000, so the amount becomes 182 or, when the
        // second draw is odd, 109, as the division drops the rest.
        const int64_t variation = fpm_mul(static_cast<int64_t>(draws.next() % 5000), yield);
        const int64_t varied = (draws.next() & 1) != 0 ? yield - variation : yield + variation;
        EXPECT_EQ(chunk->map_additionalBlockData.at(blockIdx)->amount, static_cast<uint32_t>(varied / 10000));
    }
    EXPECT_EQ(generator.next(), draws.next());
}

TEST_F(OrePatches, ClaimedBoxStopsThePatchBeforeAnyDraw) {
    AABB taken;
    // This single block is the corner offset (2, -2, 2), which the walk would leave out anyway. It
    // still stops the patch because the claim box is what counts: 11 to 19 on x and z, 55 to 63 on
    // y.
    taken.set(18, 58, 18, 1, 1, 1);
    reserved.push_back(taken);
    const uint32_t freePatches = chunkManager->pool_orePatches->freeCount();

    EXPECT_FALSE(chunks_createOrePatch(at, 16, 60, 16, 3, 3, 3, ore, false, PATCH_ID, 0));
    EXPECT_EQ(log.count("chunks_createOrePatch: list_reservedAABBS collision!", 1), 1u);
    EXPECT_FALSE(chunks_createReservoir(at, 16, 60, 16, 3, 3, 3, reservoirType, false, RESERVOIR_ID, 0));
    EXPECT_EQ(log.count("chunks_createReservoir: intersection issue!", 1), 1u);

    EXPECT_EQ(generator.next(), DeterministicRandomWrapper(GENERATOR_SEED).next());
    EXPECT_EQ(countBlocks(ORE), 0u);
    EXPECT_EQ(countBlocks(RESERVOIR_BLOCK), 0u);
    EXPECT_TRUE(chunk->vec_orePatches.empty());
    EXPECT_TRUE(chunk->vec_reservoirs.empty());
    EXPECT_EQ(reserved.size(), 1u);
    EXPECT_EQ(chunkManager->pool_orePatches->freeCount(), freePatches);

    // A box that only touches the claimed one (its x2 is the other's x) is free.
    reserved[0].set(19, 58, 18, 1, 1, 1);
    EXPECT_TRUE(chunks_createOrePatch(at, 16, 60, 16, 3, 3, 3, ore, false, PATCH_ID, 0));
}

TEST_F(OrePatches, PatchThatSetsNoBlockIsDroppedWithItsBox) {
    // Covers each block a patch of radius 2 would take, offsets -1 to 1 on every axis, so all 27
    // are refused.
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dz = -1; dz <= 1; ++dz) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                markSpecial(blockAt(16 + dx, 60 + dy, 16 + dz));
            }
        }
    }
    // The pool allocates its records on first use.
    chunkManager->pool_orePatches->release(chunkManager->pool_orePatches->acquire());
    const uint32_t freePatches = chunkManager->pool_orePatches->freeCount();
    EXPECT_FALSE(chunks_createOrePatch(at, 16, 60, 16, 2, 2, 2, ore, false, PATCH_ID, 0));
    EXPECT_EQ(log.count("chunks_createOrePatch: collided with other special object", 1), 27u);
    EXPECT_EQ(log.count("chunks_createOrePatch: was unable to set any block!", 1), 1u);
    EXPECT_TRUE(chunk->vec_orePatches.empty());
    EXPECT_TRUE(reserved.empty());
    EXPECT_EQ(chunkManager->pool_orePatches->freeCount(), freePatches);
    EXPECT_EQ(countBlocks(ORE), 0u);
    EXPECT_EQ(chunk->map_additionalBlockData.at(blockAt(16, 60, 16))->kind, AdditionalBlockKind::ORE_VEIN);

    // A surface patch in the air has nothing to replace.
    EXPECT_FALSE(chunks_createOrePatch(at, 16, 200, 16, 2, 2, 2, ore, true, PATCH_ID, 0));
    EXPECT_EQ(log.count("chunks_createOrePatch: was unable to set any block!", 1), 2u);
    EXPECT_TRUE(reserved.empty());
}

TEST_F(OrePatches, SurfacePatchReplacesOnlyTerrainAndBecomesTheTopBlock) {
    // Centred at y 100, the walk covers y 99 to 101. The layer at 101 is air, which a surface
    // patch leaves alone, so 18 of the 27 blocks remain.
    ASSERT_TRUE(chunks_createOrePatch(at, 10, GROUND, 10, 2, 2, 2, ore, true, PATCH_ID, 0));
    // The 9 columns keep their surface height; their top 3 x 3 x 2 blocks are ore.
    EXPECT_EQ(countBlocks(ORE), 18u);
    for (int32_t dz = -1; dz <= 1; ++dz) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            EXPECT_EQ(terrain()[blockAt(10 + dx, GROUND + 1, 10 + dz)], 0);
            EXPECT_EQ(terrain()[blockAt(10 + dx, GROUND, 10 + dz)], ORE);
            EXPECT_EQ(chunk->mapTopBlockType[(10 + dx) + (10 + dz) * 32], ORE);
        }
    }
    EXPECT_EQ(chunk->mapTopBlockType[12 + 10 * 32], 0);

    // An underground patch takes air too and drives the liquid out of its blocks.
    liquidTypes[blockAt(20, 150, 20)] = 3;
    liquidLevels[blockAt(20, 150, 20)] = 255;
    ASSERT_TRUE(chunks_createOrePatch(at, 20, 150, 20, 1, 1, 1, ore, false, PATCH_ID + 1, 0));
    EXPECT_EQ(terrain()[blockAt(20, 150, 20)], ORE);
    EXPECT_EQ(liquidTypes[blockAt(20, 150, 20)], 0);
    EXPECT_EQ(liquidLevels[blockAt(20, 150, 20)], 0);
}

TEST_F(OrePatches, SurfacePatchCarriesDecorOnItsHighestBlocks) {
    WorldDecorType rock;
    rock.decorId = 77;
    rock.sizeX = 1;
    rock.sizeY = 2;
    rock.sizeZ = 1;
    rock.spawnMask = 0x4;
    chunkManager->terrainTypeInfos[ORE].decorMask = 0x6;
    // The ore type stores only a pointer to the rock, so the rock has to live until the patch has
    // been created. Its spawnMask and the ore block's decorMask share the bit 0x4.
    ore.decorTypes[0] = &rock;
    ore.decorTypeCount = 1;
    ASSERT_TRUE(chunks_createOrePatch(at, 16, GROUND, 16, 5, 3, 5, ore, true, PATCH_ID, 0));

    const std::vector<WorldDecorRecord*>& records = chunk->generationData->vec_worldDecorRecords;
    ASSERT_FALSE(records.empty());
    // The counter may run ahead of the number of records, while the serials start above 0 and rise
    // strictly in list order.
    EXPECT_GE(decorCounter, records.size());
    uint64_t lastSerial = 0;
    for (const WorldDecorRecord* record : records) {
        EXPECT_GT(record->serial, lastSerial);
        lastSerial = record->serial;
        EXPECT_EQ(record->decorId, 77u);
        EXPECT_EQ(record->scale, 1.0f);
        EXPECT_EQ(record->box.y, GROUND + 1);
        EXPECT_EQ(record->box.wy, 2);
        // Decor boxes are in world blocks: this chunk starts at x 96 and z -64, so world x 112 and
        // z -48 are local 16 and 16.
        const int32_t localX = record->box.x - 3 * 32;
        const int32_t localZ = record->box.z + 2 * 32;
        EXPECT_EQ(terrain()[blockAt(localX, GROUND, localZ)], ORE);
        EXPECT_EQ(tree.findFirstOverlapping(record->box), record);
    }
}

TEST_F(OrePatches, RadiusZeroIsTakenAsOne) {
    // Radius 1 holds just the centre, as an offset of 1 already lies on the edge. In the reservoir
    // call below, x and z are raised this way, while y keeps its radius of 2 and so gives three
    // blocks in a column.
    ASSERT_TRUE(chunks_createOrePatch(at, 4, 30, 5, 0, 0, 0, ore, false, PATCH_ID, 0));
    EXPECT_EQ(chunk->vec_orePatches[0]->vec_blocks, std::vector<uint32_t>{blockAt(4, 30, 5)});
    ASSERT_TRUE(chunks_createReservoir(at, 20, 30, 20, 0, 2, 0, reservoirType, false, RESERVOIR_ID, 0));
    EXPECT_EQ(chunk->vec_reservoirs[0]->vec_blocks,
              (std::vector<uint32_t>{blockAt(20, 29, 20), blockAt(20, 30, 20), blockAt(20, 31, 20)}));
}

TEST_F(OrePatches, ReservoirBlocksNameTheReservoirWhichHoldsTheContent) {
    // Unlike an ore patch, a reservoir still takes over a block that has extra data: all 27 blocks
    // are set and listed, and only the data entry of this one stays as it was.
    markSpecial(blockAt(16, 60, 16));
    ASSERT_TRUE(chunks_createReservoir(at, 16, 60, 16, 2, 2, 2, reservoirType, false, RESERVOIR_ID, 3));

    ASSERT_EQ(chunk->vec_reservoirs.size(), 1u);
    const Reservoir& reservoir = *chunk->vec_reservoirs[0];
    DeterministicRandomWrapper draws(GENERATOR_SEED);
    // The minimum of 1000, a draw below 4000 (5000 - 1000), and 7 for each of the |60 - 128| = 68
    // blocks of depth, 476 in all. The content therefore lies between 1476 and 5475.
    EXPECT_EQ(reservoir.amount_fpm, static_cast<int64_t>(1000 + draws.next() % 4000 + 68 * 7));
    EXPECT_EQ(generator.next(), draws.next()) << "one draw, for the content";
    EXPECT_EQ(reservoir.id, RESERVOIR_ID);
    EXPECT_EQ(reservoir.reservoirTypeId, 601u);
    EXPECT_EQ(reservoir.miningLayerHardness, 3);
    EXPECT_EQ(reservoir.vec_blocks.size(), 27u);
    EXPECT_EQ(reservoir.minX, 15u);
    EXPECT_EQ(reservoir.sizeY, 3u);
    EXPECT_EQ(countBlocks(RESERVOIR_BLOCK), 27u);
    for (uint32_t blockIdx : reservoir.vec_blocks) {
        const AdditionalBlockData& data = *chunk->map_additionalBlockData.at(blockIdx);
        if (blockIdx == blockAt(16, 60, 16)) {
            // A block that already has extra data keeps it.
            EXPECT_EQ(data.kind, AdditionalBlockKind::ORE_VEIN);
            continue;
        }
        EXPECT_EQ(data.kind, AdditionalBlockKind::RESERVOIR);
        EXPECT_EQ(data.refId, RESERVOIR_ID);
        // Zero because the content is kept once, on the reservoir, and not split over its blocks.
        EXPECT_EQ(data.amount, 0u);
    }
    ASSERT_EQ(reserved.size(), 1u);
    EXPECT_EQ(reserved[0].x, 12);
    EXPECT_EQ(reserved[0].wx, 6);
}

TEST_F(OrePatches, ReservoirWithEqualContentBoundsTakesTheMinimum) {
    // Equal bounds leave a range of 0, which cannot serve as a modulus, so the content is the
    // minimum plus the depth share: 1000 + 476 = 1476.
    reservoirType.maxContent = reservoirType.minContent;
    ASSERT_TRUE(chunks_createReservoir(at, 16, 60, 16, 2, 2, 2, reservoirType, false, RESERVOIR_ID, 0));
    EXPECT_EQ(chunk->vec_reservoirs[0]->amount_fpm, 1000 + 68 * 7);
    // The draw is still taken, so what follows draws the same either way.
    DeterministicRandomWrapper draws(GENERATOR_SEED);
    draws.next();
    EXPECT_EQ(generator.next(), draws.next());

    // A surface reservoir at y 220 finds only air, so no block is set. It must leave neither a
    // record nor a claim, and the counts below stay at the first reservoir's 1.
    EXPECT_FALSE(chunks_createReservoir(at, 5, 220, 5, 2, 2, 2, reservoirType, true, RESERVOIR_ID + 1, 0));
    EXPECT_EQ(log.count("chunks_createReservoir: no valid block placed", 1), 1u);
    EXPECT_EQ(chunk->vec_reservoirs.size(), 1u);
    EXPECT_EQ(reserved.size(), 1u);
}

}  // namespace
