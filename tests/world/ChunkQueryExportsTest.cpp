// The chunk query exports: through the loaded library for what the host can reach
// without chunks, through the linked-in code on chunks put into the maps directly.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "entities/BuildingPartEntity.h"
#include "entities/EntityIdTags.h"
#include "exports/WorldExports.h"
#include "foundation/EntityRegistry.h"
#include "support/LogCapture.h"
#include "support/NativeHost.h"
#include "support/TestBuildings.h"
#include "tests/world/ChunkTestSupport.h"

namespace {

using ChunkQueryExportsLoaded = LoadedLibraryTest;

// c_inc gives the square of its argument in 32 bits: 7 x 7 = 49, and 65,536 x 65,536 = 2^32 wraps
// to 0. chunks_getMapArrayIdx gives x + z x 32, so (3, 2) is 67 and (31, 31) is 1023, the last
// column of a chunk.
TEST_F(ChunkQueryExportsLoaded, PlainHelpers) {
    auto cInc = fn<uint32_t (*)(uint32_t)>("c_inc");
    EXPECT_EQ(cInc(7), 49u);
    EXPECT_EQ(cInc(65536), 0u);
    auto mapIdx = fn<uint32_t (*)(uint32_t, int32_t)>("chunks_getMapArrayIdx");
    EXPECT_EQ(mapIdx(31, 31), 1023u);
    EXPECT_EQ(mapIdx(3, 2), 67u);
    // The messages must come from the two calls that follow, not from the valid ones above.
    EXPECT_EQ(NativeHost::countMessage("chunks_getMapArrayIdx: column (32, 0) out of range", 2), 0u);
    // The answer 0 is also the index of column (0, 0), so only the logged message tells a bad
    // column from a real one.
    EXPECT_EQ(mapIdx(32, 0), 0u);
    EXPECT_EQ(mapIdx(0, -1), 0u);
    EXPECT_EQ(NativeHost::countMessage("chunks_getMapArrayIdx: column (32, 0) out of range", 2), 1u);
    EXPECT_EQ(NativeHost::countMessage("chunks_getMapArrayIdx: column (0, -1) out of range", 2), 1u);
}

// Asks each export about an id that has no chunk. Every output starts with a value the export
// would not write by chance (0xEE, 99, -5), because a failed call must leave the caller's variable
// as it was and not clear it.
TEST_F(ChunkQueryExportsLoaded, MissingChunksAnswerNothing) {
    const uint64_t id = 0x0000000500000007ULL;
    EXPECT_EQ(fn<uint8_t (*)(uint64_t, uint32_t)>("chunks_getTerrainData")(id, 5), 0);
    EXPECT_EQ(fn<uint32_t (*)(uint64_t)>("chunks_getOrePatchCount")(id), 0u);
    EXPECT_EQ(fn<uint32_t (*)(uint64_t)>("chunks_getReservoirCount")(id), 0u);
    OrePatchInfo patches[2] = {};
    EXPECT_EQ(fn<uint32_t (*)(uint64_t, OrePatchInfo*, uint32_t)>("chunks_populateOrePatchData")(id, patches, 2), 0u);
    uint8_t oldType = 0xEE;
    EXPECT_EQ(fn<uint8_t (*)(uint64_t, uint32_t, uint8_t*)>("chunks_removeTerrainBlock")(id, 5, &oldType), 0);
    EXPECT_EQ(oldType, 0xEE);
    EXPECT_EQ(fn<uint8_t (*)(uint64_t, uint32_t, uint8_t)>("chunks_addTerrainBlock")(id, 5, 3), 0);
    uint64_t entityId = 99;
    EXPECT_EQ(fn<uint8_t (*)(uint64_t, uint32_t, uint64_t*)>("chunks_getBuildingPartBlock")(id, 5, &entityId), 0);
    EXPECT_EQ(entityId, 99u);
    // For a missing chunk the answer is 0, not empty, so a caller cannot take unknown ground for
    // free space.
    EXPECT_EQ(fn<uint8_t (*)(int32_t, int32_t, int32_t, uint32_t, uint32_t)>("chunks_checkBlockEmpty")(1, 2, 3, 0, 0),
              0);
    int32_t count = -5;
    EXPECT_EQ(fn<uint8_t (*)(uint64_t, int32_t*)>("chunks_tryGetVegetationCount")(id, &count), 0);
    EXPECT_EQ(count, -5);
    // Missing chunks are ordinary answers, not errors.
    for (const LogLine& line : NativeHost::takeLog()) {
        EXPECT_NE(line.level, 2) << line.text;
    }
    // The vegetation exports report a chunk unknown to rendering, and go on.
    EXPECT_EQ(fn<uint32_t (*)(uint64_t)>("chunks_getVegetationDespawnCount")(id), 0u);
    EXPECT_EQ(NativeHost::countMessage("quor_assert failed: chunk != nullptr", 2), 1u);
}

TEST_F(ChunkQueryExportsLoaded, MapArrayOfAMissingChunkClearsItsCell) {
    // Two chunks wide and two high; the cell (1, 1) is cleared, the rest stays.
    constexpr uint32_t width = 2;
    std::array<std::vector<uint8_t>, 4> images;
    // One byte per map column: 2 x 32 columns by 2 x 32 rows, 4,096 bytes in each of the four
    // images.
    for (auto& image : images) {
        image.assign(width * 32 * 64, 0xAB);
    }
    // The outputs start at -1, so the zeros expected below must have been written by the call. The
    // known versions passed in are 1 and 1, and a missing chunk answers 0 for both.
    int32_t terrainVersion = -1, entityVersion = -1, exists = -1;
    fn<void (*)(uint64_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*, int32_t, int32_t, uint32_t, int32_t, int32_t,
                int32_t*, int32_t*, int32_t*)>("chunks_populateMapArray")(
        12345, images[0].data(), images[1].data(), images[2].data(), images[3].data(), 1, 1, width, 1, 1,
        &terrainVersion, &entityVersion, &exists);
    EXPECT_EQ(terrainVersion, 0);
    EXPECT_EQ(entityVersion, 0);
    EXPECT_EQ(exists, 0);
    for (const auto& image : images) {
        for (uint32_t row = 0; row < 64; ++row) {
            for (uint32_t column = 0; column < width * 32; ++column) {
                // Cell (1, 1) starts at row 32 and column 32. A row of the image is 64 bytes long
                // and spans both chunks, so clearing 1,024 bytes in one piece would also hit the
                // cell to the left.
                const bool inCell = row >= 32 && column >= 32;
                ASSERT_EQ(image[row * width * 32 + column], inCell ? 0 : 0xAB) << row << "," << column;
            }
        }
    }
}

// Gives each export one bad argument and expects its message and an answer of 0. Block indices end
// at 262,143 (32 x 32 x 256 - 1), so 262,144 is the first one rejected; heights likewise end at
// 255.
TEST_F(ChunkQueryExportsLoaded, HostIndicesAndBuffersAreChecked) {
    EXPECT_EQ(fn<uint8_t (*)(uint64_t, uint32_t)>("chunks_getTerrainData")(0, 262144), 0);
    EXPECT_EQ(NativeHost::countMessage("chunks_getTerrainData: block index 262144 out of range", 2), 1u);
    EXPECT_EQ(fn<uint8_t (*)(uint64_t, uint32_t, uint8_t*)>("chunks_removeTerrainBlock")(0, 5, nullptr), 0);
    EXPECT_EQ(NativeHost::countMessage("chunks_removeTerrainBlock: missing output buffer", 2), 1u);
    EXPECT_EQ(fn<uint8_t (*)(uint64_t, uint32_t, uint8_t)>("chunks_addTerrainBlock")(0, 5, 200), 0);
    EXPECT_EQ(NativeHost::countMessage("chunks_addTerrainBlock: 200 is not a terrain block type", 2), 1u);
    EXPECT_EQ(fn<uint8_t (*)(int32_t, int32_t, int32_t, uint32_t, uint32_t)>("chunks_checkBlockEmpty")(0, 256, 0, 0, 0),
              0);
    EXPECT_EQ(NativeHost::countMessage("chunks_checkBlockEmpty: height 256 out of range", 2), 1u);
    // The image is one chunk wide and one high, and the same buffer serves as all four layers.
    // Cell (1, 0) would start at byte 32 of a 32-byte row, so the call must stop before it writes
    // to the image or to exists.
    std::vector<uint8_t> image(32 * 32, 0xAB);
    int32_t version = 7, entityVersion = 7, exists = 7;
    fn<void (*)(uint64_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*, int32_t, int32_t, uint32_t, int32_t, int32_t,
                int32_t*, int32_t*, int32_t*)>("chunks_populateMapArray")(
        0, image.data(), image.data(), image.data(), image.data(), 1, 0, 1, 0, 0, &version, &entityVersion, &exists);
    EXPECT_EQ(NativeHost::countMessage("chunks_populateMapArray: cell (1, 0) outside an image 1 chunks wide", 2), 1u);
    EXPECT_EQ(image, std::vector<uint8_t>(32 * 32, 0xAB));
    EXPECT_EQ(exists, 7);
}

// The same exports on chunks in the maps, through the linked-in code.
class ChunkQueryExports : public ChunkWorld {
protected:
    void SetUp() override {
        ChunkWorld::SetUp();
        // Chunk (-2, 3) covers world x from -64 to -33 and z from 96 to 127, so the tests also
        // pass through negative coordinates. In the columns they read, the flat ground has type 1
        // at height 9 and air at height 10.
        chunk = insertTestChunk(-2, 3, flatGround);
    }
    // Points to the chunk in the maps. The tests use it for its id and to look at its state, and
    // do not delete it.
    chunk_t* chunk = nullptr;
};

TEST_F(ChunkQueryExports, TerrainReadsAndEdits) {
    // The height 9 block is the top of the ground and the one at height 10 is air. After the reads
    // the chunk must hold its terrain in decompressed form.
    EXPECT_EQ(chunks_getTerrainData(chunk->id, chunks_getBlockIdx(3, 9, 3)), 1);
    EXPECT_EQ(chunks_getTerrainData(chunk->id, chunks_getBlockIdx(3, 10, 3)), 0);
    EXPECT_NE(chunk->terrainArrayDecompressed, nullptr);
    // 262,143 is the last valid index, at the top of the chunk, where there is air.
    EXPECT_EQ(chunks_getTerrainData(chunk->id, 262143), 0);

    const uint32_t block = chunks_getBlockIdx(3, 10, 3);
    // An add succeeds only into air: the same call again finds the block taken and returns 0. The
    // removal hands back the type that was added and leaves air, so a second removal returns 0
    // too.
    EXPECT_EQ(chunks_addTerrainBlock(chunk->id, block, 4), 1);
    EXPECT_EQ(chunks_addTerrainBlock(chunk->id, block, 4), 0);
    uint8_t oldType = 0;
    EXPECT_EQ(chunks_removeTerrainBlock(chunk->id, block, &oldType), 1);
    EXPECT_EQ(oldType, 4);
    EXPECT_EQ(chunks_removeTerrainBlock(chunk->id, block, &oldType), 0);
    {
        // The capture starts here so that its three lines belong to the three rejected calls: two
        // indices past the end and type 0, which is air and cannot be added.
        LogCapture log;
        EXPECT_EQ(chunks_removeTerrainBlock(chunk->id, 262144, &oldType), 0);
        EXPECT_EQ(chunks_addTerrainBlock(chunk->id, 300000, 4), 0);
        EXPECT_EQ(chunks_addTerrainBlock(chunk->id, block, 0), 0);
        EXPECT_EQ(log.lines.size(), 3u);
    }
    // World x -64 is the chunk's local 0; the 2 of a host boolean is false.
    EXPECT_EQ(chunks_checkBlockEmpty(-64, 9, 96, 1, 0), 0);
    EXPECT_EQ(chunks_checkBlockEmpty(-64, 9, 96, 2, 0), 1);
    EXPECT_EQ(chunks_checkBlockEmpty(-64, 10, 96, 1, 1), 1);
}

TEST_F(ChunkQueryExports, BuildingPartsAndBlockData) {
    AABB box;
    // World (-60, 10, 97) is local (4, 10, 1) in this chunk: -60 + 64 = 4 and 97 - 96 = 1. The
    // block index below has to name that same block.
    box.set(-60, 10, 97, 1, 1, 1);
    BuildingPartEntity part = makeTestBuilding<BuildingPartEntity>(makeEntityId(EntityIdTag::BUILDING_PART), box);
    part.byteIdx = 140;
    const uint32_t block = chunks_getBlockIdx(4, 10, 1);
    // Files the part in the chunk under its block, with the byte 140 that the reads below return.
    chunks_setBuildingPartBlock(&part, chunk, block, 140);

    uint64_t entityId = 1;
    EXPECT_EQ(chunks_getBuildingPartBlock(chunk->id, block, &entityId), 140);
    EXPECT_EQ(entityId, part.id);
    EXPECT_EQ(chunks_getBuildingPartBlock(chunk->id, block + 1, &entityId), 0);
    // In a chunk that exists, a block without a part sets the id to 0. That differs from a missing
    // chunk, where the output is left alone.
    EXPECT_EQ(entityId, 0u);

    // The one extra byte at the end is a guard: it must still be 0x5A after a copy of the full
    // array.
    std::vector<uint8_t> copy(CHUNK_BLOCK_COUNT + 1, 0x5A);
    {
        LogCapture log;
        // A capacity one byte short is refused as a whole, with one message and nothing copied,
        // not cut to fit.
        chunks_getBuildingPartArrayCopy(chunk->id, copy.data(), CHUNK_BLOCK_COUNT - 1);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    EXPECT_EQ(copy[0], 0x5A);
    chunks_getBuildingPartArrayCopy(chunk->id, copy.data(), CHUNK_BLOCK_COUNT);
    // Terrain stays 0 in the copy; nothing is written past the array.
    EXPECT_EQ(copy[chunks_getBlockIdx(4, 9, 1)], 0);
    EXPECT_EQ(copy[block], 140);
    EXPECT_EQ(copy[CHUNK_BLOCK_COUNT], 0x5A);

    // The record comes from the chunk manager's pool and is left in the chunk's map; the test does
    // not release it.
    AdditionalBlockData* data = chunkManager->pool_additionalBlockData->acquire();
    *data = {AdditionalBlockKind::ORE_PATCH, 0x1122334455667788ULL, 321};
    chunk->map_additionalBlockData[block - 1024] = data;
    AdditionalBlockDataInfo info;
    // The fill makes untouched bytes visible: after the failed lookup amount is still 0xCDCDCDCD,
    // and after the good one the byte behind kind is still 0xCD.
    std::memset(&info, 0xCD, sizeof(info));
    EXPECT_EQ(chunks_getAdditionalBlockData(chunk->id, block, &info), 0);
    EXPECT_EQ(info.amount, 0xCDCDCDCDu);
    EXPECT_EQ(chunks_getAdditionalBlockData(chunk->id, block - 1024, &info), 1);
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.refId, 0x1122334455667788ULL);
    EXPECT_EQ(info.amount, 321u);
    // Padding bytes are not written.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&info)[1], 0xCD);

    // The part is a local object and the chunk is not, so its block is taken out before the part
    // is destroyed.
    chunks_removeBuildingPartBlock(&part, chunk, block);
}

// Fills the chunk with three ore patches (ids 1 to 3) and three reservoirs (ids 101 to 103) and
// copies them out with several capacities. The populate exports return the number of records that
// exist, not the number written, so a caller can tell that its buffer was too small.
TEST_F(ChunkQueryExports, OrePatchAndReservoirRecordsFillAtMostTheCapacity) {
    for (uint64_t i = 1; i <= 3; ++i) {
        OrePatch* patch = chunkManager->pool_orePatches->acquire();
        *patch = OrePatch();
        patch->id = i;
        patch->oreTypeIdx = static_cast<uint8_t>(10 + i);
        patch->miningLayerHardness = 2;
        patch->sizeX = 3;
        patch->minZ = static_cast<uint32_t>(i);
        chunk->vec_orePatches.push_back(patch);
        // The reservoir is allocated here and left in the chunk's vector; the test does not free
        // it.
        auto* reservoir = new Reservoir();
        reservoir->id = 100 + i;
        reservoir->reservoirTypeId = 7;
        reservoir->amount_fpm = -5;
        reservoir->minY = 40;
        reservoir->miningLayerHardness = static_cast<uint8_t>(i);
        chunk->vec_reservoirs.push_back(reservoir);
    }
    EXPECT_EQ(chunks_getOrePatchCount(chunk->id), 3u);
    EXPECT_EQ(chunks_getReservoirCount(chunk->id), 3u);

    OrePatchInfo patches[4];
    std::memset(patches, 0xEE, sizeof(patches));
    // Capacity 0 is a pure count: it returns 3 and leaves the first record at 0xEE.
    EXPECT_EQ(chunks_populateOrePatchData(chunk->id, patches, 0), 3u);
    EXPECT_EQ(patches[0].id, 0xEEEEEEEEEEEEEEEEULL);
    // With room for two, records 0 and 1 are filled. Record 1 is the patch made with i = 2, so its
    // type is 10 + 2 = 12 and its minZ is 2, while record 2 keeps its fill.
    EXPECT_EQ(chunks_populateOrePatchData(chunk->id, patches, 2), 3u);
    EXPECT_EQ(patches[1].id, 2u);
    EXPECT_EQ(patches[1].oreTypeIdx, 12);
    EXPECT_EQ(patches[1].miningLayerHardness, 2);
    EXPECT_EQ(patches[1].sizeX, 3u);
    EXPECT_EQ(patches[1].minZ, 2u);
    EXPECT_EQ(patches[2].id, 0xEEEEEEEEEEEEEEEEULL);
    // With more room than patches, the fourth record is left alone and not zeroed.
    EXPECT_EQ(chunks_populateOrePatchData(chunk->id, patches, 4), 3u);
    EXPECT_EQ(patches[2].id, 3u);
    EXPECT_EQ(patches[3].id, 0xEEEEEEEEEEEEEEEEULL);

    ReservoirInfo reservoirs[2];
    std::memset(reservoirs, 0xEE, sizeof(reservoirs));
    EXPECT_EQ(chunks_populateReservoirData(chunk->id, reservoirs, 1), 3u);
    EXPECT_EQ(reservoirs[0].id, 101u);
    EXPECT_EQ(reservoirs[0].amount_fpm, -5);
    EXPECT_EQ(reservoirs[0].minY, 40u);
    // The loop above does not set minX; 32 is the value the record must carry for it.
    EXPECT_EQ(reservoirs[0].minX, 32u);
    EXPECT_EQ(reservoirs[1].id, 0xEEEEEEEEEEEEEEEEULL);

    ReservoirInfo one;
    // This lookup goes by the reservoir's id, not its position in the list. Id 104 does not exist,
    // so the call returns 0 and the record still holds reservoir 103.
    EXPECT_EQ(chunks_getReservoirData(chunk->id, 103, &one), 1);
    EXPECT_EQ(one.miningLayerHardness, 3);
    EXPECT_EQ(chunks_getReservoirData(chunk->id, 104, &one), 0);
    EXPECT_EQ(one.id, 103u);
}

TEST_F(ChunkQueryExports, VegetationListsAreCopiedWithinTheCapacity) {
    // The last argument makes this a chunk that rendering knows and the simulation does not.
    chunk_t* renderOnly = insertTestChunk(0, 0, {}, true);
    for (uint32_t i = 0; i < 3; ++i) {
        // The second value of an entry is its serial: 1, 2, 3 in the full list and 10, 11, 12 in
        // the despawn list, so the results show which list an entry came from.
        renderOnly->vec_vegetation.push_back({i, i + 1, i * 1024, 0});
        renderOnly->vec_vegetationDespawn.push_back({i, i + 10, i, 0});
    }
    int32_t count = 0;
    EXPECT_EQ(chunks_tryGetVegetationCount(renderOnly->id, &count), 1);
    EXPECT_EQ(count, 3);

    // The despawn list hands out what fits and keeps the rest for the next call.
    std::array<VegetationEntry, 3> entries{};
    {
        LogCapture log;
        // The buffer is passed as bytes but the capacity counts entries: 2 fills entries[0] and
        // entries[1] with serials 10 and 11. The third entry does not fit, which is logged, and it
        // waits in the list.
        chunks_populateVegetationDespawnData(renderOnly->id, reinterpret_cast<uint8_t*>(entries.data()), 2);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    EXPECT_EQ(entries[1].serial, 11u);
    EXPECT_EQ(entries[2].serial, 0u);
    EXPECT_EQ(chunks_getVegetationDespawnCount(renderOnly->id), 1u);
    // The entry left over is written to the front of the buffer, and the list is then empty.
    chunks_populateVegetationDespawnData(renderOnly->id, reinterpret_cast<uint8_t*>(entries.data()), 3);
    EXPECT_EQ(entries[0].serial, 12u);
    EXPECT_EQ(chunks_getVegetationDespawnCount(renderOnly->id), 0u);

    // The full list supersedes the pending removals.
    renderOnly->vec_vegetationDespawn.push_back({9, 9, 9, 9});
    entries = {};
    // Room for two of the three entries: serials 1 and 2 arrive and the third slot stays zero. The
    // pending removal is dropped even though the full list did not fit.
    chunks_populateVegetationData(renderOnly->id, reinterpret_cast<uint8_t*>(entries.data()), 2);
    EXPECT_EQ(entries[0].serial, 1u);
    EXPECT_EQ(entries[1].serial, 2u);
    EXPECT_EQ(entries[2].serial, 0u);
    EXPECT_EQ(chunks_getVegetationDespawnCount(renderOnly->id), 0u);

    // The simulation's exports do not see a chunk that only rendering knows.
    EXPECT_EQ(chunks_getTerrainData(renderOnly->id, 0), 0);
    EXPECT_EQ(renderOnly->terrainArrayDecompressed, nullptr);
}

TEST_F(ChunkQueryExports, MapLayersAreCopiedOnlyWhenTheirVersionChanged) {
    // The map arrays hold one value per column at x + z x 32, so these are columns (5, 2), (0, 31)
    // and (31, 31). Image 0 receives the top block type, image 1 the entity colour, image 2 the
    // liquid amount and image 3 the liquid type.
    chunk->mapTopBlockType[5 + 2 * 32] = 9;
    chunk->mapLiquidType[31 * 32] = 4;
    chunk->mapLiquidAmount[1023] = 200;
    // Three chunks wide makes a row of 96 bytes; the chunk is drawn into the last cell.
    constexpr uint32_t width = 3;
    std::array<std::vector<uint8_t>, 4> images;
    auto resetImages = [&] {
        for (auto& image : images) {
            image.assign(width * 32 * 32, 0xAB);
        }
    };
    // The known versions are taken by value, so a caller can pass a variable and its address
    // together: the old version is read before the call stores the new one.
    auto populate = [&](int32_t knownTerrain, int32_t knownEntity, int32_t* terrainVersion, int32_t* entityVersion,
                        int32_t* exists) {
        chunks_populateMapArray(chunk->id, images[0].data(), images[1].data(), images[2].data(), images[3].data(), 2, 0,
                                width, knownTerrain, knownEntity, terrainVersion, entityVersion, exists);
    };
    // Cell (2, 0): local column (x, z) at image row z, column 64 + x.
    auto at = [&](size_t image, uint32_t x, uint32_t z) { return images[image][z * width * 32 + 64 + x]; };

    resetImages();
    int32_t terrainVersion = 0, entityVersion = 0, exists = 0;
    // Known version 0 differs from the chunk's version 1, so both groups of layers are copied.
    populate(0, 0, &terrainVersion, &entityVersion, &exists);
    EXPECT_EQ(terrainVersion, 1);
    EXPECT_EQ(entityVersion, 1);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(at(0, 5, 2), 9);
    EXPECT_EQ(at(3, 0, 31), 4);
    EXPECT_EQ(at(2, 31, 31), 200);
    EXPECT_EQ(at(1, 0, 0), 0);
    // Column 63 is the last one of the neighbouring cell, just left of the copied one.
    EXPECT_EQ(images[0][63], 0xAB);

    // Called again with the versions it got: nothing is copied.
    resetImages();
    populate(terrainVersion, entityVersion, &terrainVersion, &entityVersion, &exists);
    EXPECT_EQ(terrainVersion, 1);
    EXPECT_EQ(entityVersion, 1);
    for (const auto& image : images) {
        EXPECT_EQ(image, std::vector<uint8_t>(width * 32 * 32, 0xAB));
    }

    // After a building is painted only the entity image is copied.
    AABB box;
    box.set(-64, 0, 96, 2, 1, 2);
    // The box covers local columns 0 and 1 in x and z and raises the entity version to 2. Column
    // (2, 2) lies outside it and reads 0, not 0xAB, because the whole layer is copied again.
    chunk->paintEntityColour(box, 6);
    populate(terrainVersion, entityVersion, &terrainVersion, &entityVersion, &exists);
    EXPECT_EQ(entityVersion, 2);
    EXPECT_EQ(at(1, 1, 1), 6);
    EXPECT_EQ(at(1, 2, 2), 0);
    // The terrain version has not moved, so the image keeps its fill from the last reset.
    EXPECT_EQ(at(0, 5, 2), 0xAB);
}

}  // namespace
