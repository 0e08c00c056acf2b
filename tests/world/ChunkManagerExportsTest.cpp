// The chunk manager's exports and housekeeping: safe answers for missing chunks and
// positions, agreement with generated terrain, the per-frame release of idle terrain and
// the per-tick refresh rotation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "exports/LockstepExports.h"
#include "exports/WorldExports.h"
#include "foundation/EntityRegistry.h"
#include "support/LogCapture.h"
#include "support/NativeHost.h"
#include "buildings/BuildingManager.h"
#include "support/TestBuildings.h"
#include "tests/world/ChunkGenerationTestSupport.h"
#include "tests/world/ChunkTestSupport.h"
#include "tests/world/TerrainTestSupport.h"
#include "world/ChunkLightInterface.h"

namespace {

using ChunkManagerExportsLoaded = LoadedLibraryTest;

// Each export is looked up by name in the loaded library and cast to the signature written at the
// call. The compiler cannot check that cast, so a changed export has to be changed here by hand as
// well.
TEST_F(ChunkManagerExportsLoaded, MissingChunksAndBadPositionsAnswerEmpty) {
    const uint64_t missing = 0x0000000700000009ULL;
    EXPECT_EQ(fn<uint8_t (*)(uint64_t)>("chunkManager_doesChunkExist")(missing), 0);
    EXPECT_EQ(fn<uint8_t (*)(uint64_t)>("chunkManager_doesRenderChunkExist")(missing), 0);
    EXPECT_EQ(fn<void* (*)(uint64_t)>("chunkManager_getChunkPtr")(missing), nullptr);
    EXPECT_EQ(fn<uint8_t* (*)(uint64_t)>("chunkManager_getTerrainPtr")(missing), nullptr);
    // With no biomes registered the answer is the id 0. The generated-world test at the end of the
    // file expects a non-zero id even for far positions, so 0 can stand for "no biome".
    EXPECT_EQ(fn<uint64_t (*)(int32_t, int32_t, int32_t)>("chunkManager_getBiomeInArea")(5, 0, 5), 0u);
    // Positions at the ends of the coordinate range, with no world content registered.
    for (const int32_t far : {INT32_MIN, INT32_MAX}) {
        // The returned height is ignored. What counts is that the call comes back and, by the log
        // check after the loop, reports nothing.
        fn<int32_t (*)(int32_t, int32_t)>("chunkManager_getHeightMapHeight")(far, far);
        fn<int32_t (*)(int32_t, int32_t)>("chunkManager_getHeightValueAtWorldPos")(far, -far - 1);
        EXPECT_EQ(fn<uint64_t (*)(int32_t, int32_t, int32_t)>("chunkManager_getBiomeInArea")(far, 0, far), 0u);
    }
    // Taking the log also empties it, so the counts further down start from zero here.
    EXPECT_TRUE(NativeHost::takeLog().empty()) << "absent chunks are ordinary answers";

    // These need the chunk: each logs the broken precondition once and answers empty.
    EXPECT_EQ(fn<uint8_t (*)(int32_t, int32_t, int32_t)>("chunkManager_getTerrainInArea")(300, 40, 300), 0);
    EXPECT_EQ(fn<int64_t (*)(uint64_t)>("chunkManager_getOrePatchCount")(missing), 0);
    EXPECT_EQ(fn<uint8_t (*)(uint64_t)>("chunkManager_doesChunkHaveAnyBuildings")(missing), 0);
    const int32_t records[3] = {5, 1, 1};
    fn<void (*)(uint64_t, int32_t, const int32_t*)>("chunkManager_updateLiquidMap")(missing, 1, records);
    // One message from each of the four calls above: the area query, the ore patch count, the
    // building check and the liquid update. The liquid record itself is well formed, so only the
    // absent chunk can be the cause.
    EXPECT_EQ(NativeHost::countMessage("quor_assert failed: chunk != nullptr", 2), 4u);

    // Host arguments that are wrong whatever the chunk.
    fn<void (*)(uint64_t, int32_t, const int32_t*)>("chunkManager_updateLiquidMap")(missing, 2, nullptr);
    fn<void (*)(uint64_t, int32_t, const int32_t*)>("chunkManager_updateLiquidMap")(missing, -1, records);
    fn<void (*)(uint64_t*)>("chunkManager_getAndClearChunksWithRemovedVegetation")(nullptr);
    EXPECT_EQ(fn<uint8_t (*)(const int32_t*, uint64_t, uint32_t)>("removeTerrainEvent_process")(nullptr, 1, 1), 0);
    // The count is still 4 although the liquid updates name the same absent chunk. The null array
    // and the negative count are therefore turned down before the chunk is asserted.
    EXPECT_EQ(NativeHost::countMessage("quor_assert failed: chunk != nullptr", 2), 4u);
    // This take drains the asserts and argument errors, so that the empty-log check at the end
    // covers only the calls that follow.
    EXPECT_GE(NativeHost::takeLog().size(), 4u);

    // Nothing to release, nothing to flush, nothing to count.
    fn<void (*)()>("nativeRenderUpdate")();
    fn<void (*)()>("chunkManager_flushCompressionQueue")();
    EXPECT_EQ(fn<int32_t (*)()>("chunkManager_getNumberOfChunksWithRemovedVegetation")(), 0);
    EXPECT_EQ(fn<int64_t (*)()>("chunkManager_getTerrainModificationCount")(), 0);
    // Starts at a value other than the expected one, so the check for 0 proves that the export
    // wrote its result and did not merely leave the variable alone.
    uint64_t out = 7;
    fn<void (*)(uint64_t, uint64_t*)>("lockstepTickUpdate_eventLevelActions")(1, &out);
    EXPECT_EQ(out, 0u);
    EXPECT_TRUE(NativeHost::takeLog().empty());
}

// Tests on this fixture call the exports directly as linked functions. That lets them compare an
// answer with the fields of the chunk it came from.
class ChunkManagerExports : public ChunkWorld {};

TEST_F(ChunkManagerExports, QueriesAnswerForTheChunksInTheirMaps) {
    chunk_t* simulated = insertTestChunk(0, 0, flatGround);
    // The last argument puts this chunk in the render map only. The two existence exports must
    // then disagree about it: 0 from the simulation map, 1 from the render map.
    chunk_t* renderOnly = insertTestChunk(1, 0, flatGround, true);
    EXPECT_EQ(chunkManager_doesChunkExist(simulated->id), 1);
    EXPECT_EQ(chunkManager_doesChunkExist(renderOnly->id), 0);
    EXPECT_EQ(chunkManager_doesRenderChunkExist(renderOnly->id), 1);
    EXPECT_EQ(chunkManager_getChunkPtr(simulated->id), simulated);
    uint8_t* terrain = chunkManager_getTerrainPtr(simulated->id);
    ASSERT_NE(terrain, nullptr);
    // The export hands out the chunk's own decompressed array, not a copy, so the host's pointer
    // is good only as long as that array is kept.
    EXPECT_EQ(terrain, simulated->terrainArrayDecompressed->terrainArray);
    EXPECT_EQ(terrain[chunks_getBlockIdx(4, 9, 4)], 1);

    // The column is read top down from y, never at height 0; the render map is enough.
    EXPECT_EQ(chunkManager_getTerrainInArea(33, 200, 2), 1);
    EXPECT_EQ(chunkManager_getTerrainInArea(33, 9, 2), 1);
    // Leaves a 7 at height 0 as the column's only block. The query from y 5 passes 5 down to 1,
    // finds air and answers 0; a scan that also read height 0 would answer 7.
    chunks_getTerrainArray(renderOnly)[chunks_getBlockIdx(1, 0, 2)] = 7;
    for (uint32_t y = 1; y <= 9; ++y) {
        chunks_getTerrainArray(renderOnly)[chunks_getBlockIdx(1, y, 2)] = 0;
    }
    EXPECT_EQ(chunkManager_getTerrainInArea(33, 5, 2), 0);
    EXPECT_EQ(chunkManager_getTerrainInArea(33, 0, 2), 0);
    LogCapture log;
    // Heights run from 0 to 255, so 256 and -1 are the nearest values outside on either side. Each
    // logs the assert and answers 0 instead of reading a neighbouring part of the array.
    EXPECT_EQ(chunkManager_getTerrainInArea(33, 256, 2), 0);
    EXPECT_EQ(chunkManager_getTerrainInArea(33, -1, 2), 0);
    EXPECT_EQ(log.count("quor_assert failed: y >= 0 && y < CHUNKSIZE_Y", 2), 2u);
}

TEST_F(ChunkManagerExports, WorldDecorDoesNotCountAsABuilding) {
    chunk_t* chunk = insertTestChunk(0, 0, flatGround);
    AABB box;
    box.set(2, 10, 2, 1, 1, 1);
    // Both entities get the same box and sit in the same map. They differ in the value their ids
    // are made from, 0x17 or 0x50, so the change from 0 to 1 comes from the kind of entity and not
    // from its place.
    InertBuildableEntity decor = makeTestBuilding(makeEntityId(0x17), box);
    chunk->umap_buildableEntities[decor.id] = &decor;
    EXPECT_EQ(chunkManager_doesChunkHaveAnyBuildings(chunk->id), 0);
    InertBuildableEntity building = makeTestBuilding(makeEntityId(0x50), box);
    chunk->umap_buildableEntities[building.id] = &building;
    EXPECT_EQ(chunkManager_doesChunkHaveAnyBuildings(chunk->id), 1);
    // The map holds plain pointers to the two local entities. They must be out before the test
    // body ends, because the fixture is torn down after the locals are gone.
    chunk->umap_buildableEntities.clear();
}

TEST_F(ChunkManagerExports, LiquidMapCountsAChangeOnceAndRefusesColumnsOutsideTheChunk) {
    chunk_t* chunk = insertTestChunk(0, 0, flatGround);
    const uint32_t version = chunk->mapTerrainVersion;
    // Records are triples of column index, liquid type and amount: (3, 2, 40), (1024, 9, 9),
    // (1023, 1, 255) and (-1, 5, 5). A bad column is skipped and logged without stopping the rest,
    // which is why the good record for 1023 sits between the two bad ones.
    const int32_t records[] = {3, 2, 40, 1024, 9, 9, 1023, 1, 255, -1, 5, 5};
    LogCapture log;
    chunkManager_updateLiquidMap(chunk->id, 4, records);
    EXPECT_EQ(chunk->mapLiquidType[3], 2);
    EXPECT_EQ(chunk->mapLiquidAmount[3], 40);
    EXPECT_EQ(chunk->mapLiquidType[1023], 1);
    EXPECT_EQ(chunk->mapLiquidAmount[1023], 255);
    // Two columns changed, yet the version rises by one: it counts calls that changed something,
    // not columns.
    EXPECT_EQ(chunk->mapTerrainVersion, version + 1);
    EXPECT_EQ(log.count("chunkManager_updateLiquidMap: column index 1024 outside 0..1023", 2), 1u);
    EXPECT_EQ(log.count("chunkManager_updateLiquidMap: column index -1 outside 0..1023", 2), 1u);
    // With a count of 1 only (3, 2, 40) is read. Those values are already stored, so nothing
    // changes and the version stays.
    chunkManager_updateLiquidMap(chunk->id, 1, records);
    EXPECT_EQ(chunk->mapTerrainVersion, version + 1);
    // A value beyond a byte never matches what was stored.
    const int32_t wide[] = {4, 300, 0};
    // The type 300 does not fit in a byte, so the comparison with the stored value finds a
    // difference both times. The two identical calls take the version from +1 to +3.
    chunkManager_updateLiquidMap(chunk->id, 1, wide);
    chunkManager_updateLiquidMap(chunk->id, 1, wide);
    EXPECT_EQ(chunk->mapTerrainVersion, version + 3);
}

TEST_F(ChunkManagerExports, BuildingMapKeepsWhatOverlappingBuildingsShare) {
    chunk_t* chunk = insertTestChunk(0, 0, flatGround);
    BuildableObjectTemplate shown;
    shown.id = 4343;
    shown.identifier = "_shown";
    shown.shownOnMap = true;
    shown.mapColourIndex = 4;
    AABB westBox;
    // The box is given as a corner and a size: west covers x and z 2 to 5, east 4 to 7. They share
    // the cells 4 and 5 on both axes, and (8, 8) is the first diagonal cell beyond east.
    westBox.set(2, 10, 2, 4, 1, 4);
    AABB eastBox;
    eastBox.set(4, 10, 4, 4, 1, 4);
    InertBuildableEntity west = makeTestBuilding(makeEntityId(0x50), westBox, shown);
    InertBuildableEntity east = makeTestBuilding(makeEntityId(0x50), eastBox, shown);
    // Each building goes into the quad tree as well as onto the map, since the later steps depend
    // on which buildings the tree still holds.
    for (InertBuildableEntity* building : {&west, &east}) {
        buildingManager->quadTree_buildings.insert(building, &building->aabb);
        chunks_addEntityToMapArray(building);
    }
    auto colour = [&](uint32_t x, uint32_t z) { return chunk->mapEntityColour[x + z * 32]; };
    EXPECT_EQ(colour(2, 2), 4);
    EXPECT_EQ(colour(7, 7), 4);
    EXPECT_EQ(colour(8, 8), 0);

    // West leaves the quad tree before its map cells are cleared, so it can no longer be found
    // there as a building that still covers them. Cell (2, 2) then falls to 0, while the shared
    // cells keep the colour of east.
    buildingManager->quadTree_buildings.remove(&west, &west.aabb);
    chunks_removeEntityFromMapArray(&west);
    EXPECT_EQ(colour(2, 2), 0);
    EXPECT_EQ(colour(4, 4), 4) << "the shared cell keeps the remaining building";
    EXPECT_EQ(colour(5, 5), 4);

    // Wipes the colours behind the manager's back, so whatever is there afterwards was drawn by
    // the redraw. West is no longer in the tree, so only the cells of east come back.
    std::memset(chunk->mapEntityColour, 0, sizeof(chunk->mapEntityColour));
    const uint32_t version = chunk->mapEntityVersion;
    _debug_redrawBuildingMaps();
    EXPECT_EQ(colour(7, 7), 4);
    EXPECT_EQ(colour(2, 2), 0);
    EXPECT_GT(chunk->mapEntityVersion, version);
    // The tree points at a local entity, so east has to be taken out before it goes out of scope.
    buildingManager->quadTree_buildings.remove(&east, &east.aabb);
}

// --- the per-frame release ---

class IdleTerrain : public ChunkWorld {
protected:
    // Backdates the last use against the real clock, so no test has to wait. The chunk must
    // already have a decompressed array, because the pointer is followed unchecked; the tests call
    // chunks_getTerrainArray first.
    static void makeIdle(chunk_t* chunk, int64_t seconds) {
        chunk->terrainArrayDecompressed->lastUseTime = static_cast<int64_t>(std::time(nullptr)) - seconds;
    }
};

TEST_F(IdleTerrain, OneArrayPerFrameIsGivenBackAfterTenSecondsWithItsBytesKept) {
    // Gives varied block values from 0 to 4, for example (7 + 13 + 3) % 5 = 3 at (1, 1, 1). Bytes
    // that came back shifted or swapped would show up in the comparison, as they might not on flat
    // ground.
    chunk_t* first = insertTestChunk(0, 0, [](uint32_t x, uint32_t y, uint32_t z) -> uint8_t {
        return static_cast<uint8_t>((x * 7 + y * 13 + z * 3) % 5);
    });
    chunk_t* second = insertTestChunk(1, 0, flatGround);
    // Copies the bytes, because the array they come from is released later in the test.
    const std::vector<uint8_t> before(chunks_getTerrainArray(first), chunks_getTerrainArray(first) + CHUNK_BLOCK_COUNT);
    // Decompressed after the first chunk, so it comes second in the list. The check moves one
    // entry per frame: the first update looks at the 9-second array and keeps it, the second
    // reaches the 11-second one and frees it.
    chunks_getTerrainArray(second);
    makeIdle(first, 9);
    makeIdle(second, 11);
    nativeRenderUpdate();
    EXPECT_NE(first->terrainArrayDecompressed, nullptr) << "nine seconds is not yet idle";
    nativeRenderUpdate();
    EXPECT_EQ(second->terrainArrayDecompressed, nullptr);
    EXPECT_EQ(chunkManager->list_decompressedChunks.count, 1u);

    makeIdle(first, 11);
    nativeRenderUpdate();
    EXPECT_EQ(first->terrainArrayDecompressed, nullptr);
    EXPECT_EQ(chunkManager->list_decompressedChunks.count, 0u);
    // The array was released above, so this call has to rebuild it from the compressed form. Equal
    // bytes show that nothing was lost on the way.
    const uint8_t* after = chunks_getTerrainArray(first);
    EXPECT_EQ(std::memcmp(before.data(), after, CHUNK_BLOCK_COUNT), 0);
}

TEST_F(IdleTerrain, AnArrayHandedToTheHostIsNotFreedInTheSameFrame) {
    chunk_t* chunk = insertTestChunk(0, 0, flatGround);
    chunks_getTerrainArray(chunk);
    // No tick has run for a minute (a paused game): the terrain clock is old.
    terrainClockSeconds.store(static_cast<int64_t>(std::time(nullptr)) - 60);
    // The hand-out has to stamp the array with the current time. Stamped from the terrain clock,
    // it would look 60 seconds old, well past the ten, and the next frame would free memory the
    // host has just been given.
    uint8_t* handed = chunkManager_getTerrainPtr(chunk->id);
    nativeRenderUpdate();
    ASSERT_NE(chunk->terrainArrayDecompressed, nullptr);
    EXPECT_EQ(chunk->terrainArrayDecompressed->terrainArray, handed);
}

TEST_F(IdleTerrain, FlushGivesEveryArrayBack) {
    std::vector<chunk_t*> chunks;
    for (int32_t x = 0; x < 3; ++x) {
        chunks.push_back(insertTestChunk(x, 0, flatGround));
        chunks_getTerrainArray(chunks.back());
    }
    // The arrays were used a moment ago, so an idle check would keep all three. The flush releases
    // them whatever their age.
    chunkManager_flushCompressionQueue();
    for (chunk_t* chunk : chunks) {
        EXPECT_EQ(chunk->terrainArrayDecompressed, nullptr);
    }
    EXPECT_EQ(chunkManager->list_decompressedChunks.count, 0u);
    // The list is empty now, so the frame's check must cope with having no entry to look at.
    nativeRenderUpdate();
    EXPECT_EQ(chunks_getTerrainArray(chunks[1])[chunks_getBlockIdx(0, 9, 0)], 1);
}

// --- the per-tick refreshes ---

TEST_F(ChunkManagerExports, RefreshesWalkTheirRingsOneChunkPerCall) {
    chunk_t* centre = insertTestChunk(0, 0, flatGround);
    chunkManager->vec_chunksByDistance[0] = {centre};
    // A window of ring 0 alone: the light refresh visits it every call, the loader
    // refresh every second call (it spends one on the empty ring 1).
    std::vector<int32_t> lightRings;
    std::vector<int32_t> loaderRings;
    for (int i = 0; i < 4; ++i) {
        chunkManager->refreshChunkLightInterfaceStates();
        chunkManager->nextLoaderPanelChunk();
        // The cursor is read after the call, so it names the ring that comes next. For the loader
        // a 1 means that the centre was just visited, and the 0 after it that the empty ring 1 was
        // passed over.
        lightRings.push_back(chunkManager->lightRefreshCursor.ring);
        loaderRings.push_back(chunkManager->loaderPanelRefreshCursor.ring);
    }
    EXPECT_EQ(lightRings, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(loaderRings, (std::vector<int32_t>{1, 0, 1, 0}));

    // Rings 0 to 2 full (1 + 8 + 16 chunks): a pipe-flow cycle takes 25 calls.
    for (int32_t ring = 1; ring <= 2; ++ring) {
        // The same chunk fills every place, since only the number of entries matters for the
        // length of a cycle.
        chunkManager->vec_chunksByDistance[ring].assign(static_cast<size_t>(8 * ring), centre);
    }
    chunkManager->pipeFlowRefreshCursor = RingCursor{};
    int32_t calls = 0;
    // The cursor starts in the very position that ends the loop, so the test has to come after the
    // first call. A loop that checked first would count no calls.
    do {
        chunkManager->nextPipeFlowChunk();
        ++calls;
    } while (!(chunkManager->pipeFlowRefreshCursor.ring == 0 && chunkManager->pipeFlowRefreshCursor.position == 0));
    EXPECT_EQ(calls, 25);
}

// --- agreement with the generated world ---

TEST(ChunkManagerTerrainQueries, HeightsAndBiomesAgreeWithGeneration) {
    startSampleWorld(4242);
    LogCapture log;
    const std::vector<ColumnTerrain> area = sampleTerrainArea(3, -2, 1);
    chunk_t* chunk = generateChunk(3, -2);
    const std::vector<uint8_t> terrain = decompressedTerrain(*chunk);
    // The ends of the coordinate range answer without trouble.
    for (const int32_t far : {INT32_MIN, INT32_MAX}) {
        EXPECT_GE(chunkManager_getHeightMapHeight(far, far), 0);
        EXPECT_GE(chunkManager_getHeightValueAtWorldPos(far, -far - 1), 0);
        EXPECT_NE(chunkManager_getBiomeInArea(far, 0, far), 0u);
    }
    for (const ColumnTerrain& column : area) {
        EXPECT_EQ(chunkManager_getHeightMapHeight(column.x, column.z), column.height);
        // The sampled column holds an index into the biome list, whereas the export answers with
        // the biome's id, so the two are compared through the list.
        EXPECT_EQ(chunkManager_getBiomeInArea(column.x, 0, column.z), chunkManager->biomes[column.biome].id);
        // The generated column's top terrain block stands at the height with lakes.
        const uint32_t base = static_cast<uint32_t>(column.x & 31) + static_cast<uint32_t>(column.z & 31) * 32;
        int32_t top = 0;
        // Walks down from the sky and stops at the first block that is not air. Height 0 is not
        // looked at, so a column with nothing above it gives 0.
        for (int32_t y = 255; y > 0 && top == 0; --y) {
            if (terrain[base + static_cast<uint32_t>(y) * 1024] != 0) {
                top = y;
            }
        }
        EXPECT_EQ(chunkManager_getHeightValueAtWorldPos(column.x, column.z), top) << column.x << ", " << column.z;
    }
    cleanupNativePlugin();
}

}  // namespace
