// Terrain and building-part block changes: refusals, the map layers, ore patches,
// vegetation, placeholders and the visuals flagged around a change.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "entities/BuildingPartEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/EnergySystem.h"
#include "power/EnergySystemManager.h"
#include "support/LogCapture.h"
#include "support/TestBuildings.h"
#include "tests/world/ChunkTestSupport.h"
#include "foundation/Callbacks.h"
#include "world/LongChunkSystem.h"

namespace {

using ChunkBlocks = ChunkWorld;

// Stone (1) to height 7, dirt (2) at 8, grass (3) at 9, air above.
uint8_t layeredGround(uint32_t, uint32_t y, uint32_t) {
    return y <= 7 ? 1 : y == 8 ? 2 : y == 9 ? 3 : 0;
}

// Registers pooled data for one block and returns the pointer the map holds. The block should have
// no entry yet, since the assignment replaces the pointer.
AdditionalBlockData* addBlockData(chunk_t* chunk, uint32_t blockIdx, uint8_t kind, uint64_t refId) {
    // Taken from the pool rather than made with new because removing the block hands the entry
    // back to this pool, which the ore vein test counts.
    AdditionalBlockData* data = chunkManager->pool_additionalBlockData->acquire();
    *data = {kind, refId, 10};
    chunk->map_additionalBlockData[blockIdx] = data;
    return data;
}

// An ore patch of the chunk over the blocks, each marked with the patch's data.
OrePatch* addOrePatch(chunk_t* chunk, uint64_t id, const std::vector<uint32_t>& blocks) {
    // A pooled object may have been used before, so it is overwritten with a default patch before
    // filling. The bounds are left at their defaults; the shrinking test expects removal to work
    // them out.
    OrePatch* patch = chunkManager->pool_orePatches->acquire();
    *patch = OrePatch();
    patch->id = id;
    patch->vec_blocks = blocks;
    // The patch id goes into each block's refId, the link from a block back to its patch.
    for (uint32_t block : blocks) {
        addBlockData(chunk, block, AdditionalBlockKind::ORE_PATCH, id);
    }
    chunk->vec_orePatches.push_back(patch);
    return patch;
}

// The (long chunk, entity) pairs the host is told to destroy from now on, emptied.
std::vector<std::pair<uint64_t, uint64_t>>& recordDestroyedLongChunkEntities() {
    // Static, so that the lambda below can reach the vector without a capture. Every call returns
    // this same vector, hence the clearing first: a second call also empties what an earlier
    // caller still refers to.
    static std::vector<std::pair<uint64_t, uint64_t>> destroyed;
    destroyed.clear();
    managedCallbacks.longChunkDestroyEntity = [](uint64_t longChunk, uint64_t entity) {
        destroyed.emplace_back(longChunk, entity);
    };
    return destroyed;
}

// The refused add comes first, so the single modification and version 2 further down can come only
// from the accepted one.
TEST_F(ChunkBlocks, AddingTakesOnlyEmptyCellsAndRaisesTheColumnTop) {
    chunk_t* chunk = insertTestChunk(0, 0, layeredGround);
    // Map layers hold one entry per column at x + z * 32, here 4 + 192 = 196.
    const uint32_t column = 4 + 6 * 32;
    // An occupied cell: refused, nothing recorded.
    EXPECT_FALSE(chunk->addTerrainBlock(chunks_getBlockIdx(4, 9, 6), 7));
    EXPECT_TRUE(chunkManager->vec_terrainModifications.empty());
    // A freshly inserted chunk starts at version 1, so 1 means that no map layer was touched.
    EXPECT_EQ(chunk->mapTerrainVersion, 1u);

    // Height 12 leaves 10 and 11 empty above the grass at 9, which gives the later step a gap to
    // fill below the new top.
    const uint32_t above = chunks_getBlockIdx(4, 12, 6);
    ASSERT_TRUE(chunk->addTerrainBlock(above, 7));
    EXPECT_EQ(chunks_getTerrainArray(chunk)[above], 7);
    EXPECT_EQ(chunk->mapTopBlockType[column], 7);
    EXPECT_EQ(chunk->mapTerrainVersion, 2u);
    ASSERT_EQ(chunkManager->vec_terrainModifications.size(), 1u);
    // This reference is read before the next addTerrainBlock, which may grow the vector and leave
    // it dangling.
    const TerrainModification& record = chunkManager->vec_terrainModifications[0];
    EXPECT_EQ(record.chunkId, chunk->id);
    EXPECT_EQ(record.blockIdx, above);
    EXPECT_EQ(record.blockType, 7);

    // Filling the gap below the new top changes no map layer.
    ASSERT_TRUE(chunk->addTerrainBlock(chunks_getBlockIdx(4, 10, 6), 8));
    EXPECT_EQ(chunk->mapTopBlockType[column], 7);
    EXPECT_EQ(chunk->mapTerrainVersion, 2u);
    // Adding makes no remesh request: the callers ask for it.
    EXPECT_TRUE(flaggedChunks().empty());
}

// The cases run in order on one chunk, so the expected versions accumulate: the first removal
// raises 1 to 2 and the other two leave it there.
TEST_F(ChunkBlocks, RemovingKeepsTheColumnTopRight) {
    chunk_t* chunk = insertTestChunk(0, 0, [](uint32_t x, uint32_t y, uint32_t z) -> uint8_t {
        // Column (0, 0) holds a single block at height 0.
        if (x == 0 && z == 0) {
            return y == 0 ? 5 : 0;
        }
        return layeredGround(x, y, z);
    });
    // Set by hand because the test chunk's top layer starts at 0 and is not derived from the
    // terrain. That is also why the second case expects 0 for column (4, 4), although grass lies
    // on top of it.
    chunk->mapTopBlockType[0] = 5;
    struct Case {
        uint32_t x, y, z;
        uint8_t oldType;
        // The column's entry in the top layer after the removal, not the type of the removed
        // block. In the first case grass (3) goes and the dirt (2) below it takes over.
        uint8_t top;
        uint32_t version;
    };
    const Case cases[] = {
        // The top block: the next block below becomes the top.
        {3, 9, 3, 3, 2, 2},
        // A block under another: no layer changes.
        {4, 5, 4, 1, 0, 2},
        // The only block of its column: the entry stays as it was.
        {0, 0, 0, 5, 5, 2},
    };
    for (const Case& c : cases) {
        // 0xEE is a type no block here has, so the check below can tell a written old type from an
        // untouched one.
        uint8_t oldType = 0xEE;
        ASSERT_TRUE(chunk->removeTerrainBlock(chunks_getBlockIdx(c.x, c.y, c.z), &oldType)) << c.x;
        EXPECT_EQ(oldType, c.oldType) << c.x;
        EXPECT_EQ(chunks_getTerrainArray(chunk)[chunks_getBlockIdx(c.x, c.y, c.z)], 0) << c.x;
        EXPECT_EQ(chunk->mapTopBlockType[c.x + c.z * 32], c.top) << c.x;
        EXPECT_EQ(chunk->mapTerrainVersion, c.version) << c.x;
    }
    // All three removals are recorded, including those that change no map layer. A removal is
    // recorded as a change to type 0.
    EXPECT_EQ(chunkManager->vec_terrainModifications.size(), 3u);
    EXPECT_EQ(chunkManager->vec_terrainModifications.back().blockType, 0);
}

// Refusals come in two kinds: an empty cell or a building part leaves oldType unwritten, while a
// terrain block locked by its data still reports its type. A written oldType therefore does not
// mean that the block was removed.
TEST_F(ChunkBlocks, RemovalRefusesEmptyBuildingPartAndUnremovableBlocks) {
    chunk_t* chunk = insertTestChunk(0, 0, [](uint32_t x, uint32_t y, uint32_t z) -> uint8_t {
        // Type 200 is -56 as a signed byte, and negative bytes mark building parts, which terrain
        // removal must leave alone.
        return x == 1 && y == 9 && z == 1 ? 200 : layeredGround(x, y, z);
    });
    const uint32_t reservoirBlock = chunks_getBlockIdx(2, 9, 2);
    const uint32_t lockedVeinBlock = chunks_getBlockIdx(3, 9, 3);
    // Both blocks stay ordinary grass (3) in the terrain array; nothing but the kind of their
    // additional data makes them unremovable.
    addBlockData(chunk, reservoirBlock, AdditionalBlockKind::RESERVOIR, 44);
    addBlockData(chunk, lockedVeinBlock, AdditionalBlockKind::ORE_VEIN_UNREMOVABLE, 45);
    struct Case {
        uint32_t blockIdx;
        uint8_t oldType;  // 0xEE: not written
    };
    const Case cases[] = {
        {chunks_getBlockIdx(2, 20, 2), 0xEE},
        {chunks_getBlockIdx(1, 9, 1), 0xEE},
        {reservoirBlock, 3},
        {lockedVeinBlock, 3},
    };
    for (const Case& c : cases) {
        uint8_t oldType = 0xEE;
        EXPECT_FALSE(chunk->removeTerrainBlock(c.blockIdx, &oldType)) << c.blockIdx;
        EXPECT_EQ(oldType, c.oldType) << c.blockIdx;
    }
    EXPECT_EQ(chunks_getTerrainArray(chunk)[reservoirBlock], 3);
    // A refusal has to leave the block data in place as well, or the next attempt would find plain
    // grass and succeed.
    EXPECT_EQ(chunk->map_additionalBlockData.size(), 2u);
    EXPECT_EQ(chunk->mapTerrainVersion, 1u);
    EXPECT_TRUE(chunkManager->vec_terrainModifications.empty());
    EXPECT_TRUE(flaggedChunks().empty());
}

TEST_F(ChunkBlocks, RemovingAnOreVeinBlockDropsItsData) {
    chunk_t* chunk = insertTestChunk(0, 0, layeredGround);
    const uint32_t block = chunks_getBlockIdx(2, 5, 2);
    addBlockData(chunk, block, AdditionalBlockKind::ORE_VEIN, 1);
    // Counted after addBlockData has taken its entry, so a rise of exactly one means that the
    // entry went back to the pool once.
    const uint32_t freeBefore = chunkManager->pool_additionalBlockData->freeCount();
    uint8_t oldType = 0;
    EXPECT_TRUE(chunk->removeTerrainBlock(block, &oldType));
    EXPECT_TRUE(chunk->map_additionalBlockData.empty());
    EXPECT_EQ(chunkManager->pool_additionalBlockData->freeCount(), freeBefore + 1);
}

TEST_F(ChunkBlocks, OrePatchShrinksAndLeavesItsLongChunkWithItsLastBlock) {
    // Chunk (-1, 2): its centre block (-16, 80) lies in long chunk (-1, 0).
    chunk_t* chunk = insertTestChunk(-1, 2, [](uint32_t, uint32_t y, uint32_t) -> uint8_t { return y <= 9 ? 9 : 0; });
    // The low 32 bits hold the long chunk's x and the high 32 bits its z, so (-1, 0) gives
    // 0xFFFFFFFF below zeros. Chunk -1 spans blocks -32 to -1 and chunk 2 spans 64 to 95, hence
    // the centre (-16, 80).
    const uint64_t longChunkId = 0x00000000FFFFFFFFULL;
    EXPECT_EQ(longChunkId, LongChunk::worldCoordsToLongChunkId(-16, 80));
    LongChunkSystemData saved;
    LongChunkEntityData first{};
    first.entityId = 77;
    LongChunkEntityData second{};
    second.entityId = 78;
    // Two entities share the long chunk, so the test can see that 77 leaves and 78 stays.
    saved.simLongChunkData.push_back(LongChunkData{longChunkId, {first, second}});
    LongChunkSystem::singleton->loadSaveData(saved);
    const auto& destroyed = recordDestroyedLongChunkEntities();

    const std::vector<uint32_t> blocks = {chunks_getBlockIdx(1, 2, 3), chunks_getBlockIdx(4, 6, 5),
                                          chunks_getBlockIdx(2, 9, 8)};
    OrePatch* patch = addOrePatch(chunk, 77, blocks);
    patch->oreTypeIdx = 9;

    uint8_t oldType = 0;
    // This block alone reaches y 9 and z 8, so taking it away must shrink the bounds and not just
    // the block list.
    ASSERT_TRUE(chunk->removeTerrainBlock(blocks[2], &oldType));
    EXPECT_EQ(oldType, 9);
    EXPECT_EQ((std::vector<uint32_t>{blocks[0], blocks[1]}), patch->vec_blocks);
    EXPECT_EQ(patch->minX, 1u);
    // X is kept as an inclusive maximum, Y and Z as sizes. The blocks left are (1, 2, 3) and (4,
    // 6, 5), so maxX is 4, sizeY is 6 - 2 + 1 = 5 and sizeZ is 5 - 3 + 1 = 3.
    EXPECT_EQ(patch->maxX, 4u);
    EXPECT_EQ(patch->minY, 2u);
    EXPECT_EQ(patch->sizeY, 5u);
    EXPECT_EQ(patch->minZ, 3u);
    EXPECT_EQ(patch->sizeZ, 3u);
    EXPECT_EQ(chunk->map_additionalBlockData.size(), 2u);
    // While the patch still has blocks, the host must not be told to destroy its entity.
    EXPECT_TRUE(destroyed.empty());

    ASSERT_TRUE(chunk->removeTerrainBlock(blocks[0], &oldType));
    // Capturing starts just before the last block goes, so the empty log below speaks for the step
    // that takes the patch out of its long chunk.
    LogCapture log;
    ASSERT_TRUE(chunk->removeTerrainBlock(blocks[1], &oldType));
    EXPECT_TRUE(chunk->vec_orePatches.empty());
    EXPECT_TRUE(chunk->map_additionalBlockData.empty());
    EXPECT_EQ(destroyed, (std::vector<std::pair<uint64_t, uint64_t>>{{longChunkId, 77}}));
    std::vector<LongChunkEntityData> left;
    ASSERT_TRUE(LongChunkSystem::singleton->copyEntities(longChunkId, left));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].entityId, 78u);
    EXPECT_TRUE(log.lines.empty());

    // A patch whose long chunk has no record of it is still removed, with a message.
    const uint32_t strayBlock = chunks_getBlockIdx(7, 7, 7);
    // Id 90 was not among the loaded entities, so the lookup in the long chunk fails while the
    // block itself can still be removed.
    addOrePatch(chunk, 90, {strayBlock});
    ASSERT_TRUE(chunk->removeTerrainBlock(strayBlock, &oldType));
    EXPECT_TRUE(chunk->vec_orePatches.empty());
    EXPECT_EQ(log.count("Attempting to remove ore patch from long chunk but the ore patch does not exist.", 2), 1u);
    // The callback table is global, so the recorder is taken out again instead of being left for
    // later tests.
    managedCallbacks.longChunkDestroyEntity = nullptr;
}

