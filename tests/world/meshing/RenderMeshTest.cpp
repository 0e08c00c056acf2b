// The render meshes on small fixtures: runs along x and z, stretching, welding, the
// trimmed mesh's blend partners, shading, empty slots and index lists past 65,535
// vertices.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tests/world/meshing/MeshingTestSupport.h"
#include "world/ChunkManager.h"
#include "world/meshing/MeshPreprocessing.h"
#include "world/meshing/RenderMesh.h"

namespace {

// Type numbers double as expected values: useMesh() copies them into visual0, and the vertices
// carry the type plus 0.5, so stone shows up as 2.5.
constexpr uint8_t RENDER_STONE = 2;
constexpr uint8_t RENDER_DIRT = 3;
constexpr uint8_t RENDER_GRASS = 4;
constexpr uint8_t RENDER_SAND = 5;

// Tests place blocks in chunks, adjust infos where needed and then call build(). infos holds raw
// pointers into mesher, so a new mesh has to go through useMesh(), which points all four types at
// the new mesher; the assignment there destroys the old one.
class RenderMesh : public testing::Test {
protected:
    RenderMesh() { useMesh(topFaceMesh()); }

    // Every type of the fixture meshed by one mesher holding the mesh.
    void useMesh(const VoxelMesh& mesh) {
        mesher = singleMeshMesher(mesh);
        for (uint8_t t : {RENDER_STONE, RENDER_DIRT, RENDER_GRASS, RENDER_SAND}) {
            infos[t].voxelMesher = mesher.get();
            infos[t].visual0 = t;
            ranks[t] = 1;
        }
    }

    // Preprocessing comes first because meshing reads the tables it fills. Meshing also writes to
    // the chunk's own blocks, clearing cells merged into a run, so a second build() starts from
    // what the first one left. The returned reference is to the shared builder and shows the
    // newest build only.
    RenderMeshBuilder& build() {
        preprocessChunk(chunkIdOf(0, 0), chunks.grid(), chunks.own(), {}, {}, ranks, infos, tables());
        rebuildRenderMesh(builder(), chunks.own(), tables(), infos);
        return builder();
    }

    static const LodVertex& lodVertex(int32_t lod, int32_t i) {
        return builder().lods[static_cast<size_t>(lod)].vertices[static_cast<size_t>(i)];
    }

    static MeshPreprocessingTables& tables() {
        // The tables and the builder are shared by all tests of a process and still hold the
        // previous test's results. The exact counts expected below therefore also check that a
        // rebuild replaces old content.
        static MeshPreprocessingTables shared;
        return shared;
    }
    static RenderMeshBuilder& builder() {
        static RenderMeshBuilder shared;
        return shared;
    }

