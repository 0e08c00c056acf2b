// Registering voxel meshers and tile tables through the exports: complete content goes
// in, anything a mesh job could not index safely is refused with an error and registers
// nothing, and validation reports bad triangles.
#include <gtest/gtest.h>

#include <functional>

#include "exports/ChunkMeshingExports.h"
#include "exports/FoundationExports.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"
#include "world/ChunkManager.h"
#include "world/meshing/VoxelMesher.h"

namespace {

class ChunkMeshingExports : public testing::Test {
protected:
    // The library is started anew for each test, so the mesher indices expected below begin at 0
    // every time.
    void SetUp() override { initializeLinkedLibrary({.workerThreads = 1}); }
    void TearDown() override { cleanupNativePlugin(); }

    // Every configuration points at mesh 1, which makes two meshes per level the fewest this table
    // can be used with.
    std::vector<uint32_t> table = std::vector<uint32_t>(VOXEL_CONFIGURATION_COUNT, 1);
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float normals[9] = {0, 1, 0, 0, 1, 0, 0, 1, 0};
    // The order 0, 2, 1 makes the triangle face up: the cross product of the edges to vertices 2
    // and 1 is (0, 1, 0), the same as the normals.
    const int32_t indices[3] = {0, 2, 1};
};

TEST_F(ChunkMeshingExports, IncompleteMeshersAreRefused) {
    LogCapture log;
    std::vector<uint32_t> badEntry = table;
    // With two meshes the valid entries are 0 and 1, so 2 is the first one outside. It sits in the
    // last place, so a check that stops early would miss it.
    badEntry[VOXEL_CONFIGURATION_COUNT - 1] = 2;
    const auto full = static_cast<int32_t>(VOXEL_CONFIGURATION_COUNT);
    struct Case {
        const char* what;
        std::function<int32_t()> create;
    };
    const Case cases[] = {
        {"no table", [&] { return chunks_createVoxelMesher(nullptr, full, 2, 2, 1); }},
        {"short table", [&] { return chunks_createVoxelMesher(table.data(), full - 1, 2, 2, 1); }},
        {"negative count", [&] { return chunks_createVoxelMesher(table.data(), -1, 2, 2, 1); }},
        {"one level", [&] { return chunks_createVoxelMesher(table.data(), full, 2, 1, 1); }},
        {"no meshes", [&] { return chunks_createVoxelMesher(table.data(), full, 0, 2, 1); }},
        {"entry past the level", [&] { return chunks_createVoxelMesher(badEntry.data(), full, 2, 2, 1); }},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        EXPECT_EQ(c.create(), -1) << c.what;
        EXPECT_EQ(log.lines.size(), 1u) << c.what;
        // On a failed check the list may be empty, so its first line is read only if there is one.
        EXPECT_EQ(log.count(log.lines.empty() ? "" : log.lines[0].message, 2), 1u) << c.what;
    }
    EXPECT_TRUE(chunkManager->vec_voxelMeshers.empty());
    log.lines.clear();
    // The first accepted mesher gets index 0, so the refused attempts used up no place.
    EXPECT_EQ(chunks_createVoxelMesher(table.data(), full, 2, 2, 5), 0);
    // Entries past the configurations are kept but never reached.
    std::vector<uint32_t> longer = table;
    longer.resize(VOXEL_CONFIGURATION_COUNT + 7, 2);
    EXPECT_EQ(chunks_createVoxelMesher(longer.data(), full + 7, 3, 4, 5), 1);
    EXPECT_EQ(chunkManager->vec_voxelMeshers[1]->levelCount, 4);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ChunkMeshingExports, MeshesGoOnlyIntoSlotsOfTheirMesher) {
    ASSERT_EQ(chunks_createVoxelMesher(table.data(), static_cast<int32_t>(table.size()), 2, 2, 1), 0);
    LogCapture log;
    struct Case {
        int32_t mesher, mesh, level, vertices, indexCount;
        bool withPointers;
    };
    // The mesher has two meshes and two levels, so 2 and -1 lie just outside on either side. The
    // last case has counts of 3 but no arrays to read them from.
    const Case refused[] = {{1, 0, 0, 3, 3, true},  {-1, 0, 0, 3, 3, true}, {0, 2, 0, 3, 3, true},
                            {0, -1, 0, 3, 3, true}, {0, 0, 2, 3, 3, true},  {0, 0, -1, 3, 3, true},
                            {0, 0, 0, -3, 3, true}, {0, 0, 0, 3, -3, true}, {0, 0, 0, 3, 3, false}};
    for (const Case& c : refused) {
        log.lines.clear();
        EXPECT_EQ(chunks_addVoxelMeshToMesher(c.mesher, c.mesh, c.level, c.withPointers ? positions : nullptr,
                                              c.withPointers ? normals : nullptr, c.withPointers ? indices : nullptr,
                                              c.vertices, c.indexCount),
                  nullptr);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    const VoxelMesher& mesher = *chunkManager->vec_voxelMeshers[0];
    // A refusal must leave the slots untouched, since a half-stored mesh would be picked up by
    // later lookups.
    for (const auto& level : mesher.levels) {
        for (const auto& slot : level) {
            EXPECT_EQ(slot, nullptr);
        }
    }
    log.lines.clear();
    void* first = chunks_addVoxelMeshToMesher(0, 1, 1, positions, normals, indices, 3, 3);
    ASSERT_NE(first, nullptr);
    // The first argument is the level, the second a configuration. The table sends 12345 to mesh 1
    // like every other configuration, so the lookup finds the mesh just stored at level 1.
    EXPECT_EQ(mesher.meshFor(1, 12345)->indices, (std::vector<int32_t>{0, 2, 1}));
    // An empty mesh needs no arrays; a second mesh replaces the first.
    void* second = chunks_addVoxelMeshToMesher(0, 1, 1, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(mesher.meshFor(1, 0), second);
    EXPECT_EQ(mesher.meshFor(1, 0)->vertexCount(), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ChunkMeshingExports, BlockTypesTakeAMesherAndItsRankAndAFullTileTable) {
    ASSERT_EQ(chunks_createVoxelMesher(table.data(), static_cast<int32_t>(table.size()), 2, 2, 6), 0);
    LogCapture log;
    // Block types run from 0 to 255 and only mesher 0 exists, so each of these three calls has one
    // index out of range. A refusal returns 0, which differs from the rank 6 that an accepted call
    // returns.
    EXPECT_EQ(chunks_setTerrainTypeVoxelMesher(256, 0), 0);
    EXPECT_EQ(chunks_setTerrainTypeVoxelMesher(-1, 0), 0);
    EXPECT_EQ(chunks_setTerrainTypeVoxelMesher(7, 1), 0);
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(chunkManager->blockRenderInfos[7].voxelMesher, nullptr);
    EXPECT_EQ(chunks_setTerrainTypeVoxelMesher(7, 0), 6);
    EXPECT_EQ(chunkManager->blockRenderInfos[7].voxelMesher, chunkManager->vec_voxelMeshers[0].get());
    EXPECT_EQ(chunkManager->meshRankByType[7], 6);

    log.lines.clear();
    std::vector<uint32_t> tiles(VOXEL_TILER_MASK_COUNT, 0x1234);
    // One entry short of a full table. It is refused whole, since a mask past the end would
    // otherwise read beyond the array.
    chunks_createVoxelTiler(7, tiles.data(), VOXEL_TILER_MASK_COUNT - 1);
    chunks_createVoxelTiler(7, nullptr, VOXEL_TILER_MASK_COUNT);
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(chunkManager->blockRenderInfos[7].voxelTiler, nullptr);
    chunks_createVoxelTiler(7, tiles.data(), VOXEL_TILER_MASK_COUNT);
    ASSERT_NE(chunkManager->blockRenderInfos[7].voxelTiler, nullptr);
    // The shade is the low byte of a table entry, so 0x1234 gives 0x34.
    EXPECT_EQ(chunkManager->blockRenderInfos[7].voxelTiler->shadeFor(511), 0x34);
}

TEST_F(ChunkMeshingExports, ValidationReportsEveryIndexThatNamesNoVertex) {
    ASSERT_EQ(chunks_createVoxelMesher(table.data(), static_cast<int32_t>(table.size()), 2, 2, 1), 0);
    // The mesh has three vertices, so valid indices are 0 to 2. The fifth index, 3, is one too
    // high and the sixth is negative; the first triangle is sound and must not be reported.
    const int32_t bad[6] = {0, 1, 2, 0, 3, -1};
    // Adding the mesh succeeds in spite of its bad indices. Only the validation looks at them, so
    // it has to be run after the meshes are in.
    ASSERT_NE(chunks_addVoxelMeshToMesher(0, 0, 1, positions, normals, bad, 3, 6), nullptr);
    ASSERT_NE(chunks_addVoxelMeshToMesher(0, 1, 0, positions, normals, indices, 3, 3), nullptr);
    LogCapture log;
    validateVoxelMeshers();
    // The whole list is compared, so the good mesh must add no line. In these messages
    // triangleCount is the number of indices, 6 for two triangles, and i is a position in the
    // index list.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "Invalid triangle: i=4, triangle=3, triangleCount=6, positionCount=3",
                                  "Invalid triangle: i=5, triangle=-1, triangleCount=6, positionCount=3"}));
}

}  // namespace