// Beyond chunk coordinate 2^26 the blocks' world coordinates leave the i32 range; the
// long chunk follows from the chunk coordinates, as planning found it.
TEST_F(ChunkBlocks, AFarChunksUsedUpPatchLeavesTheLongChunkItWasPlannedIn) {
    // Chunk x 2^26 + 5 starts at block 2^31 + 160, past the largest i32, and z -2^26 - 3 starts at
    // -2^31 - 96, below the smallest. The second pair lies further out with the signs swapped.
    for (const auto& [chunkX, chunkZ] : {std::pair{(1 << 26) + 5, -(1 << 26) - 3}, std::pair{-(1 << 30), (1 << 30) + 9}}) {
        chunk_t* chunk = insertTestChunk(chunkX, chunkZ, [](uint32_t, uint32_t y, uint32_t) -> uint8_t {
            return y <= 9 ? 9 : 0;
        });
        // A long chunk is 8 chunks wide, and the shift rounds down for negatives too: z -2^26 - 3
        // becomes -2^23 - 1, whereas a division would round towards zero and give -2^23.
        const uint64_t longChunkId = xzCellId(chunkX >> 3, chunkZ >> 3);
        ASSERT_EQ(longChunkId, LongChunk::chunkIdToLongChunkId(chunk->id));
        LongChunkEntityData planned{};
        planned.entityId = 77;
        LongChunkSystem::singleton->loadSaveData(LongChunkSystemData{2, {LongChunkData{longChunkId, {planned}}}});
        const auto& destroyed = recordDestroyedLongChunkEntities();
        const uint32_t block = chunks_getBlockIdx(3, 4, 5);
        // With a single block, one removal uses the patch up.
        addOrePatch(chunk, 77, {block});

        LogCapture log;
        uint8_t oldType = 0;
        ASSERT_TRUE(chunk->removeTerrainBlock(block, &oldType));
        EXPECT_TRUE(chunk->vec_orePatches.empty());
        EXPECT_EQ(destroyed, (std::vector<std::pair<uint64_t, uint64_t>>{{longChunkId, 77}}));
        // A lookup in the wrong long chunk would show here as the message about a missing ore
        // patch.
        EXPECT_TRUE(log.lines.empty());
        managedCallbacks.longChunkDestroyEntity = nullptr;
    }
}