    NineChunks chunks;
    std::array<uint8_t, 256> ranks{};
    std::array<BlockRenderInfo, 256> infos{};
    std::unique_ptr<VoxelMesher> mesher;
};

// The 32 blocks become one quad: corners with x = 0 stay at the run's start, and corners with x =
// 1 move to its end, 32. The top face of a block at y 10 lies at 11, hence bounds from (0, 11, 5)
// to (32, 11, 6).
TEST_F(RenderMesh, ARowOfEqualBlocksIsOneMeshStretchedAlongX) {
    for (int32_t x = 0; x < 32; ++x) {
        chunks.set(x, 10, 5, RENDER_STONE);
    }
    const RenderMeshBuilder& mesh = build();
    for (int32_t lod = 0; lod < 2; ++lod) {
        const LodMeshBuffer& buffer = mesh.lods[static_cast<size_t>(lod)];
        ASSERT_EQ(buffer.vertexCount, 4);
        ASSERT_EQ(buffer.indexCount, 6);
        EXPECT_EQ(std::vector<float>(buffer.bounds.min, buffer.bounds.min + 3), (std::vector<float>{0, 11, 5}));
        EXPECT_EQ(std::vector<float>(buffer.bounds.max, buffer.bounds.max + 3), (std::vector<float>{32, 11, 6}));
    }
    // x, y, z, normal, shade, type + 0.5, 1 - mesh y, block y.
    const LodVertex& corner = lodVertex(0, 2);
    EXPECT_EQ((std::array{corner.x, corner.y, corner.z, corner.normalY, corner.type, corner.meshHeight, corner.blockY}),
              (std::array<float, 7>{32, 11, 6, 1, RENDER_STONE + 0.5f, 0, 10}));
    EXPECT_EQ(mesh.trimmed.vertexCount, 0);
}

TEST_F(RenderMesh, AColumnAlongZMergesAndClearsTheMergedCells) {
    for (int32_t z = 0; z < 10; ++z) {
        chunks.set(5, 10, z, RENDER_STONE);
        chunks.set(6, 10, z, RENDER_DIRT);
    }
    const RenderMeshBuilder& mesh = build();
    const LodMeshBuffer& lod0 = mesh.lods[0];
    // Two runs of ten blocks, one per type, with four vertices each. Vertex 2 is the mesh corner
    // (1, 1, 1), so the stone run puts it at x = 5 + 1 and z = 0 + 10; the dirt run starts at
    // vertex 4.
    ASSERT_EQ(lod0.vertexCount, 8);
    EXPECT_EQ(lod0.vertices[0].type, RENDER_STONE + 0.5f);
    EXPECT_EQ(lod0.vertices[2].x, 6);
    EXPECT_EQ(lod0.vertices[2].z, 10);
    EXPECT_EQ(lod0.vertices[4].type, RENDER_DIRT + 0.5f);
    // The first cell of a run keeps its type and the other nine become 0, which stops the later
    // scan from meshing them again. The caller's block array is changed by this.
    EXPECT_EQ(chunks.at(5, 10, 0), RENDER_STONE);
    EXPECT_EQ(chunks.at(6, 10, 0), RENDER_DIRT);
    for (int32_t z = 1; z < 10; ++z) {
        EXPECT_EQ(chunks.at(5, 10, z), 0);
        EXPECT_EQ(chunks.at(6, 10, z), 0);
    }
}

TEST_F(RenderMesh, OnlyCoordinatesOfExactlyOneStretchAndWeldingGoesByHundredths) {
    VoxelMesh mesh;
    // The run covers x 8 to 11. A coordinate of 1 stretches to 8 + 4 = 12, while 0.999 is only
    // moved to 8.999: the comparison with 1 is exact, without a tolerance.
    mesh.positions = {0.5f, 1, 0.5f, 0.501f, 1, 0.5f, 0.999f, 1, 0, 1, 1, 0};
    mesh.normals.assign(12, 0);
    mesh.indices = {0, 1, 2, 0, 2, 3};
    useMesh(mesh);
    for (int32_t x = 8; x < 12; ++x) {
        chunks.set(x, 3, 7, RENDER_GRASS);
    }
    const LodMeshBuffer& lod0 = build().lods[0];
    ASSERT_EQ(lod0.vertexCount, 4);
    EXPECT_EQ(lod0.vertices[0].x, 8.5f);
    EXPECT_EQ(lod0.vertices[2].x, 0.999f + 8.0f);
    EXPECT_EQ(lod0.vertices[3].x, 12);
    // 8.5 and 8.501 share a welded position; 8.999 and 12 do not.
    EXPECT_EQ(lod0.weldedPositions.size(), 3u);
    // Vertices 0 and 1 weld to position 0, vertex 2 to position 1 and vertex 3 to position 2,
    // which turns the triangles 0 1 2, 0 2 3 into 0 0 1, 0 1 2. The unwelded vertices stay four.
    EXPECT_EQ(std::vector<uint32_t>(lod0.weldedIndices32.begin(), lod0.weldedIndices32.begin() + 6),
              (std::vector<uint32_t>{0, 0, 1, 0, 1, 2}));
}

TEST_F(RenderMesh, ATrimmedBlockWithOneOtherBlendingTypeBlendsWithItAlone) {
    infos[RENDER_GRASS].renderFlagB = 1;
    infos[RENDER_SAND].renderFlagB = 1;
    chunks.set(10, 10, 10, RENDER_GRASS);
    chunks.set(11, 10, 10, RENDER_SAND);
    const TrimmedMeshBuffer& trimmed = build().trimmed;
    ASSERT_EQ(trimmed.vertexCount, 8);
    const TrimmedVertex& grass = trimmed.vertices[0];
    // Cells numbered z - 1 row first: the grass is cell 4, the sand cell 5; a mask adds
    // the empty cells next to its own.
    EXPECT_EQ(grass.type, RENDER_GRASS + 0.5f);
    // Only cells sharing an edge with the type's own cell are added, and only if empty. Around the
    // grass these are 1, 3 and 7, since 5 holds sand; around the sand in cell 5 they are 2 and 8,
    // since 4 holds grass.
    EXPECT_EQ(grass.ownMask, (1 << 4) | (1 << 1) | (1 << 3) | (1 << 7));
    EXPECT_EQ(grass.firstType, RENDER_SAND + 0.5f);
    EXPECT_EQ(grass.firstMask, (1 << 5) | (1 << 2) | (1 << 8));
    // With no second partner the block's own type stands in, and the mask of 0 gives it no cells.
    EXPECT_EQ(grass.secondType, RENDER_GRASS + 0.5f);
    EXPECT_EQ(grass.secondMask, 0);
    EXPECT_EQ((std::array{grass.x, grass.y, grass.z, grass.meshX, grass.meshZ}),
              (std::array<float, 5>{10, 11, 10, 0, 0}));
    const TrimmedVertex& sand = trimmed.vertices[4];
    EXPECT_EQ(sand.firstType, RENDER_GRASS + 0.5f);
    // The numbering is centred on the block being meshed, so from the sand's side the sand is cell
    // 4 and the grass is cell 3, which drops out of the mask.
    EXPECT_EQ(sand.ownMask, (1 << 4) | (1 << 1) | (1 << 5) | (1 << 7));
}

TEST_F(RenderMesh, TheMostFrequentBlendingNeighbourComesFirst) {
    infos[RENDER_GRASS].renderFlagB = infos[RENDER_SAND].renderFlagB = infos[RENDER_DIRT].renderFlagB = 1;
    chunks.set(10, 10, 10, RENDER_GRASS);
    // The dirt is in cell 0, ahead of the sand in cells 5 and 8. Sand still becomes the first
    // partner because it counts two cells against one.
    chunks.set(9, 10, 9, RENDER_DIRT);
    chunks.set(11, 10, 10, RENDER_SAND);
    chunks.set(11, 10, 11, RENDER_SAND);
    // The dirt comes first in the scan, then the grass.
    const TrimmedVertex& grass = build().trimmed.vertices[4];
    EXPECT_EQ(grass.type, RENDER_GRASS + 0.5f);
    EXPECT_EQ(grass.firstType, RENDER_SAND + 0.5f);
    EXPECT_EQ(grass.secondType, RENDER_DIRT + 0.5f);
    EXPECT_EQ(grass.secondMask, (1 << 0) | (1 << 1) | (1 << 3));
}

TEST_F(RenderMesh, ShadeComesFromTheTilerAndIsNegatedUnderOpenSky) {
    VoxelTiler tiler;
    tiler.entries.assign(512, 0);
    for (uint32_t mask = 0; mask < 512; ++mask) {
        // The low byte counts the set bits of the mask, so a shade tells how many cells the mask
        // held. The 0x100 does not show in the shade: 0x102 reads as 2.
        tiler.entries[mask] = 0x100 | static_cast<uint32_t>(__builtin_popcount(mask));
    }
    infos[RENDER_GRASS].voxelTiler = &tiler;
    infos[RENDER_STONE].renderFlagA = 1;
    chunks.set(3, 3, 3, RENDER_GRASS);
    chunks.set(4, 3, 3, RENDER_GRASS);
    chunks.set(20, 3, 3, RENDER_STONE);
    chunks.set(20, 3, 20, RENDER_STONE);
    chunks.set(20, 4, 20, RENDER_STONE);
    const LodMeshBuffer& lod0 = build().lods[0];
    // Each grass block sees itself and the other, in different bits: two tiles, no run.
    ASSERT_EQ(lod0.vertexCount, 5 * 4);
    EXPECT_EQ(lod0.vertices[0].shade, 2);
    EXPECT_EQ(lod0.vertices[4].shade, 2);
    EXPECT_EQ(lod0.vertices[4].x, 4);
    // Stone has renderFlagA set, and that makes its shade negative when nothing is above. The
    // grass lacks the flag and stays positive although it is just as open.
    EXPECT_EQ(lod0.vertices[8].shade, -static_cast<float>(RENDER_STONE));  // nothing above
    EXPECT_EQ(lod0.vertices[12].shade, RENDER_STONE);                     // covered by stone
    EXPECT_EQ(lod0.vertices[16].shade, -static_cast<float>(RENDER_STONE));
}

// The mesher's warnings are logged once per process.
using RenderMeshOwnProcess = RenderMesh;

TEST_F(RenderMeshOwnProcess, AnEmptySlotOrAMissingMesherMeshesNothingForTheBlock) {
    LogCapture log;
    // Only level 1 loses its mesh, but level 0 must come out empty too: a block is meshed at both
    // levels or not at all.
    mesher->levels[1][0].reset();
    infos[RENDER_DIRT].voxelMesher = nullptr;
    chunks.set(1, 1, 1, RENDER_STONE);
    chunks.set(5, 1, 1, RENDER_DIRT);
    const RenderMeshBuilder& mesh = build();
    EXPECT_EQ(mesh.lods[0].vertexCount, 0);
    EXPECT_EQ(mesh.lods[1].vertexCount, 0);
    // The block alone: only its own bit in the configuration.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Voxel mesher of terrainTypeIdx=2 has no mesh for configuration "
                                                         "512 at level 1",
                                                         "Mesher is null for terrainTypeIdx=3"}));
    build();
    // The second build adds just the null mesher line, making three in total. The missing mesh
    // line is not repeated, so an earlier test triggering it in the same process would make the
    // first expectation fail.
    EXPECT_EQ(log.count("Mesher is null for terrainTypeIdx=3", 2), 2u);
    EXPECT_EQ(log.lines.size(), 3u);
}

