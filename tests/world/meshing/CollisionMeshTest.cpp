// The collision mesh on small fixtures: a single block, a flat surface of mixed types,
// the fixed order of the face planes with their winding, and an empty chunk.
#include <gtest/gtest.h>

#include <cfloat>

#include "tests/world/meshing/MeshingTestSupport.h"
#include "world/ChunkManager.h"
#include "world/meshing/CollisionMesh.h"
#include "world/meshing/MeshPreprocessing.h"

namespace {

// Builds collision meshes from small block patterns and checks rectangles, vertices, indices and
// bounds. Each test places blocks in the fixture's chunks and calls build, which first derives
// face flags from the blocks and then turns them into merged rectangles and a welded triangle
// mesh. The tables and the builder are shared by all tests, so each build also has to replace
// whatever the previous one left.
constexpr uint8_t COLLISION_STONE = 2;
constexpr uint8_t COLLISION_DIRT = 3;

class CollisionMesh : public testing::Test {
protected:
    CollisionMesh() {
        ranks[COLLISION_STONE] = 1;
        ranks[COLLISION_DIRT] = 1;
    }

    // The preprocessing writes the face flags that the rebuild reads, so the order is fixed. The
    // returned reference points into the shared builder: the next build overwrites what it shows.
    const CollisionMeshBuffer& build() {
        preprocessChunk(chunkIdOf(0, 0), chunks.grid(), chunks.own(), {}, {}, ranks, infos, tables());
        rebuildCollisionMesh(chunks.own(), tables().faceFlags, builder());
        return builder().mesh;
    }

    std::array<float, 3> position(int32_t index) const {
        const MeshPosition& p = builder().mesh.vertices[static_cast<size_t>(index)];
        return {p.x, p.y, p.z};
    }
    // The face normal of triangle t by the right-hand rule.
    std::array<float, 3> normal(int32_t t) const {
        const uint32_t* i = builder().mesh.indices32.data() + t * 3;
        const auto a = position(static_cast<int32_t>(i[0]));
        const auto b = position(static_cast<int32_t>(i[1]));
        const auto c = position(static_cast<int32_t>(i[2]));
        const std::array<float, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const std::array<float, 3> v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // Cross product of the edges a-b and a-c. For the first +y triangle, (0, 0, 1) x (1, 0, 1)
        // = (0, 1, 0). Its length is twice the triangle's area, so it is a unit vector only for
        // faces of one block.
        return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    }

    // A function-local static, created on first use and kept for the whole run, whereas the chunks
    // and ranks below are new for each test.
    static MeshPreprocessingTables& tables() {
        static MeshPreprocessingTables shared;
        return shared;
    }
    static CollisionMeshBuilder& builder() {
        static CollisionMeshBuilder shared;
        return shared;
    }