// Placeholders match by chunk and by all three local coordinates, and every match goes, not just
// the first.
TEST_F(ChunkBlocks, RemovalDropsTheTerrainPlaceholdersOfItsBlock) {
    chunk_t* chunk = insertTestChunk(1, 1, layeredGround);
    const uint64_t otherChunk = chunkIdOf(1, 2);
    auto& placeholders = chunkManager->vec_terrainRemovalPlaceholders;
    // Ids 1 and 4 name the removed block. Id 2 differs in height and id 3 in chunk, so those two
    // stay, in their old order.
    placeholders = {{1, chunk->id, 4, 9, 4, 0},
                    {2, chunk->id, 4, 8, 4, 0},
                    {3, otherChunk, 4, 9, 4, 0},
                    {4, chunk->id, 4, 9, 4, 0}};
    // Same cell, but in the building part list, which a terrain removal must not touch.
    chunkManager->vec_buildingPartRemovalPlaceholders = {{5, chunk->id, 4, 9, 4, 0}};
    uint8_t oldType = 0;
    ASSERT_TRUE(chunk->removeTerrainBlock(chunks_getBlockIdx(4, 9, 4), &oldType));
    ASSERT_EQ(placeholders.size(), 2u);
    EXPECT_EQ(placeholders[0].placeholderId, 2u);
    EXPECT_EQ(placeholders[1].placeholderId, 3u);
    EXPECT_EQ(chunkManager->vec_buildingPartRemovalPlaceholders.size(), 1u);
}