TEST_F(RenderMesh, IndexListsPastSixtyFiveThousandVerticesStayExactIn32Bits) {
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t z = 0; z < 32; ++z) {
            for (int32_t x = 0; x < 32; ++x) {
                chunks.set(x, y, z, (x + y + z) % 2 == 0 ? RENDER_STONE : RENDER_DIRT);
            }
        }
    }
    // Each block has a neighbour of the other type in its layer, so with both types blending, the
    // trimmed mesh takes every block as well.
    infos[RENDER_STONE].renderFlagB = infos[RENDER_DIRT].renderFlagB = 1;
    const RenderMeshBuilder& mesh = build();
    // No two neighbours along x or z alike: a mesh per block.
    const LodMeshBuffer& lod0 = mesh.lods[0];
    ASSERT_EQ(lod0.vertexCount, 262144 * 4);
    ASSERT_EQ(lod0.indexCount, 262144 * 6);
    EXPECT_EQ(mesh.trimmed.vertexCount, 262144 * 4);
    for (int32_t i = 0; i < lod0.indexCount; ++i) {
        const size_t at = static_cast<size_t>(i);
        // Triangles (0, 1, 2), (0, 2, 3) of block i / 6.
        const uint32_t expected = static_cast<uint32_t>(i / 6 * 4) + std::array<uint32_t, 6>{0, 1, 2, 0, 2, 3}[at % 6];
        ASSERT_EQ(lod0.indices32[at], expected);
        // The 16-bit list keeps the low 16 bits only. Block 16384 starts at vertex 65536, which is
        // stored there as 0, so a mesh this large can be drawn from the 32-bit list alone.
        ASSERT_EQ(lod0.indices16[at], static_cast<uint16_t>(expected));
        ASSERT_EQ(lod0.weldedIndices16[at], static_cast<uint16_t>(lod0.weldedIndices32[at]));
    }
    // The blocks have 33 x 33 x 256 = 278,784 distinct top corners, so welding cannot bring the
    // count below the 16-bit limit.
    EXPECT_GT(lod0.weldedPositions.size(), 65535u);
    EXPECT_EQ(*std::max_element(lod0.weldedIndices32.begin(), lod0.weldedIndices32.begin() + lod0.indexCount),
              lod0.weldedPositions.size() - 1);
}

}  // namespace