    NineChunks chunks;
    std::array<uint8_t, 256> ranks{};
    std::array<BlockRenderInfo, 256> infos{};
};

TEST_F(CollisionMesh, ASingleBlockIsSixQuadsOverEightWeldedCorners) {
    chunks.set(4, 7, 9, COLLISION_STONE);
    const CollisionMeshBuffer& mesh = build();
    EXPECT_EQ(builder().rects.size(), 6u);
    // Six quads have 24 corners, but each corner of the cube is shared by three of them: 24 / 3 =
    // 8.
    EXPECT_EQ(mesh.vertexCount, 8);
    EXPECT_EQ(mesh.indexCount, 36);
    EXPECT_EQ(std::vector<float>(mesh.bounds.min, mesh.bounds.min + 3), (std::vector<float>{4, 7, 9}));
    EXPECT_EQ(std::vector<float>(mesh.bounds.max, mesh.bounds.max + 3), (std::vector<float>{5, 8, 10}));
    // Planes in the order +y, -y, -x, +z, -z, +x; each quad's two triangles face out.
    const std::array<float, 3> outward[6] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}};
    // Quad q owns triangles 2q and 2q + 1, in the same order as the rectangles.
    for (int32_t quad = 0; quad < 6; ++quad) {
        EXPECT_EQ(builder().rects[static_cast<size_t>(quad)].faceBit,
                  (std::array{FaceBit::POS_Y, FaceBit::NEG_Y, FaceBit::NEG_X, FaceBit::POS_Z, FaceBit::NEG_Z,
                              FaceBit::POS_X})[static_cast<size_t>(quad)]);
        for (int32_t t = quad * 2; t < quad * 2 + 2; ++t) {
            EXPECT_EQ(normal(t), outward[quad]) << "triangle " << t;
        }
    }
    // The first quad (+y): corners a (4, 8, 9), b (4, 8, 10), c (5, 8, 10), d (5, 8, 9)
    // numbered as met, triangles (a, b, c), (a, c, d).
    EXPECT_EQ(position(0), (std::array<float, 3>{4, 8, 9}));
    EXPECT_EQ(position(1), (std::array<float, 3>{4, 8, 10}));
    EXPECT_EQ(position(2), (std::array<float, 3>{5, 8, 10}));
    EXPECT_EQ(position(3), (std::array<float, 3>{5, 8, 9}));
    EXPECT_EQ(std::vector<uint32_t>(mesh.indices32.begin(), mesh.indices32.begin() + 6),
              (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    for (int32_t i = 0; i < mesh.indexCount; ++i) {
        ASSERT_EQ(mesh.indices16[static_cast<size_t>(i)], mesh.indices32[static_cast<size_t>(i)]);
    }
}

TEST_F(CollisionMesh, AFlatSurfaceOfMixedTypesIsOneRectangleOnTop) {
    // The neighbours are filled to the same height, so no side faces show at the chunk's border,
    // and the underside at y 0 gives none either. Only the top is left.
    chunks.fillAll(9, COLLISION_STONE);
    for (int32_t z = 0; z < 32; ++z) {
        for (int32_t x = 0; x < 32; x += 3) {
            // Dirt at every third x would split the surface into strips if rectangles stopped at a
            // change of block type.
            chunks.set(x, 9, z, COLLISION_DIRT);
        }
    }
    const CollisionMeshBuffer& mesh = build();
    ASSERT_EQ(builder().rects.size(), 1u);
    const CollisionFaceRect& top = builder().rects[0];
    EXPECT_EQ(top.faceBit, FaceBit::POS_Y);
    // The plane is the y of the block layer; the face itself lies one higher, at 10, as the bounds
    // show.
    EXPECT_EQ(top.plane, 9);
    EXPECT_EQ(top.firstColumn, 0);
    EXPECT_EQ(top.lastColumn, 31);
    EXPECT_EQ(top.firstRow, 0);
    EXPECT_EQ(top.lastRow, 31);
    EXPECT_EQ(mesh.vertexCount, 4);
    EXPECT_EQ(mesh.indexCount, 6);
    EXPECT_EQ(std::vector<float>(mesh.bounds.max, mesh.bounds.max + 3), (std::vector<float>{32, 10, 32}));
}

TEST_F(CollisionMesh, RectanglesGrowRightThenDown) {
    // An L on the top plane: row z = 0 from x = 0 to 3, rows z = 1 to 2 at x = 0 to 1.
    for (const auto& [x, z] : {std::array{0, 0}, std::array{1, 0}, std::array{2, 0}, std::array{3, 0},
                               std::array{0, 1}, std::array{1, 1}, std::array{0, 2}, std::array{1, 2}}) {
        chunks.set(x, 0, z, COLLISION_STONE);
    }
    build();
    std::vector<std::array<int32_t, 4>> top;
    for (const CollisionFaceRect& rect : builder().rects) {
        // The blocks' side faces give rectangles too; only the top plane is compared.
        if (rect.faceBit == FaceBit::POS_Y) {
            top.push_back({rect.firstColumn, rect.lastColumn, rect.firstRow, rect.lastRow});
        }
    }
    // Row 0 first grows to x = 3 and then cannot grow down, as row 1 ends at x = 1. Growing down
    // first would give columns 0 to 1 over rows 0 to 2, and columns 2 to 3 in row 0.
    EXPECT_EQ(top, (std::vector<std::array<int32_t, 4>>{{0, 3, 0, 0}, {0, 1, 1, 2}}));
}

TEST_F(CollisionMesh, AChunkWithoutExposedFacesHasNoMeshAndTheStartBounds) {
    chunks.fillAll(30, COLLISION_STONE);
    // Empties only the middle chunk. The solid neighbours stay, and their faces toward it must not
    // enter this chunk's mesh.
    chunks.fillOwn(0, 255, 0);
    chunks.set(5, 5, 5, COLLISION_STONE);
    // Leaves a real mesh in the shared builder, so that the empty build below has something to
    // clear.
    build();
    ASSERT_EQ(builder().mesh.vertexCount, 8);
    // Now the block is gone and the chunk is empty.
    chunks.set(5, 5, 5, 0);
    const CollisionMeshBuffer& mesh = build();
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.indexCount, 0);
    // With no vertices nothing moves the bounds from their start values, so they describe no box;
    // the vertex count tells whether they can be used.
    for (int32_t axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(mesh.bounds.min[axis], FLT_MAX);
        EXPECT_EQ(mesh.bounds.max[axis], FLT_MIN);
    }
}

TEST_F(CollisionMesh, ACheckerboardFillsEveryBufferInBounds) {
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t z = 0; z < 32; ++z) {
            for (int32_t x = 0; x < 32; ++x) {
                // No two blocks touch by a face, so nothing is hidden between them and no two
                // faces merge: the largest number of quads this test can ask for.
                chunks.set(x, y, z, (x + y + z) % 2 == 0 ? COLLISION_STONE : 0);
            }
        }
    }
    const CollisionMeshBuffer& mesh = build();
    // Every block shows its faces, except the bottom layer's floor and the top's sky.
    EXPECT_EQ(mesh.indexCount / 6, 131072 * 6 - 512 - 512);
    // Makes sure that the indices really pass the 16-bit range, which the loop below depends on.
    EXPECT_GT(mesh.vertexCount, 65535);
    uint32_t largest = 0;
    for (int32_t i = 0; i < mesh.indexCount; ++i) {
        const uint32_t index = mesh.indices32[static_cast<size_t>(i)];
        ASSERT_LT(index, static_cast<uint32_t>(mesh.vertexCount));
        // The 16-bit copy keeps just the low bits: 65,536 becomes 0. For a mesh of this size only
        // the 32-bit indices are usable.
        ASSERT_EQ(mesh.indices16[static_cast<size_t>(i)], static_cast<uint16_t>(index));
        largest = std::max(largest, index);
    }
    // The last vertex is in use, so the count includes no unused tail.
    EXPECT_EQ(largest, static_cast<uint32_t>(mesh.vertexCount - 1));
}

}  // namespace