// The compared lists are ordered: the x neighbour, then the z neighbour, then the chunk itself. A
// corner block flags its two side neighbours but not the diagonal one, so (0, 31) in chunk (2, 3)
// gives (1, 3) and (2, 4) without (1, 4).
TEST_F(ChunkBlocks, NeighbourVisualsAreFlaggedBeforeTheChunkItself) {
    chunk_t* chunk = insertTestChunk(2, 3, layeredGround);
    struct Case {
        uint32_t x, z;
        std::vector<uint64_t> flagged;
    };
    const Case cases[] = {
        {0, 31, {chunkIdOf(1, 3), chunkIdOf(2, 4), chunkIdOf(2, 3)}},
        {31, 0, {chunkIdOf(3, 3), chunkIdOf(2, 2), chunkIdOf(2, 3)}},
        {31, 17, {chunkIdOf(3, 3), chunkIdOf(2, 3)}},
        {5, 0, {chunkIdOf(2, 2), chunkIdOf(2, 3)}},
        {5, 5, {chunkIdOf(2, 3)}},
    };
    for (const Case& c : cases) {
        flaggedChunks().clear();
        // Height 100 is air in this chunk: the flagging goes by the position alone and needs no
        // block there.
        chunk->flagVisualsDirtyAroundBlock(chunks_getBlockIdx(c.x, 100, c.z));
        EXPECT_EQ(flaggedChunks(), c.flagged) << c.x << "," << c.z;
    }
    // Removing a block flags the same way.
    flaggedChunks().clear();
    uint8_t oldType = 0;
    ASSERT_TRUE(chunk->removeTerrainBlock(chunks_getBlockIdx(0, 9, 31), &oldType));
    EXPECT_EQ(flaggedChunks(), cases[0].flagged);
}

TEST_F(ChunkBlocks, RemeshRequestsCoverTheBoxAndOneBlockBeforeIt) {
    struct Case {
        int32_t x, z, size;
        std::vector<uint64_t> flagged;
    };
    // The box's far edge counts as well. For the box at 0 with size 32 the range runs from -1 to
    // 32, which is chunks -1 to 1 on each axis and nine in all. For the box at 30 with size 4 it
    // runs from 29 to 34, chunks 0 and 1.
    const Case cases[] = {
        // Inside one chunk.
        {40, 40, 1, {chunkIdOf(1, 1)}},
        // Straddling four chunks.
        {30, 30, 4, {chunkIdOf(0, 0), chunkIdOf(1, 0), chunkIdOf(0, 1), chunkIdOf(1, 1)}},
        // At a chunk's corner: the chunks one block before it too, row by row.
        {0,
         0,
         32,
         {chunkIdOf(-1, -1), chunkIdOf(0, -1), chunkIdOf(1, -1), chunkIdOf(-1, 0), chunkIdOf(0, 0), chunkIdOf(1, 0),
          chunkIdOf(-1, 1), chunkIdOf(0, 1), chunkIdOf(1, 1)}},
    };
    for (const Case& c : cases) {
        flaggedChunks().clear();
        AABB box;
        box.set(c.x, 5, c.z, c.size, 3, c.size);
        chunks_requestRemeshForAABB(box);
        EXPECT_EQ(flaggedChunks(), c.flagged) << c.x;
    }
    // At most 256 chunks per request.
    flaggedChunks().clear();
    AABB huge;
    // The box spans 40 chunks on each axis, 1600 even without its borders, so the limit is certain
    // to apply.
    huge.set(0, 0, 0, 32 * 40, 1, 32 * 40);
    chunks_requestRemeshForAABB(huge);
    EXPECT_EQ(flaggedChunks().size(), 256u);
}

TEST_F(ChunkBlocks, VegetationGoesWithTheBlocksAroundIt) {
    chunk_t* chunk = insertTestChunk(0, 0, layeredGround);
    // The plant in cell (6, 10, 5) stands 0.03 blocks into x and 0.38 into z.
    const VegetationEntry plant{1, 1, chunks_getBlockIdx(6, 10, 5), 0};
    // Two controls: this plant is far away in the same layer, and the next one shares the tested
    // plant's column but stands 30 blocks higher.
    const VegetationEntry elsewhere{1, 2, chunks_getBlockIdx(20, 10, 20), 0};
    const VegetationEntry higher{1, 3, chunks_getBlockIdx(6, 40, 5), 0};
    // Restores the vegetation lists but not the terrain. Blocks placed or removed stay that way,
    // so each step works on a cell of its own.
    auto reset = [&] {
        chunk->vec_vegetation = {plant, elsewhere, higher};
        chunk->vec_vegetationDespawn.clear();
        chunkManager->uset_chunksWithRemovedVegetation.clear();
    };
    reset();
    // A block placed west of it reaches it (the plant is within 0.6 blocks beyond the box).
    ASSERT_TRUE(chunk->addTerrainBlock(chunks_getBlockIdx(5, 10, 5), 4));
    ASSERT_EQ(chunk->vec_vegetationDespawn.size(), 1u);
    // Serials tell the plants apart: 1 is the tested plant, and the two left in vec_vegetation are
    // the controls.
    EXPECT_EQ(chunk->vec_vegetationDespawn[0].serial, 1u);
    EXPECT_EQ(chunk->vec_vegetation.size(), 2u);
    // The chunk is also entered in the manager's set, so both records must be made when a plant
    // goes.
    EXPECT_EQ(chunkManager->uset_chunksWithRemovedVegetation.count(chunk->id), 1u);
    // A block placed east of it does not (it is 0.97 blocks before the box, more than 0.8).
    reset();
    ASSERT_TRUE(chunk->addTerrainBlock(chunks_getBlockIdx(7, 10, 5), 4));
    EXPECT_TRUE(chunk->vec_vegetationDespawn.empty());
    EXPECT_TRUE(chunkManager->uset_chunksWithRemovedVegetation.empty());
    // Removing the ground under a plant removes the plant.
    reset();
    uint8_t oldType = 0;
    ASSERT_TRUE(chunk->removeTerrainBlock(chunks_getBlockIdx(6, 9, 5), &oldType));
    ASSERT_EQ(chunk->vec_vegetationDespawn.size(), 1u);
    EXPECT_EQ(chunk->vec_vegetationDespawn[0].serial, 1u);
}

// The box is clipped to the chunk: chunk 1 covers world x 32 to 63, so 60 to 67 paints local x 28
// to 31, in rows z 0 and 1.
TEST_F(ChunkBlocks, EntityColourKeepsTheLargestIndexInsideTheChunk) {
    chunk_t* chunk = insertTestChunk(1, 0);
    AABB box;
    // From world x 60 (chunk 1, local 28) to 67 (chunk 2), z 0 to 1.
    box.set(60, 0, 0, 8, 4, 2);
    chunk->paintEntityColour(box, 5);
    EXPECT_EQ(chunk->mapEntityColour[28], 5);
    // Local x 31 in row z 1, the last painted cell. The next two checks lie just outside: x 27,
    // and row z 2.
    EXPECT_EQ(chunk->mapEntityColour[31 + 32], 5);
    EXPECT_EQ(chunk->mapEntityColour[27], 0);
    EXPECT_EQ(chunk->mapEntityColour[28 + 64], 0);
    EXPECT_EQ(chunk->mapEntityVersion, 2u);
    // The smaller index 3 does not replace 5, yet the version still rises, so the version counts
    // paint calls and not changed cells.
    chunk->paintEntityColour(box, 3);
    EXPECT_EQ(chunk->mapEntityColour[28], 5);
    EXPECT_EQ(chunk->mapEntityVersion, 3u);
    chunk->clearEntityColour(box);
    EXPECT_EQ(chunk->mapEntityColour[28], 0);
    EXPECT_EQ(chunk->mapEntityVersion, 4u);
}

// As a signed byte, 1 is positive and means terrain, while 200 is -56 and means a building part.
// Each flag says whether blocks of that kind count as occupying the cell.
TEST_F(ChunkBlocks, CheckBlockEmptyReadsTheByteAsSigned) {
    insertTestChunk(-1, 0, [](uint32_t x, uint32_t y, uint32_t) -> uint8_t {
        return y == 0 ? (x == 0 ? 1 : x == 1 ? 200 : 0) : 0;
    });
    struct Case {
        int32_t x;
        bool terrainOccupies, buildingPartOccupies, expected;
    };
    // World x -32 is local 0 (terrain), -31 local 1 (building part), -30 empty.
    const Case cases[] = {
        {-32, false, false, true}, {-32, true, false, false}, {-32, false, true, true},
        {-31, true, false, true},  {-31, false, true, false}, {-30, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chunks_isBlockEmpty(c.x, 0, 3, c.terrainOccupies, c.buildingPartOccupies), c.expected)
            << c.x << c.terrainOccupies << c.buildingPartOccupies;
    }
    // World x 5 lies in chunk (0, 0), which was not inserted. Such a cell is reported as not empty
    // even when neither kind counts.
    EXPECT_FALSE(chunks_isBlockEmpty(5, 0, 3, false, false));
}

// Follows one part from its first block to its last: setting the block creates the group and its
// energy system, and removing it takes both away again.
TEST_F(ChunkBlocks, BuildingPartBlocksGetAGroupAndAnEnergySystem) {
    chunk_t* chunk = insertTestChunk(0, 0, layeredGround);
    AABB box;
    box.set(3, 10, 3, 1, 1, 1);
    BuildingPartEntity part = makeTestBuilding<BuildingPartEntity>(makeEntityId(EntityIdTag::BUILDING_PART), box);
    // The test fills in the anchor chunk and the byte itself, since the part is built directly and
    // not placed through the building code.
    part.anchoredChunk = chunk;
    part.byteIdx = 130;
    const uint32_t block = chunks_getBlockIdx(3, 10, 3);
    chunks_setBuildingPartBlock(&part, chunk, block, 130);
    EXPECT_EQ(chunks_getTerrainArray(chunk)[block], 130);
    ASSERT_EQ(chunk->map_buildingParts.count(block), 1u);
    ASSERT_NE(part.chunkGroup, nullptr);
    // Ids start at 1 in a fresh world, for groups as well as energy systems.
    EXPECT_EQ(part.chunkGroup->id, 1u);
    EXPECT_EQ(part.chunkGroup->parentChunk, chunk);
    ASSERT_NE(part.chunkGroup->parentEnergySystem, nullptr);
    EXPECT_EQ(part.chunkGroup->parentEnergySystem->id, 1u);
    EXPECT_EQ(energySystemManager->map_energySystems.count(1), 1u);

    // The counterpart of the terrain test: here the placeholder in the building part list does go
    // with its block.
    chunkManager->vec_buildingPartRemovalPlaceholders = {{1, chunk->id, 3, 10, 3, 0}};
    chunks_removeBuildingPartBlock(&part, chunk, block);
    EXPECT_EQ(chunks_getTerrainArray(chunk)[block], 0);
    EXPECT_TRUE(chunk->map_buildingParts.empty());
    EXPECT_EQ(part.chunkGroup, nullptr);
    EXPECT_TRUE(energySystemManager->map_energySystems.empty());
    EXPECT_TRUE(chunkManager->vec_buildingPartRemovalPlaceholders.empty());
    // Setting and removing together leave one flag. Block (3, 3) is not on the chunk's edge, so no
    // neighbour is flagged.
    EXPECT_EQ(flaggedChunks(), std::vector<uint64_t>{chunk->id});
}

using ChunkBlocksDeathTest = ChunkWorld;

// The second call brings another part and another byte, so it is the occupied block index that
// trips the check.
TEST_F(ChunkBlocksDeathTest, ABuildingPartBlockSetTwiceTrips) {
    chunk_t* chunk = insertTestChunk(0, 0);
    AABB box;
    box.set(3, 10, 3, 1, 1, 1);
    // The statement runs in a child process and the message is matched against its standard error,
    // so the log must be redirected inside the block.
    EXPECT_DEATH(
        {
            logToStandardError();
            auto first = makeTestBuilding<BuildingPartEntity>(makeEntityId(EntityIdTag::BUILDING_PART), box);
            auto second = makeTestBuilding<BuildingPartEntity>(makeEntityId(EntityIdTag::BUILDING_PART), box);
            chunks_setBuildingPartBlock(&first, chunk, 5, 130);
            chunks_setBuildingPartBlock(&second, chunk, 5, 131);
        },
        "chunks_setBuildingPartBlock: block already set");
}

}  // namespace
